/*
 * Builds the actions for undo, redo, the step list, the A/B slots and the comparison with the
 * amplifier, and ties them to m_history and m_ab. A triggered action that touches the tune first
 * passes busy() and then works on the history; the stack's signals come back to refresh the action
 * texts, their enabled state and the status line. synced() opens all this after the amplifier has
 * been read, and disconnected() closes it again. A stored or compared tune is read with
 * TuneState::fromStore() after a checkpoint of the history.
 */
#include "HistoryActions.h"

#include "CompareDialog.h"
#include "LanguageManager.h"
#include "ParamStore.h"
#include "StatusLine.h"
#include "dspctrlservice.h"

#include <QAction>
#include <QMessageBox>
#include <QUndoView>
#include <QWidget>

namespace
{

// Adding the action to the window is what makes its shortcuts work even if no menu or toolbar
// shows it. The window is also its parent and deletes it.
QAction *newAction(QWidget *window, const QString &text, const QList<QKeySequence> &keys)
{
    auto *a = new QAction(text, window);
    a->setShortcuts(keys);
    // Also while the router, delay or microphone window has the focus.
    a->setShortcutContext(Qt::ApplicationShortcut);
    window->addAction(a);
    return a;
}

} // namespace

HistoryActions::HistoryActions(QWidget *window, dspctrlservice *service)
    : QObject(window), m_window(window), m_service(service), m_history(service)
{
    // The platform's own redo keys come first, and the two common ones are added only if absent,
    // so no key is listed twice. Where the platform gives just Ctrl+Shift+Z, Ctrl+Y is appended.
    QList<QKeySequence> redoKeys = QKeySequence::keyBindings(QKeySequence::Redo);
    for (const QKeySequence &k :
         {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)})
        if (!redoKeys.contains(k))
            redoKeys << k;
    m_undo = newAction(window, QString(), QKeySequence::keyBindings(QKeySequence::Undo));
    m_redo = newAction(window, QString(), redoKeys);
    m_showHistory = newAction(window, QString(), {});
    m_storeA = newAction(window, QString(), {});
    m_storeB = newAction(window, QString(), {});
    m_compare = newAction(window, QString(), {QKeySequence(Qt::CTRL | Qt::Key_B)});
    m_compareAmp = newAction(window, QString(), {});
    // The actions were made without text. This fills them in, so it has to follow the creation of
    // all seven.
    retranslate();

    QUndoStack *stack = m_history.stack();
    connect(m_undo, &QAction::triggered, this, [this, stack] {
        if (!busy())
            stack->undo();
    });
    connect(m_redo, &QAction::triggered, this, [this, stack] {
        if (busy())
            return;
        // The stack emits indexChanged from inside redo(), so the handler below sees this flag. It
        // needs it because a new edit and a redo of one step both raise the index by one.
        m_redoing = true;
        stack->redo();
        m_redoing = false;
    });
    connect(stack, &QUndoStack::undoTextChanged, this, &HistoryActions::showStepTexts);
    connect(stack, &QUndoStack::redoTextChanged, this, &HistoryActions::showStepTexts);
    connect(stack, &QUndoStack::canUndoChanged, this, &HistoryActions::updateEnabled);
    // The status line says each step as it is made, undone or redone.
    connect(stack, &QUndoStack::indexChanged, this, [this, stack](int index) {
        // m_shownIndex is updated before the early return, so it follows a cleared stack too.
        // Going from 3 to 4 names step 3, the one just made, and going back from 4 to 3 names step
        // 3 again as undone. A new step raises the index by one at most, so a jump from 3 to 6 can
        // only be a redo.
        const int was = m_shownIndex;
        m_shownIndex = index;
        // A cleared history (another unit, a factory reset) undid nothing.
        if (stack->count() == 0)
            return;
        // A burst of wheel notches merges into the step before: the same index, a new text.
        if (index >= was && index > 0)
            StatusLine::say(m_redoing || index > was + 1 ? langText("norva.ui.redone")
                                                         : langText("norva.ui.sent"),
                            stack->text(index - 1));
        else if (index < was)
            StatusLine::say(langText("norva.ui.undone"), stack->text(index));
    });
    connect(stack, &QUndoStack::canRedoChanged, this, &HistoryActions::updateEnabled);
    connect(m_showHistory, &QAction::triggered, this, [this] {
        // Made at first use and kept. A click on a row moves the stack directly, not through the
        // undo and redo actions, so the view itself has to be disabled while no amplifier is
        // connected.
        if (!m_view) {
            m_view = new QUndoView(m_history.stack(), m_window);
            m_view->setWindowFlags(Qt::Tool);
            m_view->setWindowTitle(langText("norva.ui.history"));
            m_view->setEmptyLabel(bottomLabel());
            m_view->resize(420, 360);
        }
        m_view->setEnabled(m_connected);
        m_view->show();
        m_view->raise();
    });
    connect(m_storeA, &QAction::triggered, this, [this] { store(AbSlots::A); });
    connect(m_storeB, &QAction::triggered, this, [this] { store(AbSlots::B); });
    connect(m_compare, &QAction::triggered, this, &HistoryActions::compareAb);
    connect(m_compareAmp, &QAction::triggered, this, &HistoryActions::compareWithAmplifier);
    connect(&m_history, &TuneHistory::applied, this, &HistoryActions::applied);
    connect(&m_history, &TuneHistory::trimmedChanged, this, [this] {
        if (m_view)
            m_view->setEmptyLabel(bottomLabel());
    });
    // Said without stopping the window: the stack is still arriving when this is known.
    connect(&m_history, &TuneHistory::notSent, this, [this](const QStringList &what, bool held) {
        const QString text = held ? langText("norva.ui.theAmplifierDidNotTake1The")
                                  : langText("norva.ui.theAmplifierDidNotConfirm1It");
        StatusLine::say(langText("norva.ui.notSent"), what.join(QStringLiteral(", ")));
        auto *box =
            new QMessageBox(QMessageBox::Warning, QStringLiteral("NORVA"),
                            text.arg(what.join(QStringLiteral(", "))), QMessageBox::Ok, m_window);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    });
    // An undo or redo across a switch brings back the tune of the other slot: the label says so.
    connect(&m_history, &TuneHistory::applied, this, [this] {
        const TuneState now = TuneState::fromStore();
        for (AbSlots::Slot s : {AbSlots::A, AbSlots::B}) {
            // The whole tune must equal the stored one. After a switch from A to B, undoing that
            // step brings back A's tune and the label returns to A; undoing to a tune that neither
            // slot holds leaves the label alone.
            if (s != m_ab.playing() && m_ab.has(s) && m_ab.tune(s) == now) {
                m_ab.setPlaying(s);
                emit playingChanged(AbSlots::name(s));
            }
        }
    });
    updateEnabled();
}

