#include "ampform.h"

#include "AboutForm.h"
#include "ChannelCopyActions.h"
#include "ChannelLinker.h"
#include "DarkLook.h"
#include "DesignScale.h"
#include "DistanceDialog.h"
#include "EditRouting.h"
#include "HistoryActions.h"
#include "InputVolume.h"
#include "LanguageManager.h"
#include "LinkConfig.h"
#include "Logging.h"
#include "MainLayout.h"
#include "MeasureActions.h"
#include "MenuCommands.h"
#include "MicMainPanel.h"
#include "ParamLimits.h"
#include "ParamStore.h"
#include "ProductModel.h"
#include "ResourceImages.h"
#include "WhiteText.h"
#include "WholeFile.h"
#include "dspctrlservice.h"
#include "eqParam.h"
#include "eqSet.h"
#include "eqwin.h"
#include "filterEnable.h"
#include "filterGain.h"
#include "filterInput.h"
#include "mBTL.h"
#include "mHlpf.h"
#include "mScenesManager.h"
#include "mScenesManager_com.h"
#include "mVolume.h"
#include "menuindex.h"
#include "outchn_delay.h"
#include "outchn_main.h"
#include "outchn_router.h"
#include "upgrade_firmware.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <cmath>
#include <cstring>

namespace
{

ampform *g_instance = nullptr;

} // namespace

ampform *ampform::instance()
{
    if (!g_instance)
        g_instance = new ampform();
    return g_instance;
}

