#include "ampform.h"

#include "AboutForm.h"
#include "ChannelLinker.h"
#include "DesignScale.h"
#include "HistoryActions.h"
#include "InputVolume.h"
#include "LanguageManager.h"
#include "LinkConfig.h"
#include "Logging.h"
#include "MainLayout.h"
#include "MeasureActions.h"
#include "MicMainPanel.h"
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

bool validChannel(int c)
{
    return c >= 0 && c < kChannels;
}

} // namespace

ampform *ampform::instance()
{
    if (!g_instance)
        g_instance = new ampform();
    return g_instance;
}

QString ampform::snapshotPath()
{
    return programFilePath(QStandardPaths::AppDataLocation, QStringLiteral("k7.dat"));
}

ampform::ampform(std::unique_ptr<HidBackend> backend) : QMainWindow(nullptr)
{
    if (!g_instance)
        g_instance = this;
    exitProcess = [](int code) { QCoreApplication::exit(code); };
    // The sheet is in place before the panels exist: each is styled when first shown, and the
    // floating windows, hidden until asked for, cost nothing at start-up.
    qApp->setStyleSheet(resStyleSheet());

    m_topBar = new menuindex(this, std::move(backend));
    m_eqwin = new eqwin(this);
    m_bandEditors = new eqParam(this);
    m_eqModeBar = new eqSet(this);
    m_router = new outchn_router();
    m_delay = new outchn_delay();
    m_masterCaption = new QLabel(this);
    m_masterVolume = new mVolume(this, -40.0f, 6.0f);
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
    connect(m_topBar, &menuindex::inSourceChanged, this, &ampform::slot_inSourceChanged);
    for (int i = 0; i < 6; ++i) {
        m_btl[i]->setIndex(i);
        m_btl[i]->setText(QStringLiteral("BTL"));
        connect(m_btl[i], &mBTL::onclicked, this, &ampform::slot_btlChange);
    }
    for (int i = 0; i < kChannels; ++i) {
        outchn_main *strip = m_strips[i];
        strip->setIndex(i);
        strip->setChannelRecord(&working().chn[i]);
        strip->applyLinkStyles();
        connect(strip, &outchn_main::InEnablesChanged, this, &ampform::slot_InEnablesChanged_outs);
        connect(strip, &outchn_main::channelChanged, this, &ampform::slot_channelchanged_outchn);
        connect(strip, &outchn_main::ChnVolChanged, this, &ampform::slot_ChnVolChanged_outchn);
        connect(strip, &outchn_main::linkx_vol, this, &ampform::slot_linkx_vol);
        connect(strip, &outchn_main::linkeq_changed, this, &ampform::slot_linkeq_changed);
        connect(strip, &outchn_main::linkx_changed, this, &ampform::slot_linkx_changed);
        connect(strip, &outchn_main::inLevelChanged, this, &ampform::slot_inLevelChanged_outs);
    }
    connect(m_linker, &ChannelLinker::channelChanged, this, &ampform::refreshStrip);
    connect(m_linker, &ChannelLinker::filterChanged, this,
            [this](int ci, int fi) { m_eqwin->copyFilter(ci, fi, nullptr); });
    connect(m_linker, &ChannelLinker::bypassChanged, this,
            [this](int ci) { m_eqwin->setBypass(ci, working().chn[ci].eq_bypass > 0.0f); });
    connect(m_eqwin, &eqwin::channelchanged, this, &ampform::slot_channelchanged_eqwin);
    connect(m_eqwin, &eqwin::filterchanged, this, &ampform::slot_filterchanged_eqwin);
    connect(m_eqwin, &eqwin::linkeq_filter, this, &ampform::slot_linkeq_filter);
    connect(m_bandEditors, &eqParam::paramsChanged, this, &ampform::slot_filterchanged_params);
    connect(m_bandEditors, &eqParam::linkeq_filter, this, &ampform::slot_linkeq_filter);
    connect(m_eqModeBar, &eqSet::ResetEQ, this, &ampform::slot_eqset_reset);
    connect(m_eqModeBar, &eqSet::setPEQMode, this, &ampform::slot_eqset_peqmode);
    connect(m_eqModeBar, &eqSet::setBypassEQ, this, &ampform::slot_eqset_bypass);
    for (mHlpf *x : {m_hpf, m_lpf}) {
        connect(x, &mHlpf::filterChanged, this, &ampform::slot_filterchanged_hlpf);
        connect(x, &mHlpf::linkx_freqslope, this, &ampform::slot_linkx_freqslope);
    }
    connect(m_router, &outchn_router::channelchanged, this, &ampform::slot_channelchanged_router);
    connect(m_router, &outchn_router::inLevelChanged_chn, this,
            &ampform::slot_inLevelChanged_router);
    connect(m_router, &outchn_router::channelNameIdChanged, this,
            &ampform::slot_channelNameIdChanged);
    connect(m_sceneWin, &mScenesManager::sceneChanged, this, &ampform::slot_sceneChanged);
    connect(m_sceneWin, &mScenesManager::paramChanged, this, &ampform::slot_paramChanged);
    connect(m_delay, &outchn_delay::outdelaychanged, this, &ampform::slot_outdelaychanged);
    connect(m_delay, &outchn_delay::outphasechanged, this, &ampform::slot_phasechanged);
    m_mute->setObjectName(QStringLiteral("muteBtn"));
    connect(m_masterVolume, &mVolume::valueChanged_db, this, &ampform::slot_mainvol_level);
    connect(m_mute, &QPushButton::toggled, this, &ampform::slot_mute);
    connect(m_inputVolume, &InputVolume::volumeChanged, this, &ampform::slot_inmainvol_level);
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

// ---- loading parameters -----------------------------------------------------------------

// A volume outside -40..0 dB, or not a number, is nothing a channel can play: -6 dB is put in
// its place and sent, so the screen and the amplifier agree.
void ampform::repairVolumes()
{
    for (int i = 0; i < kChannels; ++i) {
        const float v = working().chn[i].volOut;
        if (!std::isfinite(v) || v < -40.0f || v > 0.0f) {
            working().chn[i].volOut = -6.0f;
            if (service()->SenOutChnVol(i))
                m_sceneWin->companion()->acceptRepair(i);
        }
    }
}

void ampform::takeCounts()
{
    ParamStore &s = paramStore();
    int outputs = s.devinfoLoaded ? s.devinfo.outputs : s.outputCount;
    int inputs = s.devinfoLoaded ? s.devinfo.inputs : s.inputCount;
    if (s.param.model_code != 0) {
        inputs = modelInputs(s.param.model_code);
        outputs = modelOutputs(s.param.model_code);
    }
    // The counts come from the amplifier; nothing beyond what the records hold is shown.
    s.outputCount = std::clamp(outputs, 1, kChannels);
    s.inputCount = std::clamp(inputs, 1, 8);
    if (s.outputCount != outputs || s.inputCount != inputs)
        qCDebug(lcUi, "channel counts %d x %d out of range, using %d x %d", inputs, outputs,
                s.inputCount, s.outputCount);
}

void ampform::slot_updateParamScene(gcsx_param *xx)
{
    if (xx != &working())
        std::memcpy(&working(), xx, kParamBytes);
    repairVolumes();
    showLoadedParams();
}

// The master volume and mute, the input volume and the top bar's source, as the store has them;
// a level pending in the router was meant for values that are gone.
void ampform::showMasterSection()
{
    m_router->cancelPendingLevels();
    m_masterVolume->setValue(working().vol_output);
    {
        const QSignalBlocker block(m_mute);
        m_mute->setChecked(working().on_output == 0.0f);
    }
    m_inputVolume->setValue(working().vol_input);
    m_topBar->reReadParams();
}

// Everything that shows the whole parameter set takes it up again, for the counts it carries.
void ampform::showLoadedParams()
{
    m_router->close();
    m_delay->close();
    showMasterSection();
    refreshAll();
    m_sceneWin->refreshScenes();
    takeCounts();
    relayout();
}

void ampform::slot_paramChanged(gcsx_param *param)
{
    slot_updateParamScene(param);
}

void ampform::slot_sceneChanged(gcsx_scene *scene)
{
    // The scene manager may hand over the working copy itself (a loaded scene file).
    if (reinterpret_cast<const void *>(scene) != &working())
        std::memcpy(&working(), scene, kSceneBytes);
    m_router->cancelPendingLevels();
    repairVolumes();
    refreshAll();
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

void ampform::setControlsEnabled(bool on)
{
    m_topBar->enableControls(on);
    m_masterVolume->setEnabled(on);
    m_mute->setEnabled(on);
    for (mBTL *b : m_btl)
        b->setEnabled(on);
    // The second strip of a bridged pair stays disabled: its partner drives it.
    for (outchn_main *strip : m_strips)
        strip->setEnabled(on && !strip->isBridged());
    m_eqwin->setEnabled(on);
    m_bandEditors->setEnabled(on);
    m_eqModeBar->setEnabled(on);
    m_hpf->setEnabled(on);
    m_lpf->setEnabled(on);
    m_router->setEnabled(on);
    m_delay->setEnabled(on);
    m_sceneWin->setEnabled(on);
    m_mic->setEnabled(on);
    m_inputVolume->setEnabled(on);
    m_about->setEnabled(on);
    // A unit that does not match may need new firmware: the upgrade window stays usable.
    m_upgradeWin->setEnabled(true);
}

void ampform::slot_getVersion(gcsx_param *)
{
    const ParamStore &s = paramStore();
    // Only information this connection read counts: a unit that does not identify itself is
    // not taken for ours on the strength of an earlier unit's family byte.
    const bool matched = debugMode || (s.devinfoLoaded && s.devinfo.family == 0x11);
    setControlsEnabled(matched);
    m_topBar->setDeviceNotMatched(!matched);
    if (!matched && !m_notMatchedBox) {
        // Not exec(): this runs inside the sync, which must not be paused by a nested loop.
        // One box at a time: a unit that reconnects every few seconds must not stack them.
        m_notMatchedBox =
            new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Tips"),
                            QStringLiteral("The Device is not matched"), QMessageBox::Ok, this);
        m_notMatchedBox->setObjectName(QStringLiteral("deviceNotMatched"));
        m_notMatchedBox->setAttribute(Qt::WA_DeleteOnClose);
        m_notMatchedBox->setWindowModality(Qt::ApplicationModal);
        m_notMatchedBox->show();
    }
    m_about->refreshText();
}

// ---- commands ---------------------------------------------------------------------------

void ampform::slot_moveWin(QPoint pos)
{
    move(pos);
}

void ampform::slot_inSourceChanged()
{
    for (int i = 0; i < paramStore().outputCount; ++i)
        m_strips[i]->refresh();
    m_router->cancelPendingLevels();
    m_router->refresh();
    service()->SendInSource();
}

void ampform::slot_InEnablesChanged_outs(int ci, int)
{
    if (validChannel(ci))
        service()->SendInEnables(ci);
}

void ampform::slot_ChnVolChanged_outchn(int ci)
{
    if (validChannel(ci))
        service()->SenOutChnVol(ci);
}

void ampform::slot_inLevelChanged_outs(int ci, int inSrc)
{
    if (!validChannel(ci))
        return;
    service()->SendInLevel(ci, inSrc);
    m_router->refresh();
}

void ampform::slot_inLevelChanged_router(int ci, int inSrc)
{
    if (!validChannel(ci))
        return;
    service()->SendInLevel(ci, inSrc);
    m_strips[ci]->updateInLevel(inSrc);
    m_strips[ci]->refresh();
}

void ampform::slot_outdelaychanged(int ci)
{
    if (!validChannel(ci))
        return;
    m_strips[ci]->refresh();
    service()->SenOutChnVol(ci);
}

void ampform::slot_phasechanged(int ci)
{
    slot_outdelaychanged(ci);
}

void ampform::slot_filterchanged_params(int fi, paramfilter *pf)
{
    m_eqwin->copyFilter(m_currentChannel, fi, pf);
    if (fi >= 0 && fi < kEqBands)
        service()->queueFilter(m_currentChannel, fi);
}

void ampform::slot_filterchanged_hlpf(int fi, paramfilter *pf)
{
    m_eqwin->copyFilter(m_currentChannel, fi, pf);
    if (fi == kHpfIndex || fi == kLpfIndex)
        service()->queueFilter(m_currentChannel, fi);
}

void ampform::slot_filterchanged_eqwin(int chnidx, int filteridx, paramfilter *filter)
{
    if (!validChannel(chnidx))
        return;
    paramfilter *pf = &working().chn[chnidx].filter[0] + std::clamp(filteridx, 0, kFilters - 1);
    // The editors show the current channel; a reset of a linked channel only sends.
    const bool shown = chnidx == m_currentChannel && filter == pf;
    if (filteridx >= 0 && filteridx < kEqBands) {
        if (shown)
            showBand(filteridx, pf);
        service()->queueFilter(chnidx, filteridx);
    } else if (filteridx == kHpfIndex) {
        service()->queueFilter(chnidx, filteridx);
        if (shown)
            m_hpf->setFilter(pf);
    } else if (filteridx == kLpfIndex) {
        service()->queueFilter(chnidx, filteridx);
        if (shown)
            m_lpf->setFilter(pf);
    }
}

// The graph resets the bands and reports each one, which sends it.
void ampform::slot_eqset_reset()
{
    const int c = m_currentChannel;
    m_eqwin->resetEq(c);
    for (int i = 0; i < paramStore().outputCount; ++i)
        if (ChannelLinker::linkedEQ(c, i))
            m_eqwin->resetEq(i);
    loadEditors(c);
}

void ampform::slot_eqset_peqmode(bool set)
{
    m_eqwin->setFixedFreqMode(m_currentChannel, set);
    m_bandEditors->setFixedFreq(set);
    loadEditors(m_currentChannel);
}

void ampform::slot_mainvol_level(float vol)
{
    working().vol_output = vol;
    service()->SendMainVolume();
}

void ampform::slot_mute(bool mute)
{
    working().on_output = mute ? 0.0f : 1.0f;
    service()->SendMainVolume();
}

void ampform::slot_inmainvol_level(float vol)
{
    working().vol_input = vol;
    service()->SendInMainVolume();
}

void ampform::slot_btlChange_V1(int idx, bool binded)
{
    if (idx < 0 || idx >= kChannelPairs)
        return;
    paramStore().btlPair[2 * idx] = paramStore().btlPair[2 * idx + 1] = binded ? idx + 1 : 0;
}

void ampform::slot_btlChange(int idx, bool binded)
{
    if (idx < 0 || idx >= kChannelPairs)
        return;
    const int a = 2 * idx, b = a + 1;
    if (binded) {
        m_strips[a]->setBtlPartner(m_strips[b], &working().chn[b], b);
        if (b == m_currentChannel)
            m_strips[b]->setSelected(false);
        m_strips[b]->setBridged(true);
        m_strips[b]->setEnabled(false);
    } else {
        m_strips[b]->setBridged(false);
        m_strips[a]->setBtlPartner(nullptr, nullptr, -1);
        m_strips[b]->setEnabled(true);
    }
    if (a != m_selectedChannel)
        selectChannel(a);
    m_linker->bridge(idx, binded);
    m_strips[a]->applyLinkStyles();
    m_strips[b]->applyLinkStyles();
}

void ampform::slot_linkx_vol(int ci, float delta)
{
    m_linker->linkxVolume(ci, delta);
}

void ampform::slot_linkx_freqslope(int ci, int fi, float, float, float)
{
    m_linker->linkxCrossover(ci, fi);
}

void ampform::slot_linkeq_changed(int ci, bool s)
{
    // Joining a group shows the group's EQ: the lowest other member becomes current.
    const int first = s ? -1 : ChannelLinker::firstLinkedEQ(ci);
    if (first < 0)
        m_eqwin->relayoutAll();
    else
        m_router->markSelected(first);
    if (first >= 0 && first != m_selectedChannel) {
        m_selectedChannel = first;
        m_eqwin->selectChannel(first);
        showChannel(first);
    }
    m_config->save();
}

void ampform::slot_linkx_changed(int, bool)
{
    m_config->save();
}

void ampform::slot_linkeq_filter(int ci, int fi, float, float, float, int)
{
    m_linker->linkeqFilter(ci, fi);
}

void ampform::slot_channelNameIdChanged(int ci)
{
    m_linker->speakerPosition(ci);
    if (ci == m_currentChannel) {
        m_hpf->setFilter(&working().chn[ci].filter[kHpfIndex]);
        m_lpf->setFilter(&working().chn[ci].filter[kLpfIndex]);
    }
}

void ampform::slot_eqset_bypass(bool set)
{
    m_linker->eqBypass(m_currentChannel, set);
    loadEditors(m_currentChannel);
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

void ampform::slot_indexSelected(int index, const QString &)
{
    switch (index) {
    case 1:
        m_sceneWin->setWindowModality(Qt::ApplicationModal);
        m_sceneWin->show();
        m_sceneWin->refreshScenes();
        break;
    case 2:
        m_router->setWindowModality(Qt::ApplicationModal);
        m_router->show();
        m_router->refresh();
        break;
    case 3:
        m_delay->setWindowModality(Qt::ApplicationModal);
        m_delay->show();
        m_delay->refreshAll();
        break;
    case 4:
        m_mic->setWindowModality(Qt::ApplicationModal);
        m_mic->resize(scaleRect(0, 0, 800, 480).size());
        m_mic->centerOnDesktop();
        m_mic->show();
        break;
    case 11:
    case 14:
        m_upgradeWin->setMode(index == 14 ? 1 : 0);
        showUpgradeWindow();
        break;
    case 12:
        factoryReset();
        break;
    case 13:
        m_about->setParent(this, m_about->windowFlags());
        m_about->setWindowModality(Qt::ApplicationModal);
        m_about->resize(scaleRect(0, 0, 739, 396).size());
        m_about->move(mapToGlobal(scaleRect(490, 292, 0, 0).topLeft()));
        m_about->refreshText();
        m_about->show();
        break;
    case 20:
        changeLanguage(LanguageManager::English);
        break;
    case 21:
        changeLanguage(LanguageManager::Russian);
        break;
    case 22:
        changeLanguage(LanguageManager::SimplifiedChinese);
        break;
    case 23:
        changeLanguage(LanguageManager::TraditionalChinese);
        break;
    default: // scenes, router, delay, microphone and upgrade come with their windows
        break;
    }
}

void ampform::showUpgradeWindow()
{
    m_upgradeWin->setParent(this, Qt::FramelessWindowHint | Qt::Dialog);
    m_upgradeWin->setWindowModality(Qt::ApplicationModal);
    m_upgradeWin->show();
}

// A unit in its loader takes firmware only: nothing on the window may send to it until a sync
// shows a running unit again (which enables the controls for a matched one).
void ampform::slot_loaderWaiting(int mode)
{
    setControlsEnabled(false);
    m_upgradeWin->offerRecovery(mode);
    showUpgradeWindow();
}

void ampform::changeLanguage(int language)
{
    m_language->setLangMap(language);
    m_eqModeBar->retranslate();
    m_topBar->retranslate();
    m_bandEditors->retranslate();
    m_masterCaption->setText(langText("mainvol"));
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

void ampform::factoryReset()
{
    QMessageBox box(QMessageBox::Warning, langText("Warning"), langText("main.restore"),
                    QMessageBox::Ok | QMessageBox::Cancel, this);
    box.setObjectName(QStringLiteral("factoryReset"));
    box.setDefaultButton(QMessageBox::Ok);
    if (box.exec() != QMessageBox::Ok)
        return;
    QString savedTo;
    if (!m_sceneWin->backUpBeforeRisk(&savedTo))
        return;
    if (!service()->FactoryReset()) {
        QMessageBox failed(QMessageBox::Warning, langText("Warning"),
                           langText("norva.factoryResetFailed"), QMessageBox::Ok, this);
        failed.exec();
        return;
    }
    box.setWindowTitle(langText("Tips"));
    box.setText(mScenesManager::withBackupNote(langText("main.restoreOK"), savedTo));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    m_sceneWin->readSceneSlotAndShow(0);
    m_topBar->setInSource(0);
    service()->RestoreFinish();
    m_tune->clear(); // a factory reset replaced the whole state
}

void ampform::writeSnapshot()
{
    // Written whole or not at all.
    if (!writeOwnFile(snapshotPath(),
                      QByteArray(reinterpret_cast<const char *>(&working()), kParamBytes)))
        return;
    setHiddenAttribute(snapshotPath());
}

bool ampform::confirmExit()
{
    if (m_upgradeWin->isRunning()) {
        QMessageBox box(QMessageBox::Warning, langText("Warning"),
                        langText("norva.quitDuringUpgrade"), QMessageBox::Yes | QMessageBox::No,
                        this);
        box.setObjectName(QStringLiteral("quitDuringUpgrade"));
        box.setDefaultButton(QMessageBox::No);
        if (box.exec() != QMessageBox::Yes)
            return false;
    }
    if (service()->productId() != 0x0102 || !m_sceneWin->sceneModified())
        return true;
    QMessageBox box(QMessageBox::Question, langText("Warning"), langText("exit.warn"),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setObjectName(QStringLiteral("exitWarning"));
    box.setDefaultButton(QMessageBox::NoButton);
    return box.exec() == QMessageBox::Yes;
}

void ampform::shutDown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    // Edits still waiting for a slow unit are what the user heard last on the screen: they go
    // out before the device closes, within a short bound, and what could not is said.
    dspctrlservice *svc = service();
    if (svc->isOpen() && svc->sendQueue().waiting() > 0) {
        svc->setTimeouts(kCloseReplyMs, kCloseReplyMs);
        const int lost = svc->sendQueue().flushWithin(kCloseFlushMs);
        if (lost > 0) {
            QMessageBox box(QMessageBox::Warning, langText("Warning"),
                            langText("norva.unsentOnClose").arg(lost), QMessageBox::Ok, this);
            box.setObjectName(QStringLiteral("unsentOnClose"));
            box.exec();
        }
    }
    svc->closeDevice();
    writeSnapshot();
    exitProcess(0);
}

// Alt+F4, the window manager's close button and a session logout arrive here: the same
// question and the same steps as the window's own close button.
void ampform::closeEvent(QCloseEvent *event)
{
    if (m_shutDown || confirmExit()) {
        shutDown();
        event->accept();
    } else {
        event->ignore();
    }
}

void ampform::slot_syswinop(int status)
{
    switch (status) {
    case 0:
        showMinimized();
        break;
    case 1:
        if (isMaximized())
            showNormal();
        else
            showMaximized();
        break;
    case 2:
        if (confirmExit())
            shutDown();
        break;
    default:
        break;
    }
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
    m_masterCaption->setFont(caption);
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
