/*
 * Builds and lays out the application's top bar, and turns clicks on it into signals or into calls
 * on the control service it creates. Menu commands and menu buttons leave through one signal as a
 * number and a text, while the selectors report an entry's text, which is mapped back to a value.
 * retranslate refills the bar from the shared parameter store, at construction and on a reload,
 * with the selectors' signals blocked so that showing a value does not send it. Positions are
 * design units scaled on each resize, and the status line takes the room the source row leaves.
 */
#include "menuindex.h"

#include "DesignScale.h"
#include "EventWait.h"
#include "FirmwareUpgrade.h"
#include "LanguageManager.h"
#include "Logging.h"
#include "MenuCommand.h"
#include "ParamStore.h"
#include "ProductModel.h"
#include "ResourceImages.h"
#include "StatusLine.h"
#include "TransferBar.h"
#include "WhiteText.h"
#include "dspctrlservice.h"
#include "eqBtn.h"
#include "mLabel.h"

#include <QAbstractItemView>
#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QDebug>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <algorithm>
#include <iterator>
#include <utility>

namespace
{

// Every language the tables hold, as the language menu offers them: each in its own words, so a
// user who chose one they cannot read still finds theirs.
struct MenuLanguage {
    const char *name; // UTF-8
    MenuCommand command;
    int index; // LanguageManager's
};
// The order is also that of the menu entries: retranslate pairs entry i with row i when it moves
// the check mark, so rows and entries must stay in step.
const MenuLanguage kLanguages[] = {
    {"English", MenuCommand::English, LanguageManager::English},
    {"Русский", MenuCommand::Russian, LanguageManager::Russian},
    {"简体中文", MenuCommand::SimplifiedChinese, LanguageManager::SimplifiedChinese},
    {"繁體中文", MenuCommand::TraditionalChinese, LanguageManager::TraditionalChinese}};

// The text is also the data: doRemoutMsClicked drops the last character and reads the rest as
// whole seconds, so "13s" is stored as 13000 ms, and updateRemoteChecks builds "13s" again to find
// the entry to mark. A new entry needs the same form.
const char *const kRemoteTimes[] = {"3s",  "5s",  "10s", "13s", "15s", "20s",
                                    "23s", "25s", "30s", "33s", "35s", "40s"};

QFont barFont()
{
    QFont f = scaledFont(22);
    f.setWeight(60);
    return f;
}

} // namespace