ampform::ampform(std::unique_ptr<HidBackend> backend) : QMainWindow(nullptr)
{
    if (!g_instance)
        g_instance = this;
    exitProcess = [](int code) { QCoreApplication::exit(code); };
    // The sheet is in place before the panels exist: each is styled when first shown, and the
    // floating windows, hidden until asked for, cost nothing at start-up.
    qApp->setStyleSheet(resStyleSheet());
    // Dialogs the sheet does not draw (messages, questions, Qt's file dialog) are dark too.
    QApplication::setPalette(darkPalette());

    m_topBar = new menuindex(this, std::move(backend));
    m_eqwin = new eqwin(this);
    m_bandEditors = new eqParam(this);
    m_eqModeBar = new eqSet(this);
    m_router = new outchn_router();
    m_delay = new outchn_delay();
    m_masterCaption = new QLabel(this);
    m_masterVolume = new mVolume(this, limits::kMasterVolume.min, limits::kMasterVolume.max);
    m_mute = new QPushButton(this);
    m_inputVolume = new InputVolume(this);
    m_about = new AboutForm();
    for (int i = 0; i < 6; ++i)
        m_btl[i] = new mBTL(this);
    for (int i = 0; i < kChannels; ++i)
        m_strips[i] = new outchn_main(this);
    m_hpf = new mHlpf(this);
    m_lpf = new mHlpf(this);
    m_linker = new ChannelLinker(service(), this);
    m_menu = new MenuCommands(this);
    m_upgradeWin = new upgrade_firmware(service());
    m_upgradeWin->debugMode = [this] { return debugMode; };
    m_sceneWin = new mScenesManager(service());
    m_mic = new MicMainPanel(service());

    m_router->setParam(&working());
    m_eqwin->setParam(&working(), kChannels);
    m_delay->setParam(&working());
    m_router->hide();
    m_delay->hide();
    m_sceneWin->hide();
    m_upgradeWin->hide();
    m_mic->hide();
    m_about->hide();
    m_mute->setCheckable(true);

    m_config = std::make_unique<LinkConfig>();
    m_config->load();

    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);
    setWindowTitle(QStringLiteral("NORVA"));
    setMouseTracking(true);

    connect(m_topBar, &menuindex::syswin, this, &ampform::slot_syswinop);
    connect(m_topBar, &menuindex::moveWin, this, &ampform::slot_moveWin);
    connect(m_topBar, &menuindex::indexSelected, this, &ampform::slot_indexSelected);
    for (int i = 0; i < 6; ++i) {
        m_btl[i]->setIndex(i);
        m_btl[i]->setText(QStringLiteral("BTL"));
    }
    for (int i = 0; i < kChannels; ++i) {
        outchn_main *strip = m_strips[i];
        strip->setIndex(i);
        strip->setChannelRecord(&working().chn[i]);
        strip->applyLinkStyles();
        connect(strip, &outchn_main::channelChanged, this, &ampform::slot_channelchanged_outchn);
    }
    connect(m_linker, &ChannelLinker::channelChanged, this, &ampform::refreshStrip);
    connect(m_eqwin, &eqwin::channelchanged, this, &ampform::slot_channelchanged_eqwin);
    connect(m_router, &outchn_router::channelchanged, this, &ampform::slot_channelchanged_router);
    connect(m_sceneWin, &mScenesManager::sceneChanged, this, &ampform::slot_sceneChanged);
    connect(m_sceneWin, &mScenesManager::paramChanged, this, &ampform::slot_paramChanged);
    m_mute->setObjectName(QStringLiteral("muteBtn"));
    m_edits = new EditRouting(this);
    dspctrlservice *svc = service();
    m_upgradeWin->backUp = [this](QString *savedTo) {
        return m_sceneWin->backUpBeforeRisk(savedTo);
    };
    // Only new firmware replaces the whole state: a declined or failed upgrade keeps the
    // history.
    m_upgradeWin->upgraded = [this] { m_tune->clear(); };
    connect(m_topBar, &menuindex::loaderWaiting, this, &ampform::slot_loaderWaiting);
    connect(svc, &dspctrlservice::updateSceneParams, this, &ampform::slot_updateParamScene);
    connect(svc, &dspctrlservice::updateSceneParams, this, &ampform::slot_getVersion);
    // Edit: undo and redo, A/B, compare with the amplifier. Connected after the window took up
    // what a sync read, so the history starts from what the window shows.
    m_tune = new HistoryActions(this, svc);
    m_topBar->optionsMenu()->addSeparator();
    m_topBar->optionsMenu()->addActions(m_tune->actions());
    // The floating windows are application-modal: they block the main window's shortcuts,
    // so each carries the same actions, and Ctrl+Z works wherever the user is.
    for (QWidget *w : std::initializer_list<QWidget *>{m_router, m_delay, m_sceneWin, m_upgradeWin,
                                                       m_mic, m_about})
        w->addActions(m_tune->actions());
    // The history starts from the whole state: a step begun before the sub record arrived
    // would record the read as the user's change.
    connect(svc, &dspctrlservice::syncFinished, m_tune, [this] { m_tune->synced(); });
    connect(svc, &dspctrlservice::usbstatuschanged, m_tune, [this](bool on) {
        if (!on)
            m_tune->disconnected();
    });
    connect(m_tune, &HistoryActions::applied, this, &ampform::showAppliedTune);
    connect(m_tune, &HistoryActions::playingChanged, m_topBar, &menuindex::showPlaying);
    // Measured tuning on the graph's right-click menu; its changes are undo steps too.
    m_measure = new MeasureActions(this, m_eqwin, [this](const TuneState &t, const QString &text) {
        m_tune->history()->applyAsStep(t, text);
    });
    m_measure->setMeasuring(svc, m_tune->history());
    // After the history took up the read: what an interrupted run left is offered back.
    connect(svc, &dspctrlservice::syncFinished, m_measure, [this] {
        QTimer::singleShot(0, m_measure, [this] { m_measure->checkInterrupted(); });
    });
    m_measure->setShortcuts(m_tune->actions());
    m_copy = new ChannelCopyActions(
        this, [this] { return m_currentChannel; },
        [this](const TuneState &t, const QString &text) {
            // Not into a read or a scene transfer under way: it would be overwritten unsent.
            if (service()->transferRunning())
                return;
            m_tune->history()->applyAsStep(t, text);
        });
    m_topBar->optionsMenu()->addSeparator();
    m_topBar->optionsMenu()->addActions(m_copy->actions());
    for (outchn_main *strip : m_strips) {
        strip->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(strip, &QWidget::customContextMenuRequested, this, [this, strip](const QPoint &p) {
            QMenu menu(this);
            menu.addAction(langText("norva.copyChTo").arg(strip->index() + 1), this,
                           [this, strip] { m_copy->openCopyTo(strip->index()); });
            menu.exec(strip->mapToGlobal(p));
        });
    }
    // Measuring is a step of its own in a tune, not only a graph's: the top bar opens it too.
    m_measureAction = m_topBar->optionsMenu()->addAction(langText("norva.measure"), m_measure,
                                                         &MeasureActions::openMeasure);
    m_carTuneAction = m_topBar->optionsMenu()->addAction(langText("norva.carTune"), m_measure,
                                                         &MeasureActions::openCarTune);
    m_rtaAction = m_topBar->optionsMenu()->addAction(langText("norva.rta"), m_measure,
                                                     &MeasureActions::openRta);
    connect(m_delay, &outchn_delay::distancesRequested, this, &ampform::openDistances);
    connect(svc, &dspctrlservice::load_device_info_finish, m_topBar,
            &menuindex::slot_device_info_changed);
    connect(svc, &dspctrlservice::load_product_model_finish, m_about,
            &AboutForm::slot_product_model_changed);

    m_language = LanguageManager::instance();
    m_masterCaption->setText(langText("mainvol"));
    m_hpf->setTitle(langText("hpf"));
    m_lpf->setTitle(langText("lpf"));
    m_masterCaption->setAlignment(Qt::AlignCenter);
    setWhiteText(m_masterCaption);

    setGeometry(90, 60, 1366, 768);
    selectChannel(0);
    // Kept for the model family; nothing in this window shows the input master volume.
    m_inputVolume->hide();
    relayout();
}

