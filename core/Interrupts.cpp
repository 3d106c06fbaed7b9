#include "Interrupts.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <atomic>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace
{
std::atomic<int> g_received{0};
std::atomic<bool> g_armed{false};
int g_fds[2] = {-1, -1};
std::function<void(int)> g_handler;

#ifdef Q_OS_UNIX
void onSignal(int signal)
{
    // Only what is safe in a signal handler: a second signal, or one with nobody to give
    // anything back, ends the program here.
    if (!g_armed.load() || g_received.exchange(signal) != 0)
        ::_exit(128 + signal);
    const int saved = errno;
    const char byte = char(signal);
    if (::write(g_fds[1], &byte, 1) != 1)
        ::_exit(128 + signal);
    errno = saved;
}

void installOnce()
{
    if (g_fds[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_fds) != 0)
        return;
    // The application's: it goes with the event loop it wakes.
    auto *notifier =
        new QSocketNotifier(g_fds[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char byte = 0;
        if (::read(g_fds[0], &byte, 1) == 1 && g_handler)
            g_handler(int(byte));
    });
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int s : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal the caller chose to ignore (nohup) stays ignored.
        struct sigaction was = {};
        if (::sigaction(s, nullptr, &was) == 0 && was.sa_handler == SIG_IGN)
            continue;
        ::sigaction(s, &sa, nullptr);
    }
}
#endif
} // namespace

namespace interrupts
{
void setHandler(std::function<void(int)> handler)
{
    g_handler = std::move(handler);
#ifdef Q_OS_UNIX
    installOnce();
#endif
    g_armed = true;
}

void clearHandler()
{
    g_armed = false;
    g_handler = nullptr;
}

int received()
{
    return g_received.load();
}
} // namespace interrupts
