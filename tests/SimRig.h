// Virtual amplifiers for a test, either in this process or each behind a Unix socket served
// from a thread, with the backend that reaches them.
#pragma once

#include "SimBackend.h"
#include "SimThread.h"
#include "SocketBackend.h"
#include "VirtualAmp.h"

#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <vector>

// Builds one amplifier per configuration, and index i names the same one in `amp()`, in
// `socketPath()` and in the list handed to a backend. Each `backend()` call makes a new backend
// over those same amplifiers, so a test can change or inspect an amplifier through `amp()` while a
// client talks to it. Client objects should go before `stop()`.
class SimRig
{
public:
    SimRig(bool socket, const std::vector<SimConfig> &configs) : m_socket(socket)
    {
        for (size_t i = 0; i < configs.size(); ++i) {
            if (!socket) {
                m_local.push_back(std::make_shared<VirtualAmp>(configs[i]));
                m_local.back()->log = [](const QString &) {};
                continue;
            }
            const QString path = m_dir.filePath(QStringLiteral("amp%1.sock").arg(i));
            m_threads.push_back(std::make_unique<SimThread>(configs[i], path));
            QString error;
            if (!m_threads.back()->start(&error))
                qFatal("cannot start the virtual amplifier: %s", qPrintable(error));
            m_paths << path;
        }
    }

    std::unique_ptr<HidBackend> backend() const
    {
        if (m_socket)
            return std::make_unique<SocketBackend>(m_paths);
        return std::make_unique<SimBackend>(m_local);
    }

    VirtualAmp &amp(size_t i = 0) { return m_socket ? m_threads.at(i)->amp() : *m_local.at(i); }

    QString socketPath(size_t i) const { return m_paths.at(int(i)); }
    // In socket mode `amp()` throws after this, as its list is empty; in-process amplifiers stay.
    void stop() { m_threads.clear(); }

private:
    bool m_socket;
    QTemporaryDir m_dir;
    QStringList m_paths;
    std::vector<std::shared_ptr<VirtualAmp>> m_local;
    // Declared after `m_dir`, so the threads are destroyed before the directory holding their
    // sockets.
    std::vector<std::unique_ptr<SimThread>> m_threads;
};

// Call from a test's `_data` function; the test then runs once per row.
inline void addBackendRows()
{
    QTest::addColumn<bool>("socket");
    QTest::newRow("in process") << false;
    QTest::newRow("socket") << true;
}

inline SimFault fault(SimFault::Kind kind, uint64_t first, uint64_t last = 0)
{
    // With `last` left at 0 the range is one number: (kind, 3) gives 3 to 3.
    return SimFault{kind, first, last ? last : first};
}