ampform::~ampform()
{
    service()->disconnect(this);
    delete m_about;
    delete m_delay;
    delete m_router;
    delete m_sceneWin;
    delete m_upgradeWin;
    delete m_mic;
    if (g_instance == this)
        g_instance = nullptr;
}

mScenesManager_com *ampform::scenes() const
{
    return m_sceneWin->companion();
}

dspctrlservice *ampform::service() const
{
    return m_topBar->service();
}

// ---- channel selection ----------------------------------------------------------------------

void ampform::selectChannel(int c)
{
    if (!validChannel(c))
        return;
    m_selectedChannel = c;
    m_eqwin->selectChannel(c);
    m_router->markSelected(c);
    m_router->refresh();
    showChannel(c);
}

void ampform::followChannel(int c)
{
    m_selectedChannel = c;
    m_eqwin->selectChannel(c);
    showChannel(c);
}

void ampform::showChannel(int c)
{
    if (!validChannel(c))
        return;
    for (int i = 0; i < paramStore().outputCount; ++i)
        m_strips[i]->setSelected(i == c);
    m_currentChannel = c;
    m_hpf->setChannel(c);
    m_lpf->setChannel(c);
    m_bandEditors->setChannel(c);
    loadEditors(c);
}

void ampform::showBand(int fi, paramfilter *pf)
{
    m_bandEditors->input(fi)->setFilter(fi, pf);
    m_bandEditors->gain(fi)->setGain(pf->G, pf->enable > 0.0f);
    m_bandEditors->enableSwitch(fi)->setOn(pf->enable > 0.0f);
}

void ampform::loadEditors(int c)
{
    if (!validChannel(c))
        return;
    gcsx_chn &ch = working().chn[c];
    const bool bypass = ch.eq_bypass > 0.0f;
    m_bandEditors->setBands(ch.filter);
    m_bandEditors->setBypass(bypass);
    m_eqModeBar->setBypassChecked(bypass);
    for (int i = 0; i < kEqBands; ++i)
        showBand(i, &ch.filter[i]);
    m_hpf->setFilter(kHpfIndex, &ch.filter[kHpfIndex]);
    m_lpf->setFilter(kLpfIndex, &ch.filter[kLpfIndex]);
}

