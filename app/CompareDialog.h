// "Compare with amplifier": reads what the amplifier holds (the window's working copy stays as
// it is), lists every difference in words, and lets the user send the screen's values or take
// the amplifier's.
#pragma once

#include "TuneDiff.h"

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;
class TuneHistory;
class dspctrlservice;

class CompareDialog : public QDialog
{
    Q_OBJECT
public:
    CompareDialog(dspctrlservice *service, TuneHistory *history, QWidget *parent = nullptr);

    // Reads the amplifier and fills the list; false (and the list says why) when it cannot.
    bool compare();
    QStringList lines() const;
    QPushButton *sendButton() const { return m_send; }
    QPushButton *takeButton() const { return m_take; }

private:
    void sendScreen();
    void takeAmplifier();

    dspctrlservice *m_service;
    TuneHistory *m_history;
    QLabel *m_summary;
    QListWidget *m_list;
    QPushButton *m_send;
    QPushButton *m_take;
    TuneState m_amplifier{};
    std::vector<TuneChange> m_changes; // screen -> amplifier
};
