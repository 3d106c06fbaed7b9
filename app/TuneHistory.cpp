#include "TuneHistory.h"

#include "Logging.h"
#include "ParamStore.h"
#include "TuneSender.h"
#include "dspctrlservice.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStringList>
#include <QUndoCommand>

namespace
{

QStringList whatChanged(const std::vector<TuneChange> &changes)
{
    QStringList w;
    for (const TuneChange &c : changes)
        w << c.what;
    return w;
}

// One step: the tune before and after. The first redo is the edit itself, already made.
class TuneStep : public QUndoCommand
{
public:
    TuneStep(TuneHistory *history, const TuneState &before, const TuneState &after,
             const QString &text, bool mergeable, qint64 atMs)
        : m_history(history), m_before(before), m_after(after), m_mergeable(mergeable),
          m_lastMs(atMs)
    {
        const auto changes = tuneChanges(before, after);
        m_what = whatChanged(changes);
        setText(text.isEmpty() ? tuneStepText(changes) : text);
    }

    // Only the working copy moves here: a jump over many steps sends once, when the stack
    // has arrived (TuneHistory::settle).
    void undo() override { m_history->stage(m_before); }
    void redo() override
    {
        if (m_done)
            m_history->stage(m_after);
        m_done = true;
    }
    int id() const override { return m_mergeable ? 1 : -1; }
    bool mergeWith(const QUndoCommand *other) override
    {
        const auto *o = static_cast<const TuneStep *>(other);
        if (!o->m_mergeable || o->m_what != m_what ||
            o->m_lastMs - m_lastMs > TuneHistory::kBurstMs)
            return false;
        m_after = o->m_after;
        m_lastMs = o->m_lastMs;
        setText(tuneStepText(tuneChanges(m_before, m_after)));
        setObsolete(m_before == m_after);
        return true;
    }

private:
    TuneHistory *m_history;
    TuneState m_before;
    TuneState m_after;
    QStringList m_what;
    bool m_mergeable;
    bool m_done = false;
    qint64 m_lastMs;
};

} // namespace

TuneHistory::TuneHistory(dspctrlservice *service, QObject *parent)
    : QObject(parent), m_service(service), m_committed(TuneState::fromStore())
{
    m_clock.start();
    // Two whole tunes a step (about 25 kB): 500 steps back is hours of tuning, in 12 MB.
    m_stack.setUndoLimit(kUndoLimit);
    connect(&m_stack, &QUndoStack::indexChanged, this, &TuneHistory::settle);
    if (auto *d = QAbstractEventDispatcher::instance())
        connect(d, &QAbstractEventDispatcher::aboutToBlock, this, &TuneHistory::checkpoint);
    qApp->installEventFilter(this);
}

TuneHistory::~TuneHistory()
{
    qApp->removeEventFilter(this);
}

bool TuneHistory::eventFilter(QObject *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        m_stepping = false;
        m_buttons = int(static_cast<QMouseEvent *>(event)->buttons());
        break;
    case QEvent::MouseMove:
        m_buttons = int(static_cast<QMouseEvent *>(event)->buttons());
        break;
    case QEvent::Wheel:
        m_stepping = true;
        break;
    case QEvent::KeyPress: {
        const int k = static_cast<QKeyEvent *>(event)->key();
        m_stepping =
            k == Qt::Key_Up || k == Qt::Key_Down || k == Qt::Key_PageUp || k == Qt::Key_PageDown;
        break;
    }
    default:
        break;
    }
    return false;
}

void TuneHistory::synced(const QString &unit)
{
    const TuneState now = TuneState::fromStore();
    const bool keep = m_recording && unit == m_unit && now == m_committed;
    qCDebug(lcUi, "tune history: sync of %s, %s", qPrintable(unit),
            keep ? "history kept" : "history starts anew");
    if (!keep)
        clearSteps();
    m_committed = now;
    m_unit = unit;
    m_recording = true;
    m_connected = true;
    m_stack.setActive(true);
}

void TuneHistory::clear()
{
    clearSteps();
    m_committed = TuneState::fromStore();
}