void ampform::refreshAll()
{
    loadEditors(m_currentChannel);
    // Every curve that may be drawn follows the new values, not just the current one.
    m_eqwin->relayoutAll();
    m_eqwin->selectChannel(m_currentChannel);
    for (outchn_main *strip : m_strips)
        strip->refresh();
    m_router->markSelected(m_currentChannel);
    m_router->refresh();
    m_delay->refreshAll();
}

void ampform::openDistances()
{
    if (!m_distances) {
        m_distances = new DistanceDialog(
            service(),
            [this](const TuneState &t, const QString &text) {
                m_tune->history()->applyAsStep(t, text);
            },
            m_delay);
        m_distances->setWindowModality(Qt::ApplicationModal);
        m_distances->addActions(m_tune->actions());
    }
    m_distances->show();
    m_distances->raise();
}

void ampform::showAppliedTune(bool linksChanged)
{
    showMasterSection();
    m_topBar->slot_updateSubInfo();
    if (linksChanged) {
        showBridges();
        m_config->save();
    }
    refreshAll();
}

// The strips as the bridges in the store say, without the bridge's own copying and sending.
void ampform::showBridges()
{
    const int32_t *pair = paramStore().btlPair;
    for (int idx = 0; idx < kChannelPairs; ++idx) {
        const int a = 2 * idx, b = a + 1;
        const bool bound = pair[a] > 0 && pair[a] == pair[b];
        {
            const QSignalBlocker block(m_btl[idx]);
            m_btl[idx]->setChecked(bound);
        }
        if (bound) {
            m_strips[a]->setBtlPartner(m_strips[b], &working().chn[b], b);
            m_strips[b]->setBridged(true);
            m_strips[b]->setEnabled(false);
        } else {
            m_strips[b]->setBridged(false);
            m_strips[a]->setBtlPartner(nullptr, nullptr, -1);
            m_strips[b]->setEnabled(true);
        }
    }
    for (outchn_main *strip : m_strips)
        strip->applyLinkStyles();
    if (!validChannel(m_currentChannel) || !m_strips[m_currentChannel]->isEnabled())
        selectChannel(0);
}

void ampform::refreshStrip(int ci)
{
    if (validChannel(ci))
        m_strips[ci]->refresh();
}

void ampform::slot_channelchanged_outchn(int chn)
{
    if (chn != m_selectedChannel)
        selectChannel(chn);
}

void ampform::slot_channelchanged_eqwin(int chn)
{
    if (chn != m_selectedChannel && validChannel(chn)) {
        m_selectedChannel = chn;
        m_router->markSelected(chn);
        showChannel(chn);
    }
}

void ampform::slot_channelchanged_router(int ci)
{
    if (ci != m_selectedChannel && validChannel(ci)) {
        m_selectedChannel = ci;
        m_eqwin->selectChannel(ci);
        showChannel(ci);
    }
}
// ---- commands ---------------------------------------------------------------------------

void ampform::slot_moveWin(QPoint pos)
{
    move(pos);
}

// Not connected: the top bar and the About window take these signals themselves.
void ampform::slot_device_info_changed()
{
    m_topBar->slot_device_info_changed();
}

void ampform::slot_product_model_changed()
{
    m_about->slot_product_model_changed();
}

