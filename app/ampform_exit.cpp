// Leaving the program: whatever closes the window (its own button, Alt+F4, the window
// manager, a logout) asks the same questions, sends what still waits, closes the device and
// writes the snapshot of the working copy.
#include "LanguageManager.h"
#include "LinkConfig.h"
#include "MeasureActions.h"
#include "ParamStore.h"
#include "WholeFile.h"
#include "ampform.h"
#include "dspctrlservice.h"
#include "mScenesManager.h"
#include "upgrade_firmware.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>

QString ampform::snapshotPath()
{
    return programFilePath(QStandardPaths::AppDataLocation, QStringLiteral("k7.dat"));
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
    // A measurement's solo and a tune's proposal go back while the amplifier is still there.
    if (m_measure)
        m_measure->endRuns();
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
    // Where the user put the window is where it opens next time.
    QSettings().setValue(QStringLiteral("window/geometry"), saveGeometry());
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
