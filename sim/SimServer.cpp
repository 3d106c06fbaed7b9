/*
 * A single-threaded poll loop carries bytes between Unix sockets and the amplifier. listen() must
 * succeed before run(). readClient() cuts the stream into reports, hands each to m_amp at once and
 * queues the reply in m_outbox with a due time, and flushDue() sends what has come due. The
 * connection and the amplifier's own connected flag change together: acceptOne() takes both,
 * dropClient() and a drop in flushDue() release both.
 */
#include "SimServer.h"

#include "CommPacket.h"
#include "VirtualAmp.h"
#include "gcsx_param.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{

using Clock = std::chrono::steady_clock;

// A host that sends but never reads fills the socket: its replies wait at most this long,
// then it is dropped, so one such client cannot hold the simulator (or its stop signal).
constexpr int kSendWaitMs = 500;

// Sends the whole buffer or reports failure. Partial sends advance sent and the rest is retried,
// so a caller never has to resume a message.
bool sendAll(int fd, const uint8_t *data, size_t len)
{
    // One deadline covers the whole message, not each send, so a host that drains a few bytes at a
    // time cannot stretch the wait.
    const auto deadline = Clock::now() + std::chrono::milliseconds(kSendWaitMs);
    size_t sent = 0;
    while (sent < len) {
        const ssize_t r = ::send(fd, data + sent, len - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (r > 0) {
            sent += size_t(r);
            continue;
        }
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                    .count();
            if (left <= 0)
                return false;
            // Waits for room only as long as the deadline leaves. The result of poll is not
            // needed: the next send either makes progress or comes back here to find the time used
            // up.
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, int(left));
            continue;
        }
        return false;
    }
    return true;
}

// Fills addr from path, or returns false if the path is empty or does not fit.
bool makeAddress(const QString &path, sockaddr_un *addr)
{
    const QByteArray p = QFile::encodeName(path);
    *addr = sockaddr_un{};
    addr->sun_family = AF_UNIX;
    // Equality is refused too, because the terminating zero needs a byte: with a sun_path of 108
    // bytes the longest path is 107. The terminator itself comes from the zeroed structure.
    if (p.isEmpty() || p.size() >= int(sizeof addr->sun_path))
        return false;
    std::memcpy(addr->sun_path, p.constData(), size_t(p.size()));
    return true;
}

// A socket file that nobody answers is what a killed simulator leaves behind; anything
// else at that path (a live simulator, a regular file) is not ours to remove.
bool isStaleSocket(const sockaddr_un &addr)
{
    struct stat st;
    if (::lstat(addr.sun_path, &st) != 0 || !S_ISSOCK(st.st_mode))
        return false;
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return false;
    // A successful connect proves that somebody listens there. The probe is closed at once, so a
    // live simulator sees just a short visit.
    const bool alive =
        ::connect(probe, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) == 0;
    ::close(probe);
    // The probe's own calls overwrite errno. Putting the bind error back lets listen() report
    // "address in use" when the path turns out to be taken.
    errno = EADDRINUSE;
    return !alive;
}

} // namespace

SimServer::SimServer(VirtualAmp &amp) : m_amp(amp) {}

SimServer::~SimServer()
{
    close();
}

