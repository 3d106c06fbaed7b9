/*
 * Shows the amplifier's scene slots as buttons and runs the operations on them: recall, store,
 * delete, and saving or loading scene files. A click on a slot only moves m_selected; a click on
 * an operation goes through slot_opsclick, which locks the window with m_busy, lets m_com do the
 * slot work and finally has refreshScenes redraw everything from working() and m_selected.
 * Recalled or loaded values leave through the signals paramChanged and sceneChanged. Slots count
 * from 0 in the code and from 1 on the screen.
 */
#include "mScenesManager.h"

#include "DesignScale.h"
#include "FileDialogs.h"
#include "LanguageManager.h"
#include "Logging.h"
#include "ParamStore.h"
#include "SceneFiles.h"
#include "SceneNames.h"
#include "StatusLine.h"
#include "TuneBackup.h"
#include "WhiteText.h"
#include "WholeFile.h"
#include "dspctrlservice.h"
#include "eqBtn.h"
#include "mLabel.h"
#include "mScenesManager_com.h"

#include <QCursor>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <algorithm>
#include <cstring>

namespace
{

QString okText()
{
    return langText("OK") + QStringLiteral("!!!");
}

// The language texts are built to be joined ("Save Scene File " + "OK!!!"): the whole sentence
// goes in the box's body, where it can be read, not half of it in the title.
QString doneText(const char *key)
{
    return langText(key) + okText();
}

} // namespace

