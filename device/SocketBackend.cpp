/*
 * Reaches virtual amplifiers over Unix-domain sockets and presents each as a HID device. open
 * tries the paths in order, reads the hello of each and keeps the first connection whose ids
 * match, closing the others. The accepted descriptor then belongs to a SocketDevice, which closes
 * it when destroyed. A stream socket keeps no message boundaries, so the device sends reports in a
 * loop and reassembles those it receives.
 */
#include "SocketBackend.h"

#include <QFileInfo>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{

using Clock = std::chrono::steady_clock;

int msLeft(Clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Never negative, because poll would take that as waiting without end.
    return left < 0 ? 0 : int(left);
}

// Waits for the fd to become readable; 1 readable, 0 time out, -1 error.
int waitReadable(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    for (;;) {
        const int r = ::poll(&p, 1, timeoutMs);
        if (r < 0 && errno == EINTR)
            continue;
        // A hang-up or socket error also counts as readable; the recv that follows is what reports
        // it.
        return r < 0 ? -1 : (r == 0 ? 0 : 1);
    }
}

// Reads exactly n bytes unless the time runs out or the peer goes; returns what was read,
// or -1 when the connection ended before anything arrived.
int readUpTo(int fd, uint8_t *buf, int n, Clock::time_point deadline)
{
    int got = 0;
    while (got < n) {
        const int w = waitReadable(fd, msLeft(deadline));
        if (w <= 0)
            break;
        const ssize_t r = ::recv(fd, buf + got, size_t(n - got), 0);
        if (r < 0 && errno == EINTR)
            continue;
        // Bytes already read are returned first; the lost connection then shows on the next read.
        if (r <= 0)
            return got > 0 ? got : -1;
        got += int(r);
    }
    return got;
}

class SocketDevice : public HidDevice
{
public:
    SocketDevice(int fd, QString name) : m_fd(fd), m_name(std::move(name)) {}
    ~SocketDevice() override { ::close(m_fd); }

    int write(const uint8_t *data, size_t len) override
    {
        size_t sent = 0;
        while (sent < len) {
            // send may accept only part of the report, so the loop goes on from there.
            // MSG_NOSIGNAL turns a closed peer into an error return, where the default SIGPIPE
            // would end the process.
            const ssize_t r = ::send(m_fd, data + sent, len - sent, MSG_NOSIGNAL);
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                return -1;
            sent += size_t(r);
        }
        return int(len);
    }

    int read(uint8_t *data, size_t len, int timeoutMs) override
    {
        const int w = waitReadable(m_fd, timeoutMs < 0 ? 0 : timeoutMs);
        if (w < 0)
            return -1;
        if (w == 0)
            return 0;
        // Taking at most one report's 64 bytes leaves a following report in the socket for the
        // next read.
        uint8_t msg[64];
        ssize_t r;
        do {
            r = ::recv(m_fd, msg, sizeof msg, 0);
        } while (r < 0 && errno == EINTR);
        if (r <= 0)
            return -1; // the device closed the connection: unplugged or rebooting
        int got = int(r);
        // The first piece has already arrived, so the rest gets just 5 ms, beyond the caller's own
        // time-out: 40 bytes followed in time by 24 make one full report. If the peer closes
        // instead, the 40 are still delivered.
        if (got < int(sizeof msg)) {
            // A report written in pieces is completed; a short report stays short.
            const int more = readUpTo(m_fd, msg + got, int(sizeof msg) - got,
                                      Clock::now() + std::chrono::milliseconds(5));
            if (more > 0)
                got += more;
        }
        // Never more than the report, however the pieces added up.
        const size_t n = std::min({len, size_t(got), sizeof msg});
        std::memcpy(data, msg, n);
        return int(n);
    }

    // Nothing to switch: read waits in poll with its own time-out and calls recv only once data or
    // a hang-up is there.
    int setNonblocking(bool) override { return 0; }
    QString manufacturer() override { return QStringLiteral("NORVA virtual amplifier"); }
    QString product() override { return QFileInfo(m_name).fileName(); }
    QString serialNumber() override { return m_name; }
    QString indexedString(int) override { return QString(); }

private:
    int m_fd;
    QString m_name;
};

int connectTo(const QString &path)
{
    const QByteArray p = QFile::encodeName(path);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // An equal length is refused too, since the path needs room for its closing null byte.
    if (p.size() >= int(sizeof addr.sun_path))
        return -1;
    std::memcpy(addr.sun_path, p.constData(), size_t(p.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

SocketBackend::SocketBackend(QStringList paths) : m_paths(std::move(paths)) {}

std::unique_ptr<HidDevice> SocketBackend::open(uint16_t vendorId, uint16_t productId)
{
    m_heldElsewhere = false;
    for (const QString &path : m_paths) {
        const int fd = connectTo(path);
        if (fd < 0)
            continue;
        // Zeroed so that the ids below can be computed even from a short hello; the length check
        // then rejects it.
        uint8_t hello[kHelloBytes] = {};
        // The time-out applies to each path, so a peer that accepts but stays silent delays the
        // search by half a second.
        const int n = readUpTo(fd, hello, kHelloBytes,
                               Clock::now() + std::chrono::milliseconds(kHelloTimeoutMs));
        // "NVBY" is the answer of an amplifier in use elsewhere. It sets the flag whatever ids
        // were asked for, and the search goes on to the next path.
        if (n == kHelloBytes && std::memcmp(hello, "NVBY", 4) == 0)
            m_heldElsewhere = true;
        // The low byte comes first: 0x34 followed by 0x12 gives 0x1234.
        const uint16_t vid = uint16_t(hello[4] | (hello[5] << 8));
        const uint16_t pid = uint16_t(hello[6] | (hello[7] << 8));
        if (n == kHelloBytes && std::memcmp(hello, "NVSM", 4) == 0 && vid == vendorId &&
            pid == productId)
            return std::make_unique<SocketDevice>(fd, path);
        ::close(fd);
    }
    return nullptr;
}
