/*
 * Runs the server loop on its own thread and ends it through a pipe whose read end the loop polls.
 */
#include "SimThread.h"

#include <fcntl.h>
#include <unistd.h>

SimThread::SimThread(const SimConfig &config, const QString &socketPath)
    : m_amp(config), m_server(m_amp), m_path(socketPath)
{
    m_amp.log = [](const QString &) {};
}

SimThread::~SimThread()
{
    stop();
}

bool SimThread::start(QString *error)
{
    if (!m_server.listen(m_path, error))
        return false;
    if (::pipe2(m_stop, O_CLOEXEC) != 0)
        return false;
    // The socket already listens here, so a host can connect as soon as start() returns.
    m_thread = std::thread([this] { m_server.run(m_stop[0]); });
    return true;
}

void SimThread::stop()
{
    if (m_thread.joinable()) {
        const char c = 'q';
        [[maybe_unused]] const ssize_t r = ::write(m_stop[1], &c, 1);
        // Joined before the server closes, since the loop uses those descriptors.
        m_thread.join();
    }
    m_server.close();
    for (int &fd : m_stop) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}