// Builds the widgets once, with no geometry and mostly without final texts: resizeEvent places
// them, and refreshScenes and showNames fill them in. A button's index is what its click hands to
// slot_numsclick or slot_opsclick, so it has to match the position in m_slots or m_ops.
mScenesManager::mScenesManager(dspctrlservice *service)
    : m_stored(QStringLiteral(
          "QPushButton{border-image: url(:/res/imgs/Common/orange.png);color:white;}")),
      m_selectedStyle(QStringLiteral(
          "QPushButton{border-image: url(:/res/imgs/Common/orange.png);color:red;}")),
      m_selectedCurrentStyle(m_selectedStyle),
      m_current(QStringLiteral(
          "QPushButton{border-image: url(:/res/imgs/Common/orange.png);color:green;}")),
      m_empty(QStringLiteral(
          "QPushButton{border-image: url(:/res/imgs/Common/gray.png);color:black;}")),
      m_titleStrip(new QLabel(this)), m_title(new mLabel(this)), m_close(new mLabel(this)),
      m_frame(new QWidget(this)), m_position(new QLabel(this)), m_status(new QLabel(this)),
      m_progress(new QProgressBar(this)), m_com(new mScenesManager_com(service)), m_service(service)
{
    // Held in a replaceable function, so the file operations can run without a real dialog. An
    // empty answer means that no file was chosen, and the callers then stop.
    askFileName = [this](bool save, const QString &title, const QString &filter) {
        const QString kind = QStringLiteral("scenes");
        return save ? filedialogs::saveFile(this, kind, title, QString(), filter)
                    : filedialogs::openFile(this, kind, title, filter);
    };
    setUpTitleStrip(m_titleStrip, m_close);
    // The frame fills nearly the whole window, so it goes to the bottom of the stack; otherwise it
    // could lie over widgets created before it.
    m_frame->lower();
    for (QLabel *l : {static_cast<QLabel *>(m_title), m_position, m_status})
        setWhiteText(l);
    m_status->hide();
    // The read-back after a write is part of the progress the user watches.
    m_com->onVerify = [this](int n) { showStatus("norva.verifying", n); };
    m_progress->setRange(0, 100);
    m_progress->setTextVisible(false);
    for (int i = 0; i < kSceneSlots; ++i) {
        m_slots[i] = new eqBtn(this);
        m_slots[i]->setIndex(i);
        m_slots[i]->setText(QString::number(i + 1));
        // Checked stands for "holds a scene", not for "selected": refreshScenes sets it from the
        // scene mask, and the selection has its own mark.
        m_slots[i]->setCheckable(true);
        m_slots[i]->setCursor(Qt::PointingHandCursor);
        m_slots[i]->setStyleSheet(m_stored);
        connect(m_slots[i], &eqBtn::onclicked, this, &mScenesManager::slot_numsclick);
        m_playMark[i] = new QLabel(QStringLiteral("\u25B6"), m_slots[i]);
        m_playMark[i]->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
        // Both marks lie on top of the button, so they let the pointer through to the slot beneath
        // them.
        m_playMark[i]->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_playMark[i]->hide();
        m_selectMark[i] = new QFrame(m_slots[i]);
        m_selectMark[i]->setObjectName(QStringLiteral("selectedSlotMark"));
        // The selector with the object name keeps the border on this one frame.
        m_selectMark[i]->setStyleSheet(
            QStringLiteral("QFrame#selectedSlotMark { border: 3px solid black; background: "
                           "transparent; }"));
        m_selectMark[i]->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_selectMark[i]->hide();
        m_names[i] = new QLabel(this);
        m_names[i]->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        setWhiteText(m_names[i]);
        m_slots[i]->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(m_slots[i], &QWidget::customContextMenuRequested, this, [this, i] {
            QMenu menu(this);
            // Names are kept under the key of the connected unit, so without a connection the
            // entry is shown but disabled.
            menu.addAction(langText("norva.nameSlot").arg(i + 1), this,
                           [this, i] { askSlotName(i); })
                ->setEnabled(m_service->usbStatus());
            menu.exec(QCursor::pos());
        });
    }
    // These texts stand only until the first refreshScenes. The order is the rule that matters: it
    // has to agree with the cases in slot_opsclick and with the keys in refreshScenes.
    const char *const before[kOperations] = {"Preset [x]", "Read [x]",    "Write To [x]",
                                             "Delete [x]", "To File [x]", "File [x]",
                                             "Save All",   "Load All"};
    for (int i = 0; i < kOperations; ++i) {
        m_ops[i] = new eqBtn(this);
        m_ops[i]->setIndex(i);
        m_ops[i]->setText(QLatin1String(before[i]));
        m_ops[i]->setCursor(Qt::PointingHandCursor);
        connect(m_ops[i], &eqBtn::onclicked, this, &mScenesManager::slot_opsclick);
    }
    connect(m_close, &mLabel::onclicked, this, &mScenesManager::slot_onclose);
    // The progress bar follows the service every 33 ms while an operation runs.
    m_poll.setInterval(33);
    connect(&m_poll, &QTimer::timeout, this, &mScenesManager::slot_Event10Ms);
}

// m_com is deleted here by hand; m_service was handed in and is left alone.
mScenesManager::~mScenesManager()
{
    delete m_com;
}

// ampform::confirmExit uses this answer to decide whether to ask about an unsaved scene.
bool mScenesManager::sceneModified()
{
    return m_com->sceneModified();
}

// On a failed read nothing is emitted and the shown values stay as they were. The cast works
// because the scene is the leading part of the parameter record: ampform::slot_sceneChanged copies
// just kSceneBytes from this address.
bool mScenesManager::readSceneSlotAndShow(int idx)
{
    if (!m_com->readAndShow(idx))
        return false;
    emit sceneChanged(reinterpret_cast<gcsx_scene *>(m_com->record()));
    return true;
}

void mScenesManager::slot_onclose(int, const QString &)
{
    close();
    qCDebug(lcService, "onclose");
}

// Selecting touches neither the amplifier nor the working copy. While an operation runs the click
// is dropped, so the selection cannot move under it.
void mScenesManager::slot_numsclick(int i, const QString &)
{
    if (m_busy)
        return;
    m_selected = std::clamp(i, 0, kSceneSlots - 1);
    refreshScenes();
}

