/*
 * Runs an EQ match for one channel, lists the bands it would change and draws them on the graph as
 * a preview, then hands them over when accepted. run stores the channel and the result that done
 * later passes to the apply callback, so what is applied is the result last shown, not a new
 * calculation. Changing a field does nothing until the match is run again.
 */
#include "MatchDialog.h"

#include "ChannelMeasurements.h"
#include "LanguageManager.h"
#include "ParamStore.h"
#include "eqwin.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

MatchDialog::MatchDialog(const ChannelMeasurements *measurements, eqwin *graph, QWidget *parent)
    : QDialog(parent), m_measurements(measurements), m_graph(graph)
{
    setWindowTitle(langText("norva.ui.matchTarget"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_maxBoost = new QDoubleSpinBox(this);
    m_maxBoost->setRange(0, 12);
    m_maxBoost->setDecimals(1);
    m_maxBoost->setValue(6);
    m_maxBoost->setSuffix(QStringLiteral(" dB"));
    m_protect = new QLineEdit(this);
    m_protect->setPlaceholderText(QStringLiteral("e.g. 1,4-6"));
    form->addRow(langText("norva.ui.largestBoostPerBandAndIn"), m_maxBoost);
    form->addRow(langText("norva.ui.bandsKeptAsTheyAre"), m_protect);
    layout->addLayout(form);
    m_summary = new QLabel(this);
    m_summary->setWordWrap(true);
    m_list = new QListWidget(this);
    layout->addWidget(m_summary);
    layout->addWidget(m_list);
    auto *buttons = new QDialogButtonBox(this);
    auto *again = buttons->addButton(langText("norva.ui.matchAgain"), QDialogButtonBox::ActionRole);
    m_apply = buttons->addButton(langText("norva.ui.apply"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    resize(460, 520);
    connect(again, &QPushButton::clicked, this, [this] { run(m_channel); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

bool MatchDialog::run(int ch)
{
    m_channel = ch;
    m_list->clear();
    // The old result goes and Apply is disabled before the checks, so a run that stops early
    // cannot leave another channel's bands ready to apply.
    m_result = MatchResult();
    m_apply->setEnabled(false);
    if (!m_measurements->has(ch)) {
        m_summary->setText(langText("norva.ui.ch1HasNoMeasurement").arg(ch + 1));
        return false;
    }
    const ChannelMeasurement &mc = m_measurements->at(ch);
    MatchOptions o;
    o.maxBoost = m_maxBoost->value();
    o.smoothing = mc.smoothing;
    o.level = mc.level;
    o.graphic = m_graph->curve(ch).fixedFreq;
    if (!parseBandList(m_protect->text(), &o.protect)) {
        m_summary->setText(langText("norva.ui.bandsKeptNumbers1To31As"));
        return false;
    }
    const gcsx_chn &channel = working().chn[ch];
    m_result = EqMatch::match(mc.raw, mc.target, channel, o);
    if (!m_result.ok) {
        m_summary->setText(QStringLiteral("Ch %1: %2.").arg(ch + 1).arg(m_result.error));
        m_graph->setPreview(nullptr);
        return false;
    }
    for (int b : m_result.changed) {
        const paramfilter &f = m_result.bands[size_t(b)];
        // Bands count from 0 in the code and from 1 on screen. Frequencies under 100 keep one
        // decimal: 63 reads 63.0, while 1000 reads 1000.
        m_list->addItem(langText("norva.ui.bandLine")
                            .arg(b + 1)
                            .arg(double(f.freq), 0, 'f', f.freq < 100 ? 1 : 0)
                            .arg(double(f.G), 0, 'f', 1)
                            .arg(double(f.Q), 0, 'f', 2));
    }
    QString summary = langText("norva.ui.ch123HzTarget4")
                          .arg(ch + 1)
                          .arg(m_result.lo, 0, 'f', 0)
                          .arg(m_result.hi, 0, 'f', 0)
                          .arg(mc.targetName.section(QLatin1Char('/'), -1))
                          .arg(m_result.level, 0, 'f', 1)
                          .arg(m_result.maxDeviation, 0, 'f', 2)
                          .arg(m_result.rmsDeviation, 0, 'f', 2)
                          .arg(m_result.rmsBefore, 0, 'f', 2)
                          .arg(m_result.bandsUsed)
                          .arg(m_result.changed.size());
    // Each note is made into a sentence: "dip at 80 Hz" becomes "Dip at 80 Hz." The first
    // character is read unchecked, so a note must not be empty.
    for (const QString &note : mc.notes + m_result.dipNotes())
        summary += QLatin1Char('\n') + note[0].toUpper() + note.mid(1) + QLatin1Char('.');
    m_summary->setText(summary);
    // Starts from the channel as it is and replaces only the first kEqBands filters, so anything
    // else in the channel is previewed as it stands.
    gcsx_chn proposed = channel;
    for (int b = 0; b < kEqBands; ++b)
        proposed.filter[b] = m_result.bands[size_t(b)];
    m_graph->setPreview(&proposed);
    // A match that changes no band still counts as a success and shows its figures, but leaves
    // nothing to apply.
    m_apply->setEnabled(!m_result.changed.empty());
    return true;
}

QString MatchDialog::summary() const
{
    return m_summary->text();
}

QStringList MatchDialog::lines() const
{
    QStringList l;
    for (int i = 0; i < m_list->count(); ++i)
        l << m_list->item(i)->text();
    return l;
}

// Accepting, cancelling and closing the dialog each end here, so the preview is taken off the
// graph whichever way the dialog goes. The graph may already be destroyed, hence the check.
void MatchDialog::done(int r)
{
    if (m_graph)
        m_graph->setPreview(nullptr);
    // The callback runs before the dialog closes, and it may be unset.
    if (r == QDialog::Accepted && m_result.ok && apply)
        apply(m_channel, m_result.bands);
    QDialog::done(r);
}
