/*
 * Shows where the working copy and the amplifier differ. compare() takes a snapshot of the store,
 * reads the amplifier into m_amplifier and keeps the differences in m_changes. sendScreen() sends
 * those differences, while takeAmplifier() applies the whole of m_amplifier through the history.
 * Both then run compare() again, so the list shows what a new read finds and not what was meant to
 * happen.
 */
#include "CompareDialog.h"

#include "LanguageManager.h"
#include "ParamStore.h"
#include "TuneHistory.h"
#include "TuneSender.h"
#include "dspctrlservice.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

CompareDialog::CompareDialog(dspctrlservice *service, TuneHistory *history, QWidget *parent)
    : QDialog(parent), m_service(service), m_history(history)
{
    setWindowTitle(langText("norva.ui.compareWithAmplifier"));
    auto *layout = new QVBoxLayout(this);
    m_summary = new QLabel(this);
    m_list = new QListWidget(this);
    auto *buttons = new QDialogButtonBox(this);
    m_send =
        buttons->addButton(langText("norva.ui.sendScreenValues"), QDialogButtonBox::ActionRole);
    m_take =
        buttons->addButton(langText("norva.ui.takeAmplifierValues"), QDialogButtonBox::ActionRole);
    buttons->addButton(QDialogButtonBox::Close);
    layout->addWidget(m_summary);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
    resize(640, 420);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_send, &QPushButton::clicked, this, &CompareDialog::sendScreen);
    connect(m_take, &QPushButton::clicked, this, &CompareDialog::takeAmplifier);
}

bool CompareDialog::compare()
{
    // Emptied before the read, so a failed one leaves no old differences to list or send.
    m_list->clear();
    m_changes.clear();
    const TuneState screen = TuneState::fromStore();
    m_amplifier = screen; // the links are this computer's: the same on both sides
    bool ok =
        m_service->isOpen() && working().version != 0 && m_service->readCurrent(&m_amplifier.param);
    // Asked for only if the store has it; otherwise m_amplifier keeps the screen's copy and no
    // difference can show.
    if (ok && paramStore().subinfo.present)
        ok = m_service->RequestSubInfo(&m_amplifier.subinfo);
    if (!ok) {
        m_summary->setText(langText("norva.ui.theAmplifierCouldNotBeRead"));
        m_send->setEnabled(false);
        // After a failed read m_amplifier may still be the screen's own values or only partly
        // read, so it must not be offered for taking.
        m_take->setEnabled(false);
        return false;
    }
    m_changes = tuneChanges(screen, m_amplifier, TuneScope::Whole, shownOutputs());
    for (const TuneChange &c : m_changes)
        m_list->addItem(c.line(QStringLiteral("screen"), QStringLiteral("amplifier")));
    m_summary->setText(m_changes.empty()
                           ? langText("norva.ui.theAmplifierHoldsWhatTheScreen")
                           : langText("norva.compare.differences").arg(m_changes.size()));
    // Equal sides leave nothing to send or take.
    m_send->setEnabled(!m_changes.empty());
    m_take->setEnabled(!m_changes.empty());
    return true;
}

QStringList CompareDialog::lines() const
{
    QStringList l;
    for (int i = 0; i < m_list->count(); ++i)
        l << m_list->item(i)->text();
    return l;
}

void CompareDialog::sendScreen()
{
    TuneSender::send(*m_service, m_changes);
    compare();
}

void CompareDialog::takeAmplifier()
{
    m_history->applyAsStep(m_amplifier, langText("norva.step.takeAmplifier"), false);
    compare();
}
