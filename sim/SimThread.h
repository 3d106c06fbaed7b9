// A virtual amplifier served on a Unix socket from a thread of this process, so tests and
// benchmarks can talk to it through the socket backend and still look at what it holds.
// Look at amp() only while the host is not in an exchange.
#pragma once

#include "SimServer.h"
#include "VirtualAmp.h"

#include <QString>
#include <memory>
#include <thread>

class SimThread
{
public:
    explicit SimThread(const SimConfig &config, const QString &socketPath);
    ~SimThread();
    bool start(QString *error);
    void stop();
    VirtualAmp &amp() { return m_amp; }
    QString deviceName() const { return QStringLiteral("sim:") + m_path; }

private:
    VirtualAmp m_amp;
    SimServer m_server;
    QString m_path;
    std::thread m_thread;
    int m_stop[2] = {-1, -1};
};
