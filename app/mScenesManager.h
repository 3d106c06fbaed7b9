// The scene manager window: which slots hold a scene, which one plays and which is selected,
// and the eight operations on the selected slot or on all of them, with progress.
#pragma once

#include "MoveableWidget.h"
#include "gcsx_param.h"

#include <QMessageBox>
#include <QTimer>
#include <functional>

class QLabel;
class QProgressBar;
class dspctrlservice;
class eqBtn;
class mLabel;
class mScenesManager_com;

class mScenesManager : public MoveableWidget
{
    Q_OBJECT
public:
    static constexpr int kOperations = 8;

    explicit mScenesManager(dspctrlservice *service);
    ~mScenesManager() override;

    mScenesManager_com *companion() const { return m_com; }
    void refreshScenes();
    bool sceneModified();
    bool readSceneSlotAndShow(int idx);
    // Backs the tune up before an operation that can lose it. True when the operation may go
    // on: the backup was made (*savedTo says where) or, when it could not be, the user chose
    // to go on without one.
    bool backUpBeforeRisk(QString *savedTo);
    // A message followed by where the backup went (when one was made).
    static QString withBackupNote(const QString &text, const QString &savedTo);

    int selectedSlot() const { return m_selected; }
    eqBtn *slotButton(int i) const { return m_slots[i]; }
    // Beside the digit's colour: a black play mark on the playing slot, a black frame on the
    // selected one (both well over 4.5:1 on the orange), and the slot's name under it.
    QLabel *playingMark(int i) const { return m_playMark[i]; }
    QWidget *selectedMark(int i) const { return m_selectMark[i]; }
    QLabel *nameLabel(int i) const { return m_names[i]; }
    // Names slot i on the connected amplifier (empty removes the name).
    void nameSlot(int i, const QString &name);
    eqBtn *operationButton(int i) const { return m_ops[i]; }
    QLabel *positionLabel() const { return m_position; }
    QLabel *statusLabel() const { return m_status; }
    QProgressBar *progressBar() const { return m_progress; }

    // Asks for a file name (save or open, title, filter); empty: the user cancelled. Tests
    // replace the file dialog with this.
    std::function<QString(bool save, const QString &title, const QString &filter)> askFileName;

signals:
    void sceneChanged(gcsx_scene *scene);
    void paramChanged(gcsx_param *param);

public slots:
    void slot_onclose(int idx, const QString &title);
    void slot_numsclick(int i, const QString &text);
    void slot_opsclick(int index, const QString &text);
    void slot_Event10Ms();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setButtonsEnabled(bool on);
    void showNames();
    void askSlotName(int i);
    void saveOne(int idx);
    void loadOne(int idx);
    void saveAll();
    void loadAll();
    void showStatus(const char *actionKey, int slot);
    void reportWriteFailure(int slot);
    void reportFailure(const char *key, int slot);
    void refuseFile(const QString &name, const QString &problem);
    bool m_busy = false;
    int message(QMessageBox::Icon icon, const QString &title, const QString &text, bool withCancel,
                const QString &detail = QString());

    QString m_stored;
    QString m_selectedStyle;
    QString m_selectedCurrentStyle;
    QString m_current;
    QString m_empty;
    QLabel *m_titleStrip;
    mLabel *m_title;
    mLabel *m_close;
    QWidget *m_frame;
    QLabel *m_position;
    QLabel *m_status;
    QProgressBar *m_progress;
    eqBtn *m_slots[kSceneSlots];
    QLabel *m_playMark[kSceneSlots];
    QWidget *m_selectMark[kSceneSlots];
    QLabel *m_names[kSceneSlots];
    eqBtn *m_ops[kOperations];
    int m_selected = 0;
    mScenesManager_com *m_com;
    dspctrlservice *m_service;
    QTimer m_poll;
};
