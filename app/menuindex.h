// The bar along the top of the main window: logo, menus, the input source and the mixed
// sub-source, the connection indicator and the window buttons. It owns the control service
// and the 10 ms timer that connects to the amplifier and keeps the link alive.
#pragma once

#include "HidBackend.h"
#include "TopBarDrag.h"

#include <QFrame>
#include <QStringList>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;
class dspctrlservice;
class TransferBar;
class eqBtn;
class mLabel;

class menuindex : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kConnectMs = 200;   // an attempt to open while disconnected
    static constexpr int kKeepAliveMs = 650; // a keep-alive while synced
    // backend: the device to talk to; nullptr uses the process's configured device.
    explicit menuindex(QWidget *parent, std::unique_ptr<HidBackend> backend = nullptr);
    ~menuindex() override;

    dspctrlservice *service() const { return m_service; }

    // Called by the main window.
    void reReadParams();
    void setInSource(int n);
    void showDebugLabel(bool on);
    void enableControls(bool e);
    void setDeviceNotMatched(bool on) { m_deviceNotMatched = on; }
    void retranslate();

    // The source mappings, by the current language's texts.
    int indexOfSourceText(const QString &text) const;
    QString sourceText(int index) const;

    QComboBox *sourceSelector() const { return m_source; }
    QComboBox *subSourceSelector() const { return m_subSource; }
    QComboBox *subGainSelector() const { return m_subGain; }
    QPushButton *connectButton() const { return m_connect; }
    QMenu *optionsMenu() const { return m_options; }
    QMenu *remoteTimeMenu() const { return m_remoteTime; }
    QLabel *debugLabel() const { return m_debug; }
    QLabel *playingLabel() const { return m_playing; }
    QLabel *statusLabel() const { return m_status; }
    QLabel *mixCaption() const { return m_mixCaption; }
    eqBtn *menuButton(int i) const { return m_menuButtons[i]; }
    bool isSynced() const { return m_synced; }
    const QTimer *connectTimer() const { return m_connectTimer; }
    const QTimer *keepAliveTimer() const { return m_keepAliveTimer; }
    int lastAnalogSubSource() const { return m_lastAnalogSub; }
    int lastDigitalSubSource() const { return m_lastDigitalSub; }

signals:
    void syswin(int status);
    void moveWin(QPoint pos);
    void indexSelected(int index, QString text);
    void inSourceChanged();
    // The unit answers only its firmware loader (mode 0 the amplifier's, 1 the remote unit's):
    // an upgrade did not finish and it waits for firmware.
    void loaderWaiting(int mode);

public slots:
    void onclicked_slot(int i, const QString &title);
    void onclicked_slot_win(int i, const QString &title);
    void usbcon(bool s);
    void slot_sourceChanged(const QString &text);
    void slot_subSourceChanged(const QString &text);
    void slot_subGainChanged(const QString &text);
    void slot_usbstatuschanged(bool s);
    void slot_updateSubInfo();
    void slot_options_menu_clicked(QAction *pAction);
    void slot_popupOptionsMenu(int i, const QString &title);
    void slot_tryConnect();
    void slot_keepAlive();
    void slot_device_info_changed();
    // Which of the A/B tunes is playing ("A", "B", or "" for neither).
    void showPlaying(const QString &slot);
    void doRemoutMsClicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateRemoteChecks();
    void fillSources();
    void setConnectText();
    // The status line takes the room between the source selectors shown and the A/B mark.
    int menuX(int i) const;
    void placeRow();
    void placeStatus();
    void fitTexts();

    QLabel *m_logo;
    QLabel *m_sourceCaption;
    mLabel *m_winButtons[3];
    QLabel *m_debug;
    QLabel *m_playing;
    QLabel *m_status;
    QStringList m_menuTitles;
    eqBtn *m_menuButtons[4];
    QComboBox *m_source;
    QLabel *m_mixCaption;
    QComboBox *m_subSource;
    QComboBox *m_subGain;
    QPushButton *m_connect;
    TopBarDrag m_drag;
    QMenu *m_options;
    QMenu *m_language;
    QMenu *m_remoteTime;
    void setSynced(bool on);
    QTimer *m_connectTimer;
    QTimer *m_keepAliveTimer;
    // A unit waiting in its loader is offered for recovery once, until it is unplugged.
    bool m_loaderOffered = false;
    bool m_synced = false;
    bool m_deviceNotMatched = false;
    int m_lastAnalogSub = 0;
    int m_lastDigitalSub = 2;
    dspctrlservice *m_service;
    TransferBar *m_transferBar;
};
