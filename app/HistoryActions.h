// The window's Edit commands: Undo, Redo, the history list, Store A, Store B, Compare (A/B)
// and Compare with amplifier. They live in the top bar's options menu and answer their
// shortcuts anywhere in the program's windows.
#pragma once

#include "AbSlots.h"
#include "CompareDialog.h"
#include "LanguageManager.h"
#include "TuneHistory.h"

#include <QObject>
#include <QPointer>
#include <QUndoView>

class QAction;
class QWidget;
class dspctrlservice;

class HistoryActions : public QObject
{
    Q_OBJECT
public:
    HistoryActions(QWidget *window, dspctrlservice *service);
    ~HistoryActions() override;

    QList<QAction *> actions() const;
    QAction *undoAction() const { return m_undo; }
    QAction *redoAction() const { return m_redo; }
    QAction *historyAction() const { return m_showHistory; }
    QAction *storeAAction() const { return m_storeA; }
    QAction *storeBAction() const { return m_storeB; }
    QAction *compareAction() const { return m_compare; }
    QAction *compareAmplifierAction() const { return m_compareAmp; }

    TuneHistory *history() { return &m_history; }
    AbSlots *abSlots() { return &m_ab; }
    QUndoView *historyView() const { return m_view; }
    CompareDialog *compareDialog() const { return m_dialog; }

    // The amplifier was read: history and A/B slots follow the unit and its model.
    void synced();
    void disconnected();
    // The whole state was replaced (factory reset, firmware upgrade).
    void clear();

    // The actions' texts in the current language.
    void retranslate();
    void store(AbSlots::Slot slot);
    void compareAb();
    void compareWithAmplifier();

signals:
    void applied(bool linksChanged);
    // "A", "B" or "" when neither is playing.
    void playingChanged(const QString &slot);

private:
    bool busy() const;
    // "Undo" and "Redo" with the step each would take.
    void showStepTexts();
    QString bottomLabel() const;
    void updateEnabled();

    QWidget *m_window;
    dspctrlservice *m_service;
    TuneHistory m_history;
    AbSlots m_ab;
    QAction *m_undo;
    QAction *m_redo;
    QAction *m_showHistory;
    QAction *m_storeA;
    QAction *m_storeB;
    QAction *m_compare;
    QAction *m_compareAmp;
    QPointer<QUndoView> m_view;
    QPointer<CompareDialog> m_dialog;
    bool m_connected = false;
    int m_shownIndex = 0;   // the stack's index the status line last told
    bool m_redoing = false; // a redo moves the index up as a new step would
};