HistoryActions::~HistoryActions()
{
    // The stack outlives the window's actions by a moment; it must not reach them.
    m_history.stack()->disconnect(this);
    // The view shows the stack inside m_history and the dialog was given a pointer to m_history.
    // Both have to go before that member is destroyed, which happens after this body.
    delete m_view;
    delete m_dialog;
}

void HistoryActions::showStepTexts()
{
    // The step's name follows the translated word after a space; with no step to name, the word
    // stands alone without a trailing space.
    auto named = [](const char *key, const QString &step) {
        return step.isEmpty() ? langText(key) : langText(key) + QLatin1Char(' ') + step;
    };
    m_undo->setText(named("norva.undo", m_history.stack()->undoText()));
    m_redo->setText(named("norva.redo", m_history.stack()->redoText()));
}

void HistoryActions::retranslate()
{
    showStepTexts();
    m_showHistory->setText(langText("norva.history"));
    m_storeA->setText(langText("norva.storeA"));
    m_storeB->setText(langText("norva.storeB"));
    m_compare->setText(langText("norva.compareAB"));
    m_compareAmp->setText(langText("norva.compareAmp"));
    // Made again in the new language when next opened.
    if (m_dialog && !m_dialog->isVisible())
        delete m_dialog;
}

QList<QAction *> HistoryActions::actions() const
{
    return {m_undo, m_redo, m_showHistory, m_storeA, m_storeB, m_compare, m_compareAmp};
}

// The bottom row of the history restores what the stack starts from: what was read, until a
// full stack has dropped its oldest steps.
QString HistoryActions::bottomLabel() const
{
    return m_history.trimmed() ? langText("norva.ui.beforeTheOldestKeptStepOlderSteps")
                               : langText("norva.ui.asReadFromTheAmplifier");
}