// The selectors are filled before their signals are connected, since the first entry added to an
// empty QComboBox becomes current and emits currentIndexChanged, and the slots behind it use
// m_service, which is made later. retranslate comes near the end because it touches most of what
// is made above.
menuindex::menuindex(QWidget *parent, std::unique_ptr<HidBackend> backend) : QFrame(parent)
{
    m_logo = new QLabel(this);
    m_menuTitles =
        QStringList{langText("options"), langText("scene"), langText("router"), langText("delay")};
    for (int i = 0; i < 3; ++i) {
        m_winButtons[i] = new mLabel(this);
        m_winButtons[i]->setIndex(i);
        m_winButtons[i]->setCursor(Qt::PointingHandCursor);
        connect(m_winButtons[i], &mLabel::onclicked, this, &menuindex::onclicked_slot_win);
    }
    m_mixCaption = new QLabel(this);
    m_mixCaption->setAlignment(Qt::AlignCenter);
    setWhiteText(m_mixCaption, {QPalette::WindowText, QPalette::ButtonText});
    m_subSource = new QComboBox(this);
    m_subGain = new QComboBox(this);
    for (int i = 0; i < 4; ++i) {
        m_menuButtons[i] = new eqBtn(this);
        m_menuButtons[i]->setText(m_menuTitles[i]);
        m_menuButtons[i]->setIndex(i);
        m_menuButtons[i]->setObjectName(QStringLiteral("menuButtons"));
        m_menuButtons[i]->setCursor(Qt::PointingHandCursor);
        setWhiteText(m_menuButtons[i], {QPalette::WindowText, QPalette::ButtonText});
        if (i == 0)
            connect(m_menuButtons[i], &eqBtn::onclicked, this, &menuindex::slot_popupOptionsMenu);
        else
            connect(m_menuButtons[i], &eqBtn::onclicked, this, &menuindex::onclicked_slot);
    }
    m_sourceCaption = new QLabel(this);
    setWhiteText(m_sourceCaption, {QPalette::WindowText, QPalette::ButtonText});
    m_debug = new QLabel(this);
    setWhiteText(m_debug, {QPalette::WindowText, QPalette::ButtonText});
    m_playing = new QLabel(this);
    m_playing->setAlignment(Qt::AlignCenter);
    setWhiteText(m_playing, {QPalette::WindowText});
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("statusLine"));
    m_status->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setWhiteText(m_status, {QPalette::WindowText});
    connect(StatusLine::instance(), &StatusLine::changed, this, [this] { placeStatus(); });
    m_source = new QComboBox(this);
    for (const char *k : {"high", "low", "bluetooth", "optical", "player"})
        m_source->addItem(langText(k));
    for (const char *k : {"bluetooth", "optical", "player"})
        m_subSource->addItem(langText(k));
    for (const char *k : {"OFF", "30%", "50%", "80%", "100%"})
        m_subGain->addItem(langText(k));

    m_service = new dspctrlservice(this, std::move(backend));
    m_transferBar = new TransferBar(m_service, this);

    m_connect = new QPushButton(langText("disconnected"), this);
    m_connect->setEnabled(false);
    m_connect->setObjectName(QStringLiteral("ConnectBtn"));
    connect(m_connect, &QPushButton::clicked, this, &menuindex::usbcon);
    // The selectors report the text of the new entry, as the slots map texts to values.
    connect(m_source, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int i) { slot_sourceChanged(m_source->itemText(i)); });
    connect(m_subSource, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int i) { slot_subSourceChanged(m_subSource->itemText(i)); });
    connect(m_subGain, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int i) { slot_subGainChanged(m_subGain->itemText(i)); });
    connect(m_service, &dspctrlservice::usbstatuschanged, this, &menuindex::slot_usbstatuschanged);
    connect(m_service, &dspctrlservice::updateSubInfo, this, &menuindex::slot_updateSubInfo);

    // It has no parent, so the destructor deletes it; the submenus and their entries are its
    // children and go with it.
    m_options = new QMenu();
    m_language = m_options->addMenu(langText("language"));
    // One language is in use at a time: choosing it again keeps its mark.
    auto *oneLanguage = new QActionGroup(m_language);
    for (const MenuLanguage &l : kLanguages) {
        QAction *a = m_language->addAction(QString::fromUtf8(l.name));
        oneLanguage->addAction(a);
        a->setData(int(l.command));
        a->setCheckable(true);
        a->setChecked(LanguageManager::instance()->currentIndex() == l.index);
    }
    // retranslate, enableControls and slot_device_info_changed find entries by position: 0 is the
    // language submenu, 1 to 4 are these in order, 5 is the remote time submenu and 6 the KTV
    // entry. An entry inserted or moved here shifts those numbers.
    const std::pair<const char *, MenuCommand> actions[] = {
        {"upgrade", MenuCommand::Upgrade},
        {"restore", MenuCommand::FactoryReset},
        {"about", MenuCommand::About},
        {"spdifupgrade", MenuCommand::RemoteUpgrade}};
    for (const auto &a : actions)
        m_options->addAction(langText(a.first))->setData(int(a.second));
    m_remoteTime = m_options->addMenu(langText("Remout"));
    m_remoteTime->setStyleSheet(QStringLiteral("QMenu  menu-scrollable: 1; "));
    for (const char *t : kRemoteTimes) {
        QAction *a = m_remoteTime->addAction(QString::fromLatin1(t));
        a->setCheckable(true);
        // No data is set on these entries, so slot_options_menu_clicked drops them and this slot
        // handles the choice.
        connect(a, &QAction::triggered, this, &menuindex::doRemoutMsClicked);
    }
    m_options->addAction(langText("KTV"))->setData(int(MenuCommand::Microphone));
    // The language submenu's entries reach the options menu's triggered signal too: connecting
    // both would run every language change twice.
    connect(m_options, &QMenu::triggered, this, &menuindex::slot_options_menu_clicked);

    // Two timers that run only while they have work: attempts to open every 200 ms while
    // nothing is connected, a keep-alive about every 650 ms while synced. An idle program
    // connected to its amplifier wakes up less than twice a second.
    m_connectTimer = new QTimer(this);
    m_connectTimer->setInterval(kConnectMs);
    connect(m_connectTimer, &QTimer::timeout, this, &menuindex::slot_tryConnect);
    m_connectTimer->start();
    // Not started here: setSynced starts it once a sync has succeeded and stops it when the device
    // closes.
    m_keepAliveTimer = new QTimer(this);
    m_keepAliveTimer->setInterval(kKeepAliveMs);
    connect(m_keepAliveTimer, &QTimer::timeout, this, &menuindex::slot_keepAlive);

    retranslate();
    m_subSource->raise();
    m_subGain->raise();
    updateRemoteChecks();
}

