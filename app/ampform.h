// The one main window. It builds, wires and lays out the panels and shows what the working copy
// holds; its EditRouting turns the panels' edits into sends, its MenuCommands run the menu.
#pragma once

#include "DistanceDialog.h"
#include "HidBackend.h"
#include "LanguageManager.h"
#include "gcsx_param.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <functional>
#include <memory>

class AboutForm;
class InputVolume;
class MicMainPanel;
class ChannelLinker;
class ChannelCopyActions;
class QAction;

class EditRouting;
class MenuCommands;
class HistoryActions;
class MeasureActions;
class LanguageManager;
class LinkConfig;
class QLabel;
class QPushButton;
class dspctrlservice;
class eqParam;
class eqSet;
class eqwin;
class mHlpf;
class mBTL;
class mScenesManager;
class mScenesManager_com;
class mVolume;
class menuindex;
class outchn_delay;
class outchn_main;
class outchn_router;
class upgrade_firmware;

class ampform : public QMainWindow
{
    Q_OBJECT
public:
    // Closing sends what still waits for the amplifier, within these bounds.
    static constexpr int kCloseFlushMs = 2000;
    static constexpr int kCloseReplyMs = 500;
    // The process's main window, created on first use.
    static ampform *instance();
    // A window on a given device (tests); instance() uses the configured one.
    explicit ampform(std::unique_ptr<HidBackend> backend = nullptr);
    ~ampform() override;

    bool debugMode = false;

    menuindex *topBar() const { return m_topBar; }
    dspctrlservice *service() const;
    mVolume *masterVolume() const { return m_masterVolume; }
    QPushButton *muteButton() const { return m_mute; }
    mBTL *btlButton(int i) const { return m_btl[i]; }
    outchn_main *strip(int i) const { return m_strips[i]; }
    outchn_router *routerWindow() const { return m_router; }
    eqwin *eqGraph() const { return m_eqwin; }
    eqParam *bandEditors() const { return m_bandEditors; }
    eqSet *eqModeBar() const { return m_eqModeBar; }
    mHlpf *hpfEditor() const { return m_hpf; }
    mHlpf *lpfEditor() const { return m_lpf; }
    int currentChannel() const { return m_currentChannel; }
    int selectedChannel() const { return m_selectedChannel; }
    AboutForm *aboutWindow() const { return m_about; }
    ChannelLinker *linker() const { return m_linker; }
    mScenesManager_com *scenes() const;
    mScenesManager *sceneManager() const { return m_sceneWin; }
    upgrade_firmware *upgradeWindow() const { return m_upgradeWin; }
    MicMainPanel *micWindow() const { return m_mic; }
    InputVolume *inputVolume() const { return m_inputVolume; }
    HistoryActions *tuneHistory() const { return m_tune; }
    MeasureActions *measureActions() const { return m_measure; }
    ChannelCopyActions *copyActions() const { return m_copy; }
    DistanceDialog *distanceDialog() const { return m_distances; }
    outchn_delay *delayWindow() const { return m_delay; }
    int separatorY() const { return m_separatorY; }
    EditRouting *edits() const { return m_edits; }
    LinkConfig *linkConfig() const { return m_config.get(); }

    // What the editors show: a channel made current (selected on the strips and the graph),
    // shown in the editors, one band, or all editors loaded again.
    void selectChannel(int c);
    void showChannel(int c);
    void loadEditors(int c);
    void showBand(int fi, paramfilter *pf);
    // The graph and the editors follow channel c without selecting it on the strips.
    void followChannel(int c);
    // Every text in the window and its floating windows in another language.
    void retranslate(int language);

    // A logout, a kill or a closed terminal: every run gives the amplifier back, then the
    // program closes as by its own button, without questions.
    void interrupted() { shutDown(); }
    // What the program does where it would end the process (tests replace it).
    std::function<void(int)> exitProcess;
    // The parameter snapshot written on close.
    static QString snapshotPath();

public slots:
    void slot_updateParamScene(gcsx_param *xx);
    void slot_channelchanged_outchn(int chn);
    void slot_channelchanged_eqwin(int chn);
    void slot_channelchanged_router(int ci);
    void slot_syswinop(int status);
    void slot_moveWin(QPoint pos);
    void slot_indexSelected(int index, const QString &text);
    void slot_sceneChanged(gcsx_scene *scene);
    void slot_paramChanged(gcsx_param *param);
    void slot_device_info_changed();
    void slot_product_model_changed();
    void slot_getVersion(gcsx_param *);
    void slot_loaderWaiting(int mode);

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The one way out, whatever closes the window: on product id 0x0102 the question about an
    // unsaved scene, then the device closed, the snapshot written and the event loop ended.
    bool confirmExit();
    void shutDown();
    void refreshAll();
    void refreshStrip(int ci);
    // Shows a tune the history put into the working copy (undo, redo, A/B), bridges and link
    // groups included when they changed.
    void showAppliedTune(bool linksChanged);
    void openDistances();
    void showMasterSection();
    void showBridges();
    void repairVolumes();
    void showLoadedParams();
    void takeCounts();
    void relayout();
    void writeSnapshot();
    void setControlsEnabled(bool on);

    int m_separatorY = 0;
    int m_graphOutputs = -1;
    menuindex *m_topBar;
    eqwin *m_eqwin;
    eqParam *m_bandEditors;
    eqSet *m_eqModeBar;
    mHlpf *m_hpf;
    mHlpf *m_lpf;
    mBTL *m_btl[6];
    outchn_main *m_strips[kChannels];
    outchn_router *m_router;
    outchn_delay *m_delay;
    QLabel *m_masterCaption;
    mVolume *m_masterVolume;
    QPushButton *m_mute;
    AboutForm *m_about;
    int m_currentChannel = -1;
    LanguageManager *m_language;
    int m_selectedChannel = -1;
    QString m_typedKeys;
    bool m_shutDown = false;
    ChannelLinker *m_linker;
    EditRouting *m_edits;
    MenuCommands *m_menu;
    HistoryActions *m_tune = nullptr;
    MeasureActions *m_measure = nullptr;
    ChannelCopyActions *m_copy = nullptr;
    QAction *m_measureAction = nullptr;
    QAction *m_carTuneAction = nullptr;
    QAction *m_rtaAction = nullptr;
    QPointer<DistanceDialog> m_distances;
    mScenesManager *m_sceneWin;
    upgrade_firmware *m_upgradeWin;
    MicMainPanel *m_mic;
    InputVolume *m_inputVolume;
    std::unique_ptr<LinkConfig> m_config;
    QPointer<QMessageBox> m_notMatchedBox;
};
