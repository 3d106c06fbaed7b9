/*
 * Turns a menu or top bar command into calls on the main window, through which each window, the
 * amplifier service and the undo history are reached. run() first ends the live analyser for the
 * commands that would disturb its solo, then dispatches in a second switch. The windows open
 * application-modal over the main one. The factory reset is the one long path: question, backup,
 * reset, then the window's own state brought back in line.
 */
#include "MenuCommands.h"

#include "AboutForm.h"
#include "DesignScale.h"
#include "HistoryActions.h"
#include "LanguageManager.h"
#include "MeasureActions.h"
#include "MicMainPanel.h"
#include "ampform.h"
#include "dspctrlservice.h"
#include "mScenesManager.h"
#include "menuindex.h"
#include "outchn_delay.h"
#include "outchn_router.h"
#include "upgrade_firmware.h"

#include <QMessageBox>

// The window is also the QObject parent and deletes this object, so m_w is a plain back pointer
// that is not freed here.
MenuCommands::MenuCommands(ampform *window) : QObject(window), m_w(window) {}

void MenuCommands::run(MenuCommand command)
{
    // What changes the outputs' mutes and routing, or the whole amplifier, ends the live
    // analyser's solo first.
    switch (command) {
    case MenuCommand::Scenes:
    case MenuCommand::Router:
    case MenuCommand::Upgrade:
    case MenuCommand::RemoteUpgrade:
    case MenuCommand::FactoryReset:
        m_w->measureActions()->stopRta();
        break;
    // Delay, microphone, about and the languages leave a running analyser playing.
    default:
        break;
    }
    // There is no default here: a number cast to MenuCommand that matches no entry, such as 5,
    // passes both switches and does nothing.
    switch (command) {
    case MenuCommand::Scenes:
        // Modality is set before show(), as Qt ignores a change to it while a window is visible.
        m_w->sceneManager()->setWindowModality(Qt::ApplicationModal);
        m_w->sceneManager()->show();
        m_w->sceneManager()->refreshScenes();
        m_w->sceneManager()->placeOver(m_w);
        break;
    case MenuCommand::Router:
        m_w->routerWindow()->setWindowModality(Qt::ApplicationModal);
        m_w->routerWindow()->show();
        m_w->routerWindow()->refresh();
        m_w->routerWindow()->placeOver(m_w);
        break;
    case MenuCommand::Delay:
        m_w->delayWindow()->setWindowModality(Qt::ApplicationModal);
        m_w->delayWindow()->show();
        m_w->delayWindow()->refreshAll();
        m_w->delayWindow()->placeOver(m_w);
        break;
    case MenuCommand::Microphone:
        m_w->micWindow()->setWindowModality(Qt::ApplicationModal);
        m_w->micWindow()->resize(scaleRect(0, 0, 800, 480).size());
        m_w->micWindow()->show();
        m_w->micWindow()->placeOver(m_w);
        break;
    case MenuCommand::Upgrade:
    case MenuCommand::RemoteUpgrade:
        // Both upgrades share one window; its mode, 1 for the remote one and 0 otherwise, is set
        // before it is shown.
        m_w->upgradeWindow()->setMode(command == MenuCommand::RemoteUpgrade ? 1 : 0);
        showUpgradeWindow();
        break;
    case MenuCommand::FactoryReset:
        factoryReset();
        break;
    case MenuCommand::About:
        // The flags are passed along because setParent() with a parent alone clears the window
        // type and would embed the form in the main window. Reparenting also hides it, hence the
        // show() at the end.
        m_w->aboutWindow()->setParent(m_w, m_w->aboutWindow()->windowFlags());
        m_w->aboutWindow()->setWindowModality(Qt::ApplicationModal);
        m_w->aboutWindow()->resize(scaleRect(0, 0, 739, 396).size());
        // The offset is in the main window's coordinates, so mapToGlobal() turns it into a screen
        // position.
        m_w->aboutWindow()->move(m_w->mapToGlobal(scaleRect(490, 292, 0, 0).topLeft()));
        m_w->aboutWindow()->refreshText();
        m_w->aboutWindow()->show();
        break;
    case MenuCommand::English:
        m_w->retranslate(LanguageManager::English);
        break;
    case MenuCommand::Russian:
        m_w->retranslate(LanguageManager::Russian);
        break;
    case MenuCommand::SimplifiedChinese:
        m_w->retranslate(LanguageManager::SimplifiedChinese);
        break;
    case MenuCommand::TraditionalChinese:
        m_w->retranslate(LanguageManager::TraditionalChinese);
        break;
    }
}

void MenuCommands::showUpgradeWindow()
{
    // setParent() hides the widget even if the parent is unchanged, so show() has to come after
    // it.
    m_w->upgradeWindow()->setParent(m_w, Qt::FramelessWindowHint | Qt::Dialog);
    m_w->upgradeWindow()->setWindowModality(Qt::ApplicationModal);
    m_w->upgradeWindow()->show();
    m_w->upgradeWindow()->placeOver(m_w);
}

void MenuCommands::factoryReset()
{
    QMessageBox box(QMessageBox::Warning, langText("Warning"), langText("main.restore"),
                    QMessageBox::Ok | QMessageBox::Cancel, m_w);
    box.setObjectName(QStringLiteral("factoryReset"));
    // What the question overwrites, under the question itself.
    box.setInformativeText(langText("norva.factoryResetErases"));
    box.setDefaultButton(QMessageBox::Ok);
    // Esc or closing the box counts as Cancel, so only an explicit OK goes on.
    if (box.exec() != QMessageBox::Ok)
        return;
    QString savedTo;
    // The backup comes before the amplifier is touched, and a false result abandons the reset.
    // savedTo is kept for the closing message.
    if (!m_w->sceneManager()->backUpBeforeRisk(&savedTo))
        return;
    // On failure the shown scene, the input source and the undo history stay as they were.
    if (!m_w->service()->FactoryReset()) {
        QMessageBox failed(QMessageBox::Warning, langText("Warning"),
                           langText("norva.factoryResetFailed"), QMessageBox::Ok, m_w);
        failed.exec();
        return;
    }
    box.setWindowTitle(langText("Tips"));
    box.setText(mScenesManager::withBackupNote(langText("main.restoreOK"), savedTo));
    box.setStandardButtons(QMessageBox::Ok);
    // exec() blocks, so scene slot 0 is read back only after the message is dismissed.
    box.exec();
    m_w->sceneManager()->readSceneSlotAndShow(0);
    m_w->topBar()->setInSource(0);
    m_w->service()->RestoreFinish();
    m_w->tuneHistory()->clear(); // a factory reset replaced the whole state
}