menuindex::~menuindex()
{
    // The service closes the device as it goes, which reports to slots of this object.
    m_service->disconnect(this);
    delete m_options;
}

// ---- commands ---------------------------------------------------------------------------

void menuindex::slot_options_menu_clicked(QAction *pAction)
{
    // The submenus' own entries carry no command (the remote times have their own slot).
    if (!pAction || !pAction->data().isValid())
        return;
    onclicked_slot(pAction->data().toInt(), pAction->text());
}

// Button indexes 1 to 3 and menu command numbers go out through the same signal, so a receiver can
// tell them apart only by the number and the text.
void menuindex::onclicked_slot(int i, const QString &title)
{
    emit indexSelected(i, title);
    qCDebug(lcUi, "[mIndex] btn: i=%d,%s", i, qPrintable(title));
}

void menuindex::onclicked_slot_win(int i, const QString &)
{
    emit syswin(i);
}

void menuindex::slot_popupOptionsMenu(int, const QString &)
{
    const eqBtn *b = m_menuButtons[0];
    m_options->popup(b->mapToGlobal(QPoint(0, b->height() + 2)));
}

// ---- translation ------------------------------------------------------------------------

void menuindex::fillSources()
{
    // The model decides which inputs are offered. An entry's position is not its source number:
    // for 0x4800A332 "player" sits at index 3 but is source 4, so values are always found by text.
    const uint32_t code = paramStore().param.model_code;
    QList<const char *> keys;
    switch (code) {
    case 0x4800A331:
    case 0x4800A431:
        keys = {"high", "aux", "bluetooth"};
        break;
    case 0x4800A332:
        keys = {"high", "aux", "bluetooth", "player"};
        break;
    case 0x4800A501:
        keys = {"high"};
        break;
    case 0x6A00A431:
        keys = {"high", "aux", "bluetooth", "optical", "player"};
        break;
    case 0x4800B131:
        keys = {"high", "low", "bluetooth"};
        break;
    default:
        keys = {"high", "low", "bluetooth", "optical", "player"};
    }
    m_source->clear();
    for (const char *k : keys)
        m_source->addItem(langText(k));
}

void menuindex::retranslate()
{
    m_menuTitles =
        QStringList{langText("options"), langText("scene"), langText("router"), langText("delay")};
    for (int i = 0; i < 4; ++i) {
        const QSignalBlocker block(m_menuButtons[i]);
        m_menuButtons[i]->setText(m_menuTitles[i]);
    }
    {
        // Without the block, clear would report an empty text, stored as source 1, and the first
        // entry added would report "high", stored as 0; the stored source would be lost before it
        // is read back below.
        const QSignalBlocker block(m_source);
        m_sourceCaption->setText(langText("source"));
        fillSources();
        const bool mix = hasMixSource();
        m_mixCaption->setVisible(mix);
        m_subSource->setVisible(mix);
        m_subGain->setVisible(mix);
        placeRow();
        if (mix) {
            m_mixCaption->setText(langText("Mix Source"));
            slot_updateSubInfo();
        }
        // A stored source that this model's list lacks gives index -1, and the selector stays
        // blank.
        m_source->setCurrentIndex(m_source->findText(sourceText(paramStore().param.in_source)));
    }
    fitTexts();
    {
        const QSignalBlocker b1(m_options);
        const QSignalBlocker b2(m_language);
        m_language->setTitle(langText("language"));
        const QList<QAction *> languages = m_language->actions();
        for (int i = 0; i < languages.size() && i < int(std::size(kLanguages)); ++i)
            languages[i]->setChecked(LanguageManager::instance()->currentIndex() ==
                                     kLanguages[i].index);
        const QList<QAction *> a = m_options->actions();
        const char *keys[] = {"upgrade", "restore", "about", "spdifupgrade", "Remout", "KTV"};
        for (int i = 1; i <= 6 && i < a.size(); ++i)
            a[i]->setText(langText(keys[i - 1]));
    }
    setConnectText();
    updateRemoteChecks();
}