// Runs on each tick of m_poll, and once more from slot_opsclick after the timer has stopped, so
// the bar ends on the last value.
void mScenesManager::slot_Event10Ms()
{
    // QProgressBar ignores a value outside its range: without the clamp a reading of 101 would
    // leave the bar standing at its old value.
    const int percent = std::clamp(m_service->progressPercent(), 0, 100);
    if (m_progress->value() != percent)
        m_progress->setValue(percent);
}

// With true this enables operations that may not fit the selected slot, so refreshScenes has to
// follow and narrow them down. It is also the only place here that enables the slot buttons again.
void mScenesManager::setButtonsEnabled(bool on)
{
    for (eqBtn *b : m_slots)
        b->setEnabled(on);
    for (eqBtn *b : m_ops)
        b->setEnabled(on);
}

// True means the caller may go on: either the backup was made, or it failed and the user chose to
// continue without one. The two differ in savedTo, which stays empty in the second case.
bool mScenesManager::backUpBeforeRisk(QString *savedTo)
{
    savedTo->clear();
    TuneBackup backup(m_service, m_com);
    QString error;
    if (backup.make(&error)) {
        *savedTo = backup.folder();
        StatusLine::say(langText("norva.ui.savedBackupTo"), backup.folder());
        return true;
    }
    qCDebug(lcService, "backup failed: %s", qPrintable(error));
    QMessageBox box(QMessageBox::Warning, langText("Warning"),
                    langText("norva.backupFailed") + QStringLiteral("\n\n") + error,
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setObjectName(QStringLiteral("backupFailed"));
    // No is the default, so pressing Enter without reading does not give up the backup.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

// An empty savedTo means no backup was made, and the text comes back unchanged.
QString mScenesManager::withBackupNote(const QString &text, const QString &savedTo)
{
    if (savedTo.isEmpty())
        return text;
    return text + QStringLiteral("\n\n") + langText("norva.backupSaved") + QLatin1Char('\n') +
           savedTo;
}

// A write that failed, or whose read-back differs from what was sent, names its slot.
void mScenesManager::reportWriteFailure(int slot)
{
    // lastMismatch() naming this very slot means the data was written but read back differently;
    // otherwise the write itself is reported as failed.
    reportFailure(m_com->lastMismatch() == slot ? "norva.verifyFailed" : "norva.slotWriteFailed",
                  slot);
}

// Every slot operation that fails says so: a click that seems to do nothing leaves the user
// believing the amplifier holds what the screen shows.
void mScenesManager::reportFailure(const char *key, int slot)
{
    message(QMessageBox::Warning, langText("Warning"), langText(key).arg(slot + 1), false);
}

// Blocks until the box is closed and returns the button pressed. Callers that offer Cancel compare
// the result with Ok, so closing the box by other means counts as a refusal. Ok is the default
// button in both forms.
int mScenesManager::message(QMessageBox::Icon icon, const QString &title, const QString &text,
                            bool withCancel, const QString &detail)
{
    QMessageBox box(icon, title, text,
                    withCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok, this);
    box.setInformativeText(detail);
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec();
}

void mScenesManager::slot_opsclick(int index, const QString &)
{
    // The slot is fixed here for the whole operation, whatever happens to m_selected during its
    // waits.
    const int sel = m_selected;
    // Slot operations need a selected slot; their buttons are disabled without one.
    if (m_busy || (index <= 5 && (sel < 0 || sel >= kSceneSlots)))
        return;
    // Busy until the operation ends, whatever runs inside its waits (a reconnect's sync
    // refreshes this window too).
    m_busy = true;
    m_poll.start();
    setButtonsEnabled(false);
    // Leave the cases with break, not return: the lines after the switch release m_busy, stop the
    // timer and unlock the buttons. The file operations can return early because they are methods
    // of their own.
    switch (index) {
    case 0:
    case 1:
        // Both buttons do the same: the slot becomes the current one and its values are recalled.
        // paramChanged hands on the full record, not just the scene part that sceneChanged stands
        // for.
        if (m_com->makeCurrentAndRecall(sel))
            emit paramChanged(m_com->record());
        else
            reportFailure("norva.recallFailed", sel);
        break;
    case 2:
        if (!m_com->storeWorkingInSlot(sel))
            reportWriteFailure(sel);
        // The read-back after the write put up the status line through onVerify.
        m_status->hide();
        break;
    case 3:
        if (message(QMessageBox::Question, langText("scene.Caution"), langText("scene.deleteinfo"),
                    true) == QMessageBox::Ok) {
            qCDebug(lcService, "Comfirm To Delete!!!");
            if (m_com->deleteStoredSlot(sel)) {
                message(QMessageBox::Information, langText("scene.Caution"),
                        langText("scene.deleteFinished"), false);
                // The slot is now empty, so nothing stays selected, and refreshScenes disables the
                // slot operations until another slot is clicked.
                m_selected = -1;
            } else {
                reportFailure("norva.deleteFailed", sel);
            }
        }
        break;
    case 4:
        saveOne(sel);
        break;
    case 5:
        loadOne(sel);
        break;
    case 6:
        saveAll();
        break;
    case 7:
        loadAll();
        break;
    default:
        break;
    }
    // m_busy has to be cleared before refreshScenes, which would otherwise lock the buttons again.
    // setButtonsEnabled(true) comes before it too, so that the refresh has the last word on which
    // operations fit the selection.
    m_busy = false;
    m_poll.stop();
    slot_Event10Ms();
    setButtonsEnabled(true);
    refreshScenes();
}

// ---- files ------------------------------------------------------------------------------------

void mScenesManager::saveOne(int idx)
{
    // With a connection the file gets what slot idx holds on the amplifier, not the edits on the
    // screen. The slot is read before the file name is asked for, so an unreadable slot is
    // reported without a pointless dialog.
    const bool connected = m_service->usbStatus();
    QByteArray image;
    if (connected) {
        qCDebug(lcService, "dspctrl is connected");
        image = m_com->slotImage(idx);
        if (image.isEmpty()) {
            reportFailure("norva.slotUnreadable", idx);
            return;
        }
    } else {
        // Without a connection no slot can be read: the working copy is saved instead, and idx
        // plays no part.
        image = ampImage(&working());
    }
    const QString name =
        askFileName(true, langText("scene.saveSceneToFile"), QStringLiteral("*.amp"));
    if (name.isEmpty())
        return;
    // Written whole or not at all: a failed write never leaves half a scene behind.
    if (!writeWholeFile(name, image)) {
        message(QMessageBox::Warning, langText("Warning"), langText("writeError"), false);
        return;
    }
    StatusLine::say(langText("norva.ui.sceneWritten"), name);
    message(QMessageBox::Information, langText("Tips"), doneText("scene.saveSceneToFileNote"),
            false);
}

// The file is read and checked in full, and the user asked, before the working copy changes; a
// refused file or a Cancel leaves everything as it was.
void mScenesManager::loadOne(int idx)
{
    const QString name =
        askFileName(false, langText("scene.loadSceneFromFile"), QStringLiteral("*.amp"));
    if (name.isEmpty())
        return;
    QByteArray image;
    gcsx_scene scene;
    QString problem;
    // The second check runs only if the first succeeded, so problem holds the reason of the one
    // that failed.
    if (!readRegularFile(name, kParamBytes, &image, &problem) ||
        !readAmpFile(image, &scene, &problem)) {
        refuseFile(name, problem);
        return;
    }
    if (message(QMessageBox::Information, langText("Tips"), doneText("scene.loadSceneFromFileNote"),
                true) != QMessageBox::Ok)
        return;
    // Only the scene part is replaced; what the record holds beyond kSceneBytes stays.
    std::memcpy(&working(), &scene, kSceneBytes);
    // The slot is written first and recalled only if that worked. Without a connection the scene
    // goes into the working copy alone.
    if (m_service->usbStatus()) {
        if (!m_com->storeWorkingInSlot(idx))
            reportWriteFailure(idx);
        else if (!m_com->makeCurrentAndRecall(idx))
            reportFailure("norva.recallFailed", idx);
    }
    // Sent even after a failed write, because the working copy already holds the new scene. The
    // receiver gets the address of the working copy itself and skips its own copying.
    emit sceneChanged(reinterpret_cast<gcsx_scene *>(&working()));
}

// "Inactive file" as the amplifier tool says it, then what is wrong and where.
void mScenesManager::refuseFile(const QString &name, const QString &problem)
{
    message(QMessageBox::Warning, langText("Warning"),
            langText("Inactive file") + QStringLiteral("\n\n") +
                langText("norva.fileRefused").arg(QFileInfo(name).fileName(), problem),
            false);
}

void mScenesManager::showStatus(const char *actionKey, int slot)
{
    // arg() applies to the literal alone, so a percent sign in the translated texts is left
    // untouched. Slot 0 ends in "[1] ... ".
    m_status->setText(langText("scene.wait") + langText(actionKey) +
                      QStringLiteral("[%1] ... ").arg(slot + 1));
    m_status->show();
}

void mScenesManager::saveAll()
{
    // The slots are read before a file name is asked for, so no name is chosen for a file that
    // cannot be complete.
    std::vector<int> failed;
    const QByteArray image =
        m_com->saveAllImage([this](int n) { showStatus("scene.read", n); }, &failed);
    m_status->hide();
    // A file with default scenes in place of the unreadable ones would overwrite the real
    // scenes when loaded: none is written, and the slot is named.
    if (!failed.empty()) {
        message(QMessageBox::Warning, langText("Warning"),
                langText("norva.slotUnreadable").arg(failed.front() + 1), false);
        return;
    }
    const QString name = askFileName(true, langText("scene.writeAll"), QStringLiteral("*.amx"));
    if (name.isEmpty())
        return;
    if (!writeWholeFile(name, image)) {
        message(QMessageBox::Warning, langText("Warning"), langText("writeError"), false);
        return;
    }
    StatusLine::say(langText("norva.ui.scenesWritten"), name);
    message(QMessageBox::Information, langText("Tips"),
            doneText("scene.saveAllSceneToFileFinishedNote"), false);
}

// The order protects the stored scenes: the file is checked, the user confirms, a backup is made,
// and only then is the first slot written. Each way out hides the status line shown at the start.
void mScenesManager::loadAll()
{
    m_status->show();
    const QString name = askFileName(false, langText("scene.saveScene"), QStringLiteral("*.amx"));
    AmxFile file;
    if (name.isEmpty()) {
        m_status->hide();
        return;
    }
    QByteArray image;
    QString problem;
    if (!readRegularFile(name, kAmxBytes, &image, &problem) ||
        !readAmxFile(image, &file, &problem)) {
        refuseFile(name, problem);
        m_status->hide();
        return;
    }
    if (message(QMessageBox::Information, langText("Tips"), doneText("scene.readAll"), true,
                langText("norva.loadAllReplaces")) != QMessageBox::Ok) {
        m_status->hide();
        return;
    }
    QString savedTo;
    // False comes only when the backup failed and the user did not want to go on without it.
    if (!backUpBeforeRisk(&savedTo)) {
        m_status->hide();
        return;
    }
    std::vector<int> failed;
    m_com->loadAll(
        file, [this](int n) { showStatus("scene.write", n); }, &failed);
    m_status->hide();
    if (!failed.empty()) {
        reportWriteFailure(failed.front());
        return;
    }
    if (!savedTo.isEmpty())
        message(QMessageBox::Information, langText("Tips"),
                withBackupNote(langText("scene.LoadAllSceneFromFileFinishedNote"), savedTo), false);
}

// ---- showing ----------------------------------------------------------------------------------

void mScenesManager::refreshScenes()
{
    const gcsx_param &p = working();
    qCDebug(lcService) << "index:" << p.scene_index;
    const int s = m_selected;
    const QString n = QStringLiteral("[%1]").arg(s + 1);
    m_title->setText(langText("scene.title"));
    m_position->setText(langText("scene.Preset  POS") + n);
    const char *const keys[6] = {"scene.Preset", "scene.Read",      "scene.Write",
                                 "scene.Delete", "scene.Save File", "scene.Load File"};
    for (int i = 0; i < 6; ++i)
        m_ops[i]->setText(langText(keys[i]) + n);
    m_ops[6]->setText(langText("scene.Save All"));
    m_ops[7]->setText(langText("scene.Load All"));

    // One bit per slot: a mask of 5 has bits 0 and 2 set, so the slots shown as 1 and 3 hold
    // scenes. The range check comes first because shifting by a negative count, as with no
    // selection (-1), or by 32 is undefined.
    auto stored = [&p](int slot) {
        return slot >= 0 && slot < 32 && (p.scene_mask & (1u << slot)) != 0;
    };
    if (s < 0) {
        for (int i = 0; i <= 5; ++i)
            m_ops[i]->setEnabled(false);
    } else if (stored(s)) {
        for (int i : {0, 1, 2, 4, 5})
            m_ops[i]->setEnabled(true);
        // The slot in use cannot be deleted; another one has to be made current first.
        m_ops[3]->setEnabled(s != p.scene_index);
    } else {
        // An empty slot has nothing to recall, delete or save, but a scene file can still be
        // loaded into it.
        for (int i : {0, 1, 3, 4})
            m_ops[i]->setEnabled(false);
        m_ops[5]->setEnabled(true);
    }
    m_ops[6]->setEnabled(true);
    m_ops[7]->setEnabled(true);
    // The look is chosen from the enabled state, so this has to come after the buttons have been
    // enabled or disabled above.
    for (eqBtn *b : m_ops)
        b->setStyleSheet(b->isEnabled() ? m_stored : m_empty);

    for (int i = 0; i < kSceneSlots; ++i) {
        QString style;
        if (i != s)
            style = i == p.scene_index ? m_current : m_stored;
        else
            style = i == p.scene_index ? m_selectedCurrentStyle : m_selectedStyle;
        // Empty wins over the selected and current looks, so on an empty slot only the frame of
        // m_selectMark shows the selection.
        if (!stored(i))
            style = m_empty;
        m_slots[i]->setStyleSheet(style);
        m_slots[i]->setChecked(stored(i));
        m_playMark[i]->setVisible(stored(i) && i == p.scene_index);
        m_selectMark[i]->setVisible(i == s);
    }
    // Comes after the loop because showNames reads the play and selection marks just set.
    showNames();
    // A refresh can arrive in the middle of an operation. The lines above have then enabled some
    // buttons, so they are locked again here.
    if (m_busy) {
        setButtonsEnabled(false);
        return; // the operation's status line stays
    }
    m_status->hide();
}

// Each showing starts at the design size of 945 by 480, scaled to the screen; the layout itself
// follows in resizeEvent.
void mScenesManager::showEvent(QShowEvent *event)
{
    resize(scaleRect(0, 0, 945, 480).size());
    MoveableWidget::showEvent(event);
}

void mScenesManager::resizeEvent(QResizeEvent *event)
{
    MoveableWidget::resizeEvent(event);
    // The window size is turned back into design units, so the positions below can be written in
    // one scale and converted by scaleRect.
    const double w = toDesignX(width()), h = toDesignY(height());
    placeTitleStrip(m_titleStrip, m_title, QRectF(9, 2, 250, 29), m_close, 2);
    m_frame->setGeometry(scaleRect(3, 30, w - 6, h - 33));
    QFont f = scaledFont(15);
    m_position->setFont(f);
    m_position->setGeometry(scaleRect(60, 69, 300, 33));
    // The buttons exist for kSceneSlots, but only the first count of them are shown.
    const int count = mScenesManager_com::slotCount();
    const bool six = count <= 6;
    for (int i = 0; i < kSceneSlots; ++i) {
        m_slots[i]->setVisible(i < count);
        m_slots[i]->setFont(f);
        // Up to six slots are 100 wide at steps of 145: the sixth starts at 60 + 5 * 145 = 785 and
        // ends at 885, 60 short of the 945 width. With more slots they shrink to 73 at steps of
        // 82.
        m_slots[i]->setGeometry(scaleRect(60 + i * (six ? 145 : 82), 110, six ? 100 : 73, 40));
        const QSize b = m_slots[i]->size();
        m_selectMark[i]->setGeometry(0, 0, b.width(), b.height());
        m_playMark[i]->setFont(scaledFont(14));
        m_playMark[i]->setGeometry(int(scaleX(5)), 0, int(scaleX(18)), b.height());
        m_names[i]->setFont(scaledFont(13));
        m_names[i]->setVisible(i < count);
        m_names[i]->setGeometry(m_slots[i]->x() - int(scaleX(4)),
                                m_slots[i]->geometry().bottom() + 2, b.width() + int(scaleX(8)),
                                int(scaleY(22)));
    }
    // Names are shortened to the width of their labels, which has just changed.
    showNames();
    m_status->setFont(f);
    m_status->setGeometry(scaleRect(60, 178, w - 120, 33));
    for (int i = 0; i < kOperations; ++i) {
        m_ops[i]->setFont(f);
        // Six buttons to a row: index 5 lands at x 755 in the first row, index 6 at x 60 in the
        // second, 52 lower.
        m_ops[i]->setGeometry(scaleRect(60 + 139 * (i % 6), 215 + 52 * (i / 6), 130, 46));
    }
    m_progress->setGeometry(scaleRect(60, h - 59, w - 120, 30));
}

void mScenesManager::showNames()
{
    const bool connected = m_service->usbStatus();
    // Names belong to a unit and a slot together, so another amplifier shows its own. Without a
    // connection the lookup uses an empty key.
    const QString unit = connected ? m_service->unitKey() : QString();
    for (int i = 0; i < kSceneSlots; ++i) {
        const QString name = scenenames::name(unit, i);
        QLabel *l = m_names[i];
        const QString shown = l->fontMetrics().elidedText(name, Qt::ElideRight, l->width());
        l->setText(shown);
        l->setToolTip(name);
        QStringList said{langText("norva.ui.slot").arg(i + 1)};
        if (!name.isEmpty())
            said << name;
        // isVisibleTo asks whether the mark would show along with its slot. isVisible would be
        // false while the window is hidden, and the spoken text would lose the state.
        if (m_playMark[i]->isVisibleTo(m_slots[i]))
            said << langText("norva.ui.slotPlaying");
        if (m_selectMark[i]->isVisibleTo(m_slots[i]))
            said << langText("norva.ui.slotSelected");
        // The marks are only drawn, so a screen reader gets number, name and state as one text.
        m_slots[i]->setAccessibleName(said.join(QStringLiteral(", ")));
        // The slot takes the pointer, not its label: a name cut short is told whole there.
        QStringList tip;
        if (shown != name)
            tip << name;
        if (connected)
            tip << langText("norva.ui.rightClickToNameThisSlot");
        m_slots[i]->setToolTip(tip.join(QLatin1Char('\n')));
    }
}

// Does nothing for an index out of range or without a connected unit, since there is then no key
// to keep the name under.
void mScenesManager::nameSlot(int i, const QString &name)
{
    if (i < 0 || i >= kSceneSlots || !m_service->usbStatus())
        return;
    scenenames::setName(m_service->unitKey(), i, name);
    showNames();
}

void mScenesManager::askSlotName(int i)
{
    bool ok = false;
    const QString name =
        QInputDialog::getText(this, langText("norva.ui.nameSlot1").arg(i + 1),
                              langText("norva.ui.aNameForSlot1OnThis").arg(i + 1),
                              QLineEdit::Normal, scenenames::name(m_service->unitKey(), i), &ok);
    // Cancel keeps the old name. nameSlot checks the connection again, as the unit may have gone
    // while the dialog was open.
    if (ok)
        nameSlot(i, name);
}
