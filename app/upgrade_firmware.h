// The firmware upgrade window: choose a .bin file that fits the connected model, then replace
// the firmware of the amplifier (mode 0) or of its wired remote unit (mode 1), with progress.
#pragma once

#include "MoveableWidget.h"

#include <functional>

class FirmwareUpgrade;
class QLabel;
class QLineEdit;
class QProgressBar;
class dspctrlservice;
class eqBtn;
class mLabel;

class upgrade_firmware : public MoveableWidget
{
    Q_OBJECT
public:
    explicit upgrade_firmware(dspctrlservice *service);

    void setMode(int mode);
    // The unit waits in its loader (mode 0 the amplifier's, 1 the remote unit's): the window
    // says so and the next upgrade goes straight to the blocks, without a reset or a sync.
    void offerRecovery(int mode);
    bool recovering() const { return m_recover; }
    int mode() const { return m_mode; }
    void retranslate();

    QLineEdit *pathField() const { return m_path; }
    eqBtn *browseButton() const { return m_browse; }
    eqBtn *upgradeButton() const { return m_upgrade; }
    QProgressBar *progressBar() const { return m_progress; }
    QLabel *statusLabel() const { return m_status; }
    // True while the upgrade sequence runs: the window cannot be closed then.
    bool isRunning() const { return m_running; }

    // The open-file dialog (caption, folder, filter); tests replace it.
    std::function<QString(const QString &caption, const QString &dir, const QString &filter)>
        askFileName;
    // Whether the main window is in debug mode, where an unrecognised file may still be used.
    std::function<bool()> debugMode;
    // Backs the tune up before an upgrade (see mScenesManager::backUpBeforeRisk); none when
    // unset.
    std::function<bool(QString *savedTo)> backUp;
    // Called once new firmware was taken (an upgrade or a recovery that finished).
    std::function<void()> upgraded;

public slots:
    void slot_onBroswer(int idx, const QString &text);
    void slot_onUpgrae(int idx, const QString &text);
    void slot_progressChanged(int v);
    void slot_updateProgress(int nProgress);
    void slot_onclose(int idx, const QString &title);
    void Event10Ms() {}

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // True when the sequence reached the unit (it then owns the connection until it ends).
    bool upgrade();
    QString settingsKey() const;
    void tip(const QString &text);

    QLabel *m_titleStrip;
    mLabel *m_title;
    mLabel *m_close;
    QWidget *m_frame;
    QLabel *m_pathCaption;
    QLineEdit *m_path;
    eqBtn *m_browse;
    eqBtn *m_upgrade;
    QProgressBar *m_progress;
    QLabel *m_status;
    int m_mode = 0;
    bool m_running = false;
    bool m_recover = false;
    dspctrlservice *m_service;
    FirmwareUpgrade *m_engine;
};