// Opens the main socket, which is required, and then the held-state socket, which is optional.
// Only a failure of the first one makes this return false.
bool SimServer::listen(const QString &path, QString *error)
{
    sockaddr_un addr;
    if (!makeAddress(path, &addr)) {
        *error = QStringLiteral("socket path '%1' is empty or too long").arg(path);
        return false;
    }
    m_listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0) {
        *error = QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    int rc = ::bind(m_listenFd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    // The file is removed and bind tried again just when the address is in use and the probe finds
    // nobody. A second failure falls through to the error below.
    if (rc != 0 && errno == EADDRINUSE && isStaleSocket(addr)) {
        ::unlink(addr.sun_path);
        rc = ::bind(m_listenFd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    }
    if (rc != 0 || ::listen(m_listenFd, 4) != 0) {
        *error = QStringLiteral("cannot listen on '%1': %2")
                     .arg(path, QString::fromLocal8Bit(strerror(errno)));
        ::close(m_listenFd);
        // With no descriptor held, a later close() skips its unlink and leaves a file at this path
        // that belongs to another simulator alone.
        m_listenFd = -1;
        return false;
    }
    m_path = path;
    // The held state beside it; a simulator without it still serves the protocol.
    sockaddr_un held;
    // The suffix adds five bytes, so with a 108-byte sun_path a main path of 103 to 107 bytes
    // still works but gets no held socket.
    if (makeAddress(path + QStringLiteral(".held"), &held)) {
        m_heldFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int hr =
            m_heldFd >= 0 ? ::bind(m_heldFd, reinterpret_cast<sockaddr *>(&held), sizeof held) : -1;
        if (hr != 0 && errno == EADDRINUSE && isStaleSocket(held)) {
            ::unlink(held.sun_path);
            hr = ::bind(m_heldFd, reinterpret_cast<sockaddr *>(&held), sizeof held);
        }
        if (hr != 0 || ::listen(m_heldFd, 8) != 0) {
            if (m_heldFd >= 0)
                ::close(m_heldFd);
            m_heldFd = -1;
        }
    }
    return true;
}

// Answers one connection in full and closes it, without reading from it or touching the host
// connection.
void SimServer::serveHeld()
{
    const int fd = ::accept4(m_heldFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    // heldParam() returns a copy taken under the amplifier's lock, so the record sent cannot mix
    // values from before and after a request.
    const gcsx_param p = m_amp.heldParam();
    QByteArray out("NVHS");
    // Writes the low byte first whatever the machine's byte order: 0x00000102 goes out as 02 01 00
    // 00.
    auto u32 = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.append(char((v >> (8 * i)) & 0xFF));
    };
    u32(uint32_t(sizeof p));
    out.append(reinterpret_cast<const char *>(&p), int(sizeof p));
    u32(uint32_t(m_car.size()));
    out.append(m_car);
    sendAll(fd, reinterpret_cast<const uint8_t *>(out.constData()), size_t(out.size()));
    ::close(fd);
}

// Can be called repeatedly, since each descriptor is set to -1 once closed. A socket file is
// unlinked only while its descriptor is held.
void SimServer::close()
{
    dropClient();
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
        ::unlink(QFile::encodeName(m_path).constData());
    }
    if (m_heldFd >= 0) {
        ::close(m_heldFd);
        m_heldFd = -1;
        ::unlink(QFile::encodeName(m_path + QStringLiteral(".held")).constData());
    }
}

// Ends the host connection from this side. Half a report or a delayed reply must not survive into
// the next host's session, so both buffers are emptied.
void SimServer::dropClient()
{
    if (m_clientFd < 0)
        return;
    ::close(m_clientFd);
    m_clientFd = -1;
    m_inbox.clear();
    m_outbox.clear();
    m_amp.disconnect(); // also lets a finished upgrade start its reboot
}

void SimServer::acceptOne()
{
    const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    // One host at a time, and none while the device is away. A second host is told that the
    // device is there but taken, as a second program finds a real one.
    if (m_clientFd >= 0 || !m_amp.connect()) {
        // Reached either with a host already served or after connect() refused. Only the case
        // where heldElsewhere() is true gets the busy message; the others see a plain close.
        if (m_amp.heldElsewhere()) {
            static const uint8_t busy[8] = {'N', 'V', 'B', 'Y', 0, 0, 0, 0};
            (void)sendAll(fd, busy, sizeof busy);
        }
        ::close(fd);
        return;
    }
    const uint16_t vid = m_amp.vendorId(), pid = m_amp.productId();
    const uint8_t hello[8] = {
        'N', 'V', 'S', 'M', uint8_t(vid), uint8_t(vid >> 8), uint8_t(pid), uint8_t(pid >> 8)};
    // connect() has already marked the amplifier as taken, so a failed hello has to release it or
    // later hosts would be turned away.
    if (!sendAll(fd, hello, sizeof hello)) {
        ::close(fd);
        m_amp.disconnect();
        return;
    }
    m_clientFd = fd;
}

void SimServer::readClient()
{
    uint8_t buf[4096];
    ssize_t r;
    do {
        r = ::recv(m_clientFd, buf, sizeof buf, MSG_DONTWAIT);
    } while (r < 0 && errno == EINTR);
    // Zero means the host closed its end. EAGAIN just means there is nothing to read now and keeps
    // the connection.
    if (r == 0 || (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
        dropClient();
        return;
    }
    if (r < 0)
        return;
    m_inbox.insert(m_inbox.end(), buf, buf + r);
    // A read may hold several reports or part of one: 100 bytes give one report of 65 and leave 35
    // in m_inbox for the next read. The descriptor is tested each round because flushDue() can
    // drop the client inside the loop.
    while (m_clientFd >= 0 && m_inbox.size() >= size_t(kReportBytes)) {
        const std::vector<uint8_t> msg(m_inbox.begin(), m_inbox.begin() + kReportBytes);
        m_inbox.erase(m_inbox.begin(), m_inbox.begin() + kReportBytes);
        if (trace)
            trace('>', msg.data(), msg.size());
        // The request is carried out now; the configured delay holds back just its reply.
        VirtualAmp::Response resp = m_amp.handleReport(msg.data(), msg.size());
        const auto due = Clock::now() + std::chrono::milliseconds(m_amp.replyDelayMs());
        if (!resp.reply.empty())
            m_outbox.push_back({due, std::move(resp.reply), resp.dropConnection});
        else if (resp.dropConnection)
            m_outbox.push_back({due, {}, true});
        // Sends replies without a delay right away, before the next report in the buffer is
        // handled.
        flushDue();
    }
}

void SimServer::flushDue()
{
    const auto now = Clock::now();
    // Stops at the first entry that is not due, so replies leave in the order of their requests.
    while (m_clientFd >= 0 && !m_outbox.empty() && m_outbox.front().due <= now) {
        Pending p = std::move(m_outbox.front());
        m_outbox.pop_front();
        if (!p.bytes.empty()) {
            if (trace)
                trace('<', p.bytes.data(), p.bytes.size());
            if (!sendAll(m_clientFd, p.bytes.data(), p.bytes.size())) {
                dropClient();
                return;
            }
        }
        // Comes after the send, so the host still gets the last reply before the connection ends.
        // An entry without bytes does nothing but this.
        if (p.dropAfter) {
            // The device has fallen off the bus: the host's socket sees the end.
            ::close(m_clientFd);
            m_clientFd = -1;
            m_inbox.clear();
            m_outbox.clear();
            m_amp.disconnect();
        }
    }
}

// The poll set is rebuilt each round because the client descriptor comes and goes. An index of -1
// marks a socket that is not in the set this time.
int SimServer::run(int stopFd)
{
    for (;;) {
        pollfd fds[4];
        int n = 0;
        fds[n++] = {m_listenFd, POLLIN, 0};
        const int heldIdx = m_heldFd >= 0 ? n : -1;
        if (m_heldFd >= 0)
            fds[n++] = {m_heldFd, POLLIN, 0};
        const int clientIdx = m_clientFd >= 0 ? n : -1;
        if (m_clientFd >= 0)
            fds[n++] = {m_clientFd, POLLIN, 0};
        const int stopIdx = stopFd >= 0 ? n : -1;
        if (stopFd >= 0)
            fds[n++] = {stopFd, POLLIN, 0};

        // With nothing queued, poll sleeps until a descriptor wakes it.
        int timeout = -1;
        if (!m_outbox.empty()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  m_outbox.front().due - Clock::now())
                                  .count();
            // The cast to milliseconds rounds down, so one is added: 2.7 ms left becomes 2 and
            // then 3. Without it the loop would wake early and spin until the reply is due.
            timeout = left < 0 ? 0 : int(left) + 1;
        }
        const int r = ::poll(fds, nfds_t(n), timeout);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (stopIdx >= 0 && fds[stopIdx].revents)
            return 0;
        // Tests for any event, not just POLLIN, so that a hangup or error also reaches recv and
        // ends the session. Reading comes before accepting: if the old host has left and a new one
        // waits, the old one is dropped first and the new one is let in.
        if (clientIdx >= 0 && fds[clientIdx].revents)
            readClient();
        if (fds[0].revents & POLLIN)
            acceptOne();
        if (heldIdx >= 0 && (fds[heldIdx].revents & POLLIN))
            serveHeld();
        flushDue();
    }
}