void menuindex::setConnectText()
{
    const QSignalBlocker block(m_connect);
    m_connect->setText(m_connect->isChecked() ? langText("connected") : langText("disconnected"));
}

// retranslate also serves as the reload: it refills the source list for the model now in the store
// and selects the stored source, with signals blocked, so nothing read from the unit is sent back
// to it.
void menuindex::reReadParams()
{
    retranslate();
    qCDebug(lcUi) << "index" << m_source->currentIndex();
    m_menuButtons[1]->setActive(m_menuButtons[1]->isEnabled(), Qt::white);
}

void menuindex::showDebugLabel(bool on)
{
    // The label is emptied rather than hidden; placeStatus gives an empty one's room to the status
    // line.
    m_debug->setText(on ? QStringLiteral("debug") : QString());
    placeStatus();
}

// The loop starts at 1 so the options button stays usable, which keeps the language and upgrade
// entries in reach while the other controls are off. Entries 2 and 3, restore and about, are
// hidden with them.
void menuindex::enableControls(bool e)
{
    for (int i = 1; i < 4; ++i)
        m_menuButtons[i]->setEnabled(e);
    m_source->setEnabled(e);
    const QList<QAction *> a = m_options->actions();
    if (a.size() > 3) {
        a[2]->setVisible(e);
        a[3]->setVisible(e);
    }
}

void menuindex::slot_device_info_changed()
{
    const ParamStore &s = paramStore();
    const QList<QAction *> a = m_options->actions();
    qCDebug(lcUi) << "void menuindex::slot_device_info_changed()" << 293 << s.devinfo.options
                  << (a.size() > 5 ? a[5]->text() : QString());
    // Entry 6 is KTV, shown when bit 0x08 of options is set: 0x0A shows it, 0x04 hides it. Until
    // the device info is loaded it stays as it was.
    if (s.devinfoLoaded && a.size() > 6)
        a[6]->setVisible((s.devinfo.options & 0x08) != 0);
}

void menuindex::showPlaying(const QString &slot)
{
    m_playing->setText(slot.isEmpty() ? QString() : QStringLiteral("A/B: ") + slot);
    placeStatus();
}

// ---- drag and layout --------------------------------------------------------------------

void menuindex::mousePressEvent(QMouseEvent *event)
{
    m_drag.press(event, this);
}

void menuindex::mouseMoveEvent(QMouseEvent *event)
{
    QPoint to;
    if (m_drag.move(event, &to))
        emit moveWin(to);
    event->accept();
}

void menuindex::mouseReleaseEvent(QMouseEvent *event)
{
    m_drag.release();
    event->accept();
}

// Longer words (Russian) get a smaller font where the bar has no more room.
void menuindex::fitTexts()
{
    // The full size is passed every time, not the widget's current font, so a size shrunk for long
    // words is not the starting point for shorter ones.
    const QFont font = barFont();
    for (eqBtn *b : m_menuButtons)
        fitTextFont(b, font);
    fitTextFont(m_sourceCaption, font);
    fitTextFont(m_mixCaption, font);
    for (QComboBox *c : {m_source, m_subSource, m_subGain})
        fitComboFont(c, 22);
}

int menuindex::menuX(int i) const
{
    // The menu buttons, 114 apart; past the last one (i = 4) the source row begins.
    return (m_menuTitles.isEmpty() ? 83 : 64) + 114 * i;
}

