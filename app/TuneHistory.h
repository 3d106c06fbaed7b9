// Undo and redo for everything the user changes, on Qt's own QUndoStack.
//
// Nothing has to report its edits: whenever the event loop is about to wait, the working copy
// is compared with the tune the last step ended at, and a difference becomes a step. While a
// mouse button is held (a drag on the graph, a knob, a slider) the comparison waits for the
// release, so a drag is one step; changes made by the wheel or the arrow keys to the same
// parameters within 500 ms of each other (a burst of notches) merge into one. Undo and redo put the
// other tune into the working copy, send exactly what differs, and let the window show it again.
#pragma once

#include "TuneDiff.h"
#include "TuneState.h"

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QUndoStack>

class dspctrlservice;

class TuneHistory : public QObject
{
    Q_OBJECT
public:
    static constexpr int kBurstMs = 500;
    static constexpr int kUndoLimit = 500;

    explicit TuneHistory(dspctrlservice *service, QObject *parent = nullptr);
    ~TuneHistory() override;

    QUndoStack *stack() { return &m_stack; }

    // After a sync: the same unit in the state the last step left it keeps its history; a
    // different unit or another state starts a new one from what was read.
    void synced(const QString &unit);
    // Forgets every step (a factory reset or an upgrade replaced the whole state).
    void clear();
    // The connected unit went away: undo waits for it to come back.
    void disconnected();
    QString unit() const { return m_unit; }

    // Records what changed since the last step, unless a drag or a transfer is under way.
    void checkpoint();
    // While paused nothing is recorded: a measurement's solo changes the amplifier for a
    // moment and gives everything back, and is no step.
    void setPaused(bool paused) { m_paused = paused; }
    bool paused() const { return m_paused; }
    // Makes `target` the tune as one step named `text` (A/B switches, taking the amplifier's
    // values), sending what differs unless the amplifier holds it already (`send` false).
    void applyAsStep(const TuneState &target, const QString &text, bool send = true);
    // The tune the last step ended at.
    const TuneState &committed() const { return m_committed; }

    // Puts a tune into the working copy and sends what differs (A/B switches, taking values).
    void apply(const TuneState &target, bool send = true);
    // Used by undo and redo: puts a tune into the working copy only; what differs from where
    // the stack started goes out once the stack has arrived, however many steps it crossed.
    void stage(const TuneState &target);
    // Whether the stack was full and has dropped its oldest steps.
    bool trimmed() const { return m_trimmed; }

signals:
    // The working copy changed under the window (undo, redo, a switch): show it again.
    void applied(bool linksChanged);
    // These parameters did not reach the amplifier. `confirmed`: it was read back, and the
    // working copy holds what it has; else it could not be read and the values sent stay.
    void notSent(const QStringList &what, bool confirmed);
    void trimmedChanged(bool trimmed);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void settle();
    void carry(const TuneState &from, bool send);
    void confirmLost(const std::vector<TuneChange> &lost, TuneState &to);
    void push(QUndoCommand *step);
    void clearSteps();

    dspctrlservice *m_service;
    QUndoStack m_stack;
    TuneState m_committed;
    QString m_unit;
    bool m_recording = false;
    bool m_connected = false;
    bool m_applying = false;
    bool m_staging = false;
    bool m_paused = false;
    TuneState m_stagedFrom;
    bool m_trimmed = false;
    int m_buttons = 0;
    // Whether the last input was a wheel notch or an arrow key: only such bursts merge.
    bool m_stepping = false;
    QElapsedTimer m_clock;
};
