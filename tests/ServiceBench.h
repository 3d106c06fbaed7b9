// Test fixture: the control service on virtual amplifiers, with the working copy taking over
// whatever the service delivers, as the main window does.
#pragma once

#include "ParamStore.h"
#include "SimRig.h"
#include "dspctrlservice.h"

#include <QtTest>
#include <cstring>
#include <memory>

class ServiceBench
{
public:
    ServiceBench(bool socket, std::vector<SimConfig> configs) : m_rig(socket, configs)
    {
        initParamStore();
        service = std::make_unique<dspctrlservice>(nullptr, m_rig.backend());
        QObject::connect(service.get(), &dspctrlservice::updateSceneParams,
                         [](gcsx_param *p) { std::memcpy(&paramStore().param, p, kParamBytes); });
    }
    explicit ServiceBench(bool socket, const SimConfig &config = SimConfig())
        : ServiceBench(socket, std::vector<SimConfig>{config})
    {
    }
    ~ServiceBench()
    {
        service.reset();
        m_rig.stop();
    }

    VirtualAmp &amp(size_t i = 0) { return m_rig.amp(i); }

    bool connectAndSync()
    {
        service->usbcon(true);
        return service->isOpen() && service->syncAll();
    }

    std::unique_ptr<dspctrlservice> service;

private:
    SimRig m_rig;
};

inline SimConfig pid0102()
{
    SimConfig c;
    c.productId = 0x0102;
    return c;
}

// Every debug line goes through here while a test wants to look at the log.
class LogCapture
{
public:
    LogCapture() { s_lines.clear(), m_old = qInstallMessageHandler(handler); }
    ~LogCapture() { qInstallMessageHandler(m_old); }
    static bool contains(const QString &line) { return s_lines.contains(line); }
    static int count(const QString &line) { return s_lines.count(line); }
    static bool startsWith(const QString &prefix)
    {
        for (const QString &l : s_lines)
            if (l.startsWith(prefix))
                return true;
        return false;
    }
    static QStringList lines() { return s_lines; }

private:
    static void handler(QtMsgType, const QMessageLogContext &, const QString &msg)
    {
        s_lines << msg;
    }
    static inline QStringList s_lines;
    QtMessageHandler m_old;
};