void TuneHistory::clearSteps()
{
    m_stack.clear();
    if (m_trimmed) {
        m_trimmed = false;
        emit trimmedChanged(false);
    }
}

void TuneHistory::push(QUndoCommand *step)
{
    // A full stack drops its oldest step: the bottom row no longer restores what was read.
    const bool drops = m_stack.index() >= m_stack.undoLimit();
    m_stack.push(step);
    if (drops && !m_trimmed) {
        m_trimmed = true;
        emit trimmedChanged(true);
    }
}

void TuneHistory::disconnected()
{
    m_connected = false;
}

void TuneHistory::checkpoint()
{
    if (!m_recording || m_applying || m_staging || m_paused || m_buttons != 0 ||
        m_service->transferRunning())
        return;
    const TuneState now = TuneState::fromStore();
    if (now == m_committed)
        return;
    const TuneState before = m_committed;
    m_committed = now;
    push(new TuneStep(this, before, now, QString(), m_stepping, m_clock.elapsed()));
}

void TuneHistory::applyAsStep(const TuneState &target, const QString &text, bool send)
{
    checkpoint(); // an edit not yet recorded is its own step
    const TuneState before = TuneState::fromStore();
    apply(target, send);
    if (m_committed == before)
        return;
    push(new TuneStep(this, before, m_committed, text, false, m_clock.elapsed()));
}

void TuneHistory::apply(const TuneState &target, bool send)
{
    m_applying = true;
    const TuneState from = TuneState::fromStore();
    target.toStore();
    carry(from, send);
    m_applying = false;
}

void TuneHistory::stage(const TuneState &target)
{
    if (!m_staging) {
        m_staging = true;
        m_stagedFrom = TuneState::fromStore();
    }
    target.toStore();
}

// Commands that were not answered as they should be: a lost reply may still have carried the
// value, so the unit is read back, and the screen takes what it holds for those parameters.
// Only what the unit really lacks is named; when it cannot be read, what was sent stays shown
// and the user is told it is not confirmed.
void TuneHistory::confirmLost(const std::vector<TuneChange> &lost, TuneState &to)
{
    TuneState held = to;
    bool read = false;
    {
        const dspctrlservice::TransferGuard guard(m_service, "undo read-back");
        read = guard.ok() && m_service->readCurrent(&held.param) &&
               (!paramStore().subinfo.present || m_service->RequestSubInfo(&held.subinfo));
    }
    QStringList what;
    for (const TuneChange &c : lost) {
        if (!read) {
            what << c.what;
            continue;
        }
        TuneState probe = to;
        TuneSender::revert(c, held, probe);
        if (probe == to)
            continue; // the value arrived; only its answer was lost
        to = probe;
        what << c.what;
    }
    what.removeDuplicates();
    if (what.isEmpty())
        return;
    to.toStore();
    emit notSent(what, read);
}

void TuneHistory::settle()
{
    if (!m_staging)
        return;
    m_applying = true;
    carry(m_stagedFrom, true);
    m_staging = false;
    m_applying = false;
}

// The working copy holds the new tune; `from` is what the amplifier holds. What differs goes
// out once, in the safe order; what did not arrive is put back on the screen as the amplifier
// still has it, and named.
void TuneHistory::carry(const TuneState &from, bool send)
{
    TuneState to = TuneState::fromStore();
    const std::vector<TuneChange> changes = tuneChanges(from, to);
    // Never to another unit: the history was started anew when a different one was synced,
    // and while none is connected nothing goes out.
    if (send && m_connected && m_service->isOpen()) {
        const TuneSender::Result r = TuneSender::send(*m_service, changes);
        qCDebug(lcUi, "tune history: %d commands sent, %d failed", r.packets, r.failed);
        if (!r.lost.empty())
            confirmLost(r.lost, to);
    }
    bool links = false;
    for (const TuneChange &c : changes)
        links = links || c.send == TuneChange::Send::None;
    m_committed = TuneState::fromStore();
    emit applied(links);
}