// isHidden is asked, not isVisible, because the constructor gets here through retranslate before
// the bar is shown, when isVisible is false for its children.
void menuindex::placeRow()
{
    // The source row after the four menu buttons. The mix selectors of karaoke models would
    // fill it to the "playing" label, so with them it packs tighter and the status line keeps
    // a place.
    const bool mix = !m_mixCaption->isHidden();
    const int width = mix ? 118 : 145, gap = mix ? 10 : 19;
    // menuX(4) is 64 + 456 = 520, so the caption starts at 539 and the main source at 539 + 90 +
    // 19 = 648, or at 639 with the mix selectors.
    int x = menuX(4) + 19;
    m_sourceCaption->setGeometry(scaleRect(x, 5, 90, 36));
    x += 90 + gap;
    const QFont font = barFont();
    for (QWidget *w : {static_cast<QWidget *>(m_source), static_cast<QWidget *>(m_mixCaption),
                       static_cast<QWidget *>(m_subSource), static_cast<QWidget *>(m_subGain),
                       static_cast<QWidget *>(m_debug)}) {
        // Hidden widgets keep their slot: without the mix selectors each step is 164, and the
        // debug label still stands at 648 + 4 * 164 = 1304.
        w->setGeometry(scaleRect(x, 5, w == m_debug ? 139 : width, 33));
        w->setFont(font);
        x += width + gap;
    }
    // This has to follow the loop, which has just put the full font back and set the widths that
    // the texts must fit.
    fitTexts();
    placeStatus();
}

void menuindex::placeStatus()
{
    int left = 0;
    for (QWidget *w : {static_cast<QWidget *>(m_sourceCaption), static_cast<QWidget *>(m_source),
                       static_cast<QWidget *>(m_mixCaption), static_cast<QWidget *>(m_subSource),
                       static_cast<QWidget *>(m_subGain), static_cast<QWidget *>(m_debug)})
        if (!w->isHidden() && (w != m_debug || !m_debug->text().isEmpty()))
            left = std::max(left, w->geometry().right());
    // The two right edges below are the left edges resizeEvent gives the transfer bar and the A/B
    // label, so the numbers must change in both places.
    left += int(scaleX(19));
    // Up to the A/B label, or while nothing is compared, up to the transfer bar.
    const int right = int(scaleX(m_playing->text().isEmpty() ? kEqGraphRight - 160 - 139
                                                             : kEqGraphRight - 160 - 139 - 90)) -
                      int(scaleX(10));
    const StatusLine *line = StatusLine::instance();
    m_status->setFont(barFont());
    // When the shown selectors reach past the right edge, the width is held at 0 instead of going
    // negative.
    m_status->setGeometry(left, int(scaleY(5)), std::max(0, right - left), int(scaleY(33)));
    // Fitted to its room, whole in the tooltip.
    m_status->setText(StatusLine::fitted(line->label(), line->value(), m_status->fontMetrics(),
                                         m_status->width()));
    m_status->setToolTip(line->text());
}

// The menu buttons get their place and full font before placeRow, whose fitTexts may shrink them;
// setting the font afterwards would undo that.
void menuindex::resizeEvent(QResizeEvent *)
{
    const QFont font = barFont();
    m_logo->setGeometry(scaleRect(9, 5, 36, 36));
    m_logo->setPixmap(resImageScaled(QStringLiteral("Common/NORVA.png"), m_logo->size()));
    for (int i = 0; i < 4; ++i) {
        m_menuButtons[i]->setGeometry(scaleRect(menuX(i), 5, 95, 36));
        m_menuButtons[i]->setFont(font);
    }
    placeRow();
    m_transferBar->setGeometry(scaleRect(kEqGraphRight - 160 - 139, 8, 150, 27));
    m_playing->setGeometry(scaleRect(kEqGraphRight - 160 - 139 - 90, 5, 80, 33));
    m_playing->setFont(font);
    m_connect->setGeometry(scaleRect(kEqGraphRight - 139, 5, 180, 33));
    m_connect->setCursor(Qt::PointingHandCursor);
    // setChecked has no effect on a button that is not checkable, so the check state, and the text
    // setConnectText derives from it, can change only once the bar has been laid out.
    m_connect->setCheckable(true);
    m_connect->setFont(font);
    const char *images[] = {"Common/min0.png", "Common/max0.png", "Common/close0.png"};
    for (int i = 0; i < 3; ++i) {
        m_winButtons[i]->setGeometry(scaleRect(1764 + 49 * i, 0, 49, 26));
        m_winButtons[i]->setPixmap(
            resImageScaled(QString::fromLatin1(images[i]), m_winButtons[i]->size()));
    }
}
