// Puts a VirtualAmp on a Unix-domain socket, one host connection at a time.
//
// On accept the device sends "NVSM", its vendor id and its product id (little-endian u16).
// Then each host message is 65 bytes (report id 0 + packet) and each reply 64 bytes. Closing
// the connection is unplugging; while the device is away (rebooting, unplugged, refusing), a
// new connection is closed at once without a hello.
//
// Beside it, PATH.held answers every connection with what the amplifier holds and closes it:
// "NVHS", the parameter record's length (u32) and bytes, then the car file's length (u32) and
// bytes (none: the demo car). The virtual car of a host renders from that, so a setting that
// never arrived shows in its measurement.
#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

class VirtualAmp;

class SimServer
{
public:
    explicit SimServer(VirtualAmp &amp);
    ~SimServer();

    // Binds the socket; a stale socket file left by a dead simulator is replaced.
    bool listen(const QString &path, QString *error);
    // Serves until stopFd becomes readable (or is -1 and forever). Returns 0, or -1 on a
    // fatal socket error.
    int run(int stopFd);
    // Stops listening and removes the socket file.
    void close();

    // The car file served beside the held state (`norva-sim --car FILE`).
    void setCarJson(const QByteArray &json) { m_car = json; }

    // Every message in and out: '>' host to device, '<' device to host.
    std::function<void(char, const uint8_t *, size_t)> trace;

private:
    void acceptOne();
    void serveHeld();
    void readClient();
    void dropClient();
    void flushDue();

    struct Pending {
        std::chrono::steady_clock::time_point due;
        std::vector<uint8_t> bytes;
        bool dropAfter;
    };

    VirtualAmp &m_amp;
    QString m_path;
    int m_listenFd = -1;
    int m_heldFd = -1;
    QByteArray m_car;
    int m_clientFd = -1;
    std::vector<uint8_t> m_inbox;
    std::deque<Pending> m_outbox;
};
