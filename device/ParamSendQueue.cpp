/*
 * Keeps parameter keys in arrival order and hands them to the send callback in short slices.
 * post() and the zero-interval timer both lead to sendSlice(), which stops when the time budget is
 * spent or the gate shuts; the two flush calls bypass slices and gate. They all share m_sending,
 * so a call made from inside a send callback returns without starting a second loop.
 */
#include "ParamSendQueue.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDebug>
#include <algorithm>

ParamSendQueue::ParamSendQueue(Sender send, Gate mayStart, QObject *parent)
    : QObject(parent), m_send(std::move(send)), m_mayStart(std::move(mayStart))
{
    m_next.setSingleShot(true);
    m_next.setInterval(0);
    connect(&m_next, &QTimer::timeout, this, [this] {
        closeSlice();
        sendSlice();
    });
}

void ParamSendQueue::post(const Key &key)
{
    if (std::find(m_keys.begin(), m_keys.end(), key) == m_keys.end())
        m_keys.push_back(key);
    sendSlice();
}

// A slice lasts until the event loop next goes to sleep (everything the current event does
// shares it) or until the timer that sends the rest fires.
void ParamSendQueue::closeSlice()
{
    m_sliceOpen = false;
    if (m_blockWatch)
        disconnect(m_blockWatch);
}

void ParamSendQueue::sendSlice()
{
    if (m_sending || m_keys.empty())
        return;
    // With the gate shut the timer would only fire in vain, so it stops and the keys stay queued.
    if (!m_mayStart()) {
        m_next.stop();
        return;
    }
    if (!m_sliceOpen) {
        m_sliceOpen = true;
        m_sliceSpentNs = 0;
        if (auto *d = QAbstractEventDispatcher::instance())
            m_blockWatch = connect(d, &QAbstractEventDispatcher::aboutToBlock, this,
                                   &ParamSendQueue::closeSlice, Qt::UniqueConnection);
    }
    m_sending = true;
    QElapsedTimer exchange;
    // The budget is checked before an exchange, not during it, so the last one may overrun. At 3
    // ms each, exchanges start with 0, 3 and 6 ms spent, and the slice ends at 9.
    while (!m_keys.empty() && m_sliceSpentNs < kSliceMs * 1000000LL && m_mayStart()) {
        const Key key = m_keys.front();
        // The key leaves the queue before it is sent, so the same key posted during the exchange
        // queues anew. A failed key is counted, not retried.
        m_keys.pop_front();
        ++m_sent;
        exchange.start();
        if (!m_send(key))
            ++m_failed;
        m_sliceSpentNs += exchange.nsecsElapsed();
    }
    m_sending = false;
    if (!m_keys.empty() && m_mayStart())
        m_next.start();
}

void ParamSendQueue::flushAll()
{
    if (m_sending)
        return;
    m_next.stop();
    m_sending = true;
    while (!m_keys.empty()) {
        const Key key = m_keys.front();
        m_keys.pop_front();
        ++m_sent;
        if (!m_send(key))
            ++m_failed;
    }
    m_sending = false;
}

int ParamSendQueue::flushWithin(int ms)
{
    if (m_sending)
        return int(m_keys.size());
    m_next.stop();
    m_sending = true;
    QElapsedTimer clock;
    clock.start();
    int lost = 0;
    while (!m_keys.empty() && clock.elapsed() < ms) {
        const Key key = m_keys.front();
        m_keys.pop_front();
        ++m_sent;
        if (!m_send(key)) {
            ++m_failed;
            ++lost;
        }
    }
    m_sending = false;
    // Failed and unsent keys both count: of five waiting, three sent with one failure and two left
    // gives 3.
    return lost + int(m_keys.size());
}

void ParamSendQueue::resume()
{
    if (!m_keys.empty() && !m_next.isActive())
        m_next.start();
}

void ParamSendQueue::clear()
{
    m_keys.clear();
    m_next.stop();
}