// Asked at the moment of the trigger, since updateEnabled() looks at the connection, the stack and
// the slots but not at a running transfer or a paused history. An action can therefore be enabled
// and still do nothing.
bool HistoryActions::busy() const
{
    // While a measurement holds outputs solo, undo would fight it over the same mutes.
    return !m_connected || m_service->transferRunning() || m_history.paused();
}

void HistoryActions::updateEnabled()
{
    QUndoStack *stack = m_history.stack();
    m_undo->setEnabled(m_connected && stack->canUndo());
    m_redo->setEnabled(m_connected && stack->canRedo());
    for (QAction *a : {m_storeA, m_storeB, m_compareAmp})
        a->setEnabled(m_connected);
    // One stored slot is enough to enable this; compareAb() still copes with switchFrom() finding
    // nothing to switch to. m_showHistory is left out of this method, so the list can be opened,
    // though disabled, while disconnected.
    m_compare->setEnabled(m_connected && (m_ab.has(AbSlots::A) || m_ab.has(AbSlots::B)));
    if (m_view)
        m_view->setEnabled(m_connected);
}

void HistoryActions::synced()
{
    const gcsx_param &p = working();
    m_history.synced(m_service->unitKey());
    // The model code as eight hex digits with leading zeros, so 0x1a2b gives "00001a2b".
    // setModel() is called only when this key differs, so reading the same model again leaves m_ab
    // as it is.
    const QString model = QStringLiteral("%1").arg(p.model_code, 8, 16, QLatin1Char('0'));
    if (model != m_ab.model())
        m_ab.setModel(model);
    // Set before updateEnabled(), which reads it. The shown index is taken from the stack as it
    // now stands, so the next step is measured from here and not from the index before the read.
    m_connected = true;
    m_shownIndex = m_history.stack()->index();
    updateEnabled();
    emit playingChanged(AbSlots::name(m_ab.playing()));
    StatusLine::say(langText("norva.ui.readTheAmplifier1Outputs").arg(shownOutputs()));
}

void HistoryActions::disconnected()
{
    // Cleared first, so that updateEnabled() below turns the actions off. The A/B slots are not
    // touched and are there again after a reconnection.
    m_connected = false;
    m_history.disconnected();
    updateEnabled();
    StatusLine::say(langText("norva.ui.theAmplifierIsGoneEditsWaitUntil"));
}

void HistoryActions::clear()
{
    m_history.clear();
}

void HistoryActions::store(AbSlots::Slot slot)
{
    // A measurement's solo is no tune to keep.
    if (busy())
        return;
    m_history.checkpoint();
    m_ab.store(slot, TuneState::fromStore());
    // The first tune stored is what makes m_compare available.
    updateEnabled();
    emit playingChanged(AbSlots::name(slot));
}

void HistoryActions::compareAb()
{
    if (busy())
        return;
    m_history.checkpoint();
    // Read before the switch, to name the slot being left in the step's text. None means that no
    // slot was playing, and the step then names only the slot it goes to.
    const AbSlots::Slot from = m_ab.playing();
    const AbSlots::Slot to = m_ab.switchFrom(TuneState::fromStore());
    if (to == AbSlots::None)
        return;
    const QString text =
        from == AbSlots::None
            ? langText("norva.step.play").arg(AbSlots::name(to))
            : langText("norva.step.compare").arg(AbSlots::name(from), AbSlots::name(to));
    // The switch goes into the history as a step, so it can be undone like an edit. Setting the
    // playing slot afterwards makes the label end on the new slot, whatever the handler for
    // applied did meanwhile.
    m_history.applyAsStep(m_ab.tune(to), text);
    m_ab.setPlaying(to);
    emit playingChanged(AbSlots::name(to));
}

void HistoryActions::compareWithAmplifier()
{
    if (busy())
        return;
    // The dialog is kept between uses, but compare() runs at each opening, before it is shown, so
    // the list does not date from an earlier read. Application modality also blocks input to the
    // program's other windows, so their controls cannot change the tune while the differences are
    // on screen.
    if (!m_dialog) {
        m_dialog = new CompareDialog(m_service, &m_history, m_window);
        m_dialog->setWindowModality(Qt::ApplicationModal);
    }
    m_dialog->compare();
    m_dialog->show();
    m_dialog->raise();
}
