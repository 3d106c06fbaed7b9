// The bar's connection: trying the amplifier, keeping it alive, what the bar shows while it
// comes and goes, and the remote's time.
#include "EventWait.h"
#include "FirmwareUpgrade.h"
#include "LanguageManager.h"
#include "Logging.h"
#include "ParamStore.h"
#include "StatusLine.h"
#include "TransferBar.h"
#include "dspctrlservice.h"
#include "menuindex.h"

#include <QAction>
#include <QDebug>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

void menuindex::doRemoutMsClicked()
{
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    bool ok = false;
    const int n = action->text().chopped(1).toInt(&ok, 10);
    if (ok) {
        paramStore().param.remote_ms = n * 1000;
        m_service->SendRemoteMs();
    }
    updateRemoteChecks();
}

void menuindex::updateRemoteChecks()
{
    const QString current = QStringLiteral("%1s").arg(paramStore().param.remote_ms / 1000);
    for (QAction *a : m_remoteTime->actions())
        a->setChecked(a->text() == current);
}

// ---- connection -------------------------------------------------------------------------

void menuindex::slot_tryConnect()
{
    if (m_service->isOpen()) {
        m_connectTimer->stop();
        return;
    }
    if (m_service->autoConnect)
        m_service->openDevice();
    // The button says "disconnected"; why, where it is not simply unplugged.
    m_connect->setToolTip(m_service->isOpen() || !m_service->usb.heldElsewhere()
                              ? QString()
                              : langText("norva.ui.inUse"));
}

void menuindex::slot_keepAlive()
{
    // An upgrade owns the device: nothing may reach its loader between firmware blocks.
    if (m_synced && !m_service->ownedExclusively())
        m_service->KeepAlive();
}

void menuindex::setSynced(bool on)
{
    m_synced = on;
    if (on)
        m_keepAliveTimer->start();
    else
        m_keepAliveTimer->stop();
}

void menuindex::slot_usbstatuschanged(bool)
{
    // Whoever closed the device, the unit behind it is no longer the one that was synced, and
    // the attempts to open one start again.
    if (!m_service->isOpen()) {
        setSynced(false);
        m_connectTimer->start();
        // Shown at once, whoever closed it: an upgrade turns reconnecting off, and a button
        // reading "connected" over a unit that has gone tells the user the wrong thing.
        m_connect->setChecked(false);
        setConnectText();
    } else {
        m_connectTimer->stop();
    }
    if (!m_service->autoConnect)
        return;
    if (m_service->isOpen()) {
        m_connect->setEnabled(false);
        waitProcessingEvents(10);
        setSynced(m_service->syncAll());
        if (m_synced) {
            m_loaderOffered = false;
            m_connect->setChecked(!m_deviceNotMatched);
            setConnectText();
            return;
        }
        // A unit that fails the sync may be sitting in its loader after an upgrade that did
        // not finish: then it can be flashed directly, and cycling open and close helps no one.
        const int loader = FirmwareUpgrade::loaderWaiting(m_service);
        if (loader >= 0) {
            qCDebug(lcUi, "the unit waits in its firmware loader (mode %d)", loader);
            m_service->setLoaderWaiting(true);
            if (!m_loaderOffered) {
                m_loaderOffered = true;
                m_service->autoConnect = false;
                emit loaderWaiting(loader);
                return;
            }
        }
        m_service->closeDevice();
        qCDebug(lcUi, "dspSync failed, close usb!");
    }
}

void menuindex::usbcon(bool s)
{
    qCDebug(lcUi, "usbcon s=%s", s ? "true" : "false");
    m_service->usbcon(s);
    if (m_service->isOpen()) {
        m_connect->setEnabled(false);
        m_connect->setText(langText("sync"));
        m_service->syncAll();
        m_connect->setEnabled(true);
        m_connect->setChecked(true);
        m_connect->setText(langText("connected"));
    } else {
        m_connect->setChecked(false);
        m_connect->setText(langText("disconnected"));
    }
}
