/*
 * Fetches a simulator's held state in one exchange over a Unix-domain socket. readSimHeld
 * connects, sends nothing, gathers bytes until the peer closes, the time runs out or the size
 * limit is passed, and only then checks the whole reply. The caller's output is written after
 * every check has passed, so a failure leaves it untouched.
 */
#include "SimHeldState.h"

#include <QFile>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
constexpr int kWaitMs = 1000;
constexpr qint64 kMaxCarBytes = 1 << 20;
} // namespace

QString simSocketPath(const QString &deviceName)
{
    // A comma marks a list of simulators, which has no single path: "sim:a" gives "a", "sim:a,b"
    // gives an empty string.
    if (!deviceName.startsWith(QLatin1String("sim:")) || deviceName.contains(QLatin1Char(',')))
        return QString();
    return deviceName.mid(4);
}

bool readSimHeld(const QString &socketPath, SimHeld *out, QString *error)
{
    const QByteArray path = QFile::encodeName(socketPath + QStringLiteral(".held"));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path must be shorter than sun_path, so that the zeroed addr still ends it with a null
    // byte.
    if (path.isEmpty() || path.size() >= int(sizeof addr.sun_path)) {
        *error = QStringLiteral("socket path '%1' is empty or too long").arg(socketPath);
        return false;
    }
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        if (fd >= 0)
            ::close(fd);
        *error =
            QStringLiteral("the simulator at %1 does not serve its held state").arg(socketPath);
        return false;
    }
    QByteArray in;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        pollfd p{fd, POLLIN, 0};
        // poll waits forever on a negative time-out, so an expired deadline must stop the loop
        // before the call.
        if (left <= 0 || ::poll(&p, 1, int(left)) <= 0)
            break;
        char buf[8192];
        const ssize_t r = ::recv(fd, buf, sizeof buf, 0);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        in.append(buf, int(r));
        if (in.size() > 16 + int(sizeof(gcsx_param)) + kMaxCarBytes)
            break;
    }
    ::close(fd);
    auto u32 = [&in](int at) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(uint8_t(in[at + i])) << (8 * i);
        return v;
    };
    const int paramAt = 8, carLengthAt = paramAt + int(sizeof(gcsx_param));
    // The reply is "NVHS", the parameter size, the parameters, the car length and the car text,
    // with both numbers little-endian. The size test comes first so that u32 stays inside the
    // buffer, and the length is bounded before it is added as an int. A 5-byte car text needs
    // exactly sizeof(gcsx_param) + 17 bytes.
    if (in.size() < carLengthAt + 4 || !in.startsWith("NVHS") || u32(4) != sizeof(gcsx_param) ||
        u32(carLengthAt) > uint32_t(kMaxCarBytes) ||
        in.size() != carLengthAt + 4 + int(u32(carLengthAt))) {
        *error = QStringLiteral("the simulator at %1 answered no held state").arg(socketPath);
        return false;
    }
    std::memcpy(&out->param, in.constData() + paramAt, sizeof(gcsx_param));
    out->carJson = in.mid(carLengthAt + 4);
    return true;
}
