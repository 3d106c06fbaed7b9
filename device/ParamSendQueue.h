// Edits that come faster than the amplifier answers. A drag on a band of a linked group makes
// one exchange per channel per mouse event; on a unit that needs a few milliseconds per reply
// the window would stall for all of them. Posted parameters are sent in slices of at most
// kSliceMs spent in exchanges, the rest when the event loop comes round again. A parameter posted
// again while it still waits keeps its place and goes out once, with the value it has when it
// is sent: the newest wins, no older value follows a newer one, and different parameters keep
// the order they were first posted in.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <functional>

class ParamSendQueue : public QObject
{
    Q_OBJECT
public:
    // What is sent: a command code and its channel and filter (-1 where the code has none). The
    // value itself is read from the working copy when the exchange starts.
    struct Key {
        uint32_t code;
        int channel;
        int filter;
        bool operator==(const Key &o) const
        {
            return code == o.code && channel == o.channel && filter == o.filter;
        }
    };
    using Sender = std::function<bool(const Key &)>;
    // Whether sending may start now; when it may not, the keys wait for resume().
    using Gate = std::function<bool()>;

    static constexpr int kSliceMs = 8;

    ParamSendQueue(Sender send, Gate mayStart, QObject *parent = nullptr);

    // Queues the key (or leaves it where it waits) and sends what fits in the current slice.
    void post(const Key &key);
    // Sends everything waiting now, however long it takes (before a block transfer, so it
    // starts from the tune the user sees).
    void flushAll();
    // Sends what waits until the queue is empty or `ms` have passed (the program is closing);
    // returns how many waiting parameters did not reach the amplifier.
    int flushWithin(int ms);
    // Starts sending again after the gate was shut.
    void resume();
    // Forgets every waiting key (the device is gone).
    void clear();

    int waiting() const { return int(m_keys.size()); }
    // Exchanges made through the queue, and how many of them failed.
    long sent() const { return m_sent; }
    long failed() const { return m_failed; }

private:
    void sendSlice();
    void closeSlice();

    Sender m_send;
    Gate m_mayStart;
    std::deque<Key> m_keys;
    QTimer m_next;
    qint64 m_sliceSpentNs = 0; // time in exchanges since the slice opened
    bool m_sliceOpen = false;
    bool m_sending = false;
    long m_sent = 0;
    long m_failed = 0;
    QMetaObject::Connection m_blockWatch;
};