// A unit in its loader takes firmware only: nothing on the window may send to it until a sync
// shows a running unit again (which enables the controls for a matched one).
void ampform::slot_indexSelected(int index, const QString &)
{
    m_menu->run(MenuCommand(index));
}
void ampform::retranslate(int language)
{
    m_language->setLangMap(language);
    m_eqModeBar->retranslate();
    m_topBar->retranslate();
    m_bandEditors->retranslate();
    m_tune->retranslate();
    m_copy->retranslate();
    m_measure->retranslate();
    if (m_distances && !m_distances->isVisible())
        delete m_distances;
    m_measureAction->setText(langText("norva.measure"));
    m_carTuneAction->setText(langText("norva.carTune"));
    m_rtaAction->setText(langText("norva.rta"));
    m_masterCaption->setText(langText("mainvol"));
    QFont caption = scaledFont(25);
    caption.setWeight(70);
    fitTextFont(m_masterCaption, caption);
    m_hpf->setTitle(langText("hpf"));
    m_lpf->setTitle(langText("lpf"));
    m_hpf->retranslate();
    m_lpf->retranslate();
    for (outchn_main *strip : m_strips)
        strip->retranslate();
    m_about->refreshText();
    m_router->retranslate();
    m_delay->retranslate();
    m_upgradeWin->retranslate();
    m_mic->retranslate();
    showLoadedParams();
}

// ---- keys, painting, layout -------------------------------------------------------------

void ampform::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        m_typedKeys += QChar(QLatin1Char(char('a' + (key - Qt::Key_A))));
        const bool on = m_typedKeys.contains(QLatin1String("debug"));
        const bool off = !on && m_typedKeys.contains(QLatin1Char('q'));
        if (on || off) {
            debugMode = on;
            m_topBar->showDebugLabel(on);
            // With nothing connected there is no device to check again.
            if (on || service()->isOpen())
                slot_getVersion(&working());
            m_typedKeys.clear();
        } else if (m_typedKeys.size() >= 128) {
            m_typedKeys.clear();
        }
    }
    QMainWindow::keyPressEvent(event);
}

void ampform::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    const MainLayout l = MainLayout::compute(paramStore().outputCount);
    p.drawRect(scaleRect(l.eqGraph.x(), l.eqGraph.y(), l.eqGraph.width(), l.eqGraph.height())
                   .adjusted(-4, -4, 4, 4));
    p.setPen(QPen(QColor(0, 99, 255), 1));
    p.drawLine(0, m_separatorY, width(), m_separatorY);
}

void ampform::relayout()
{
    const MainLayout l = MainLayout::compute(paramStore().outputCount);
    auto place = [](QWidget *w, const QRect &r) {
        w->setGeometry(scaleRect(r.x(), r.y(), r.width(), r.height()));
    };
    place(m_topBar, l.topBar);
    place(m_eqwin, l.eqGraph);
    place(m_bandEditors, l.bandEditors);
    place(m_eqModeBar, l.eqModeBar);
    place(m_hpf, l.hpfEditor);
    place(m_lpf, l.lpfEditor);
    // A new output count re-places the graph's channel buttons and lays every curve out.
    m_eqwin->showChannels(paramStore().outputCount == m_graphOutputs);
    m_graphOutputs = paramStore().outputCount;
    for (int i = 0; i < 6; ++i) {
        const bool shown = i < l.btl.size();
        m_btl[i]->setVisible(shown);
        if (shown)
            place(m_btl[i], l.btl[i]);
    }
    m_separatorY = int(scaleY(l.separatorY));
    for (int i = 0; i < kChannels; ++i) {
        const bool shown = i < l.strips.size();
        m_strips[i]->setVisible(shown);
        if (shown) {
            m_strips[i]->updateVisibility();
            place(m_strips[i], l.strips[i]);
            m_strips[i]->applyLinkStyles();
        }
    }
    m_router->updateVisibility();
    m_delay->updateVisibility();
    place(m_masterCaption, l.masterCaption);
    QFont caption = scaledFont(25);
    caption.setWeight(70);
    fitTextFont(m_masterCaption, caption);
    place(m_masterVolume, l.masterVolume);
    place(m_mute, l.muteButton);
    update();
}

void ampform::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    setDesignSize(width(), height());
    relayout();
    // The panels settle their own sizes first; then the graph draws for its new size. A timer
    // rather than a nested wait inside the resize handler, which a second resize would re-enter.
    QTimer::singleShot(100, m_eqwin, [this] { m_eqwin->relayoutAll(); });
}
