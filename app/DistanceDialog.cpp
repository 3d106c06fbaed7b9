/*
 * Turns typed distances into output delays, through a form with one field per output. The fields
 * hold values in the unit picked (cm or in), while metres are the common form for storage and for
 * the delay calculation, so each crossing multiplies or divides by perUnit. The constructor builds
 * the form, connects the unit switch and then loads the remembered values, an order load() relies
 * on. setDelays() reads the fields, saves them, has Alignment work out the delays and passes a
 * changed copy of the current tune to the callback given at construction. The value kNone in a
 * field, and NaN in the calculation, stand for an output without a distance.
 */
#include "DistanceDialog.h"

#include "Alignment.h"
#include "LanguageManager.h"
#include "ParamStore.h"
#include "TuneState.h"
#include "dspctrlservice.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>
#include <cmath>

namespace
{
constexpr double kNone = -1.0; // the spin box's lowest value: no distance given

// A distance field: emptied, it holds no distance (as stepping below 0 does), not the one it
// held before.
class DistanceBox : public QDoubleSpinBox
{
public:
    using QDoubleSpinBox::QDoubleSpinBox;

protected:
    // The base class does not count an empty field as finished input, so leaving it would bring
    // the old number back. Acceptable lets the emptiness through to valueFromText().
    QValidator::State validate(QString &text, int &pos) const override
    {
        return empty(text) ? QValidator::Acceptable : QDoubleSpinBox::validate(text, pos);
    }
    // minimum() is kNone here, because the constructor sets that as the low end of the range.
    double valueFromText(const QString &text) const override
    {
        return empty(text) ? minimum() : QDoubleSpinBox::valueFromText(text);
    }

private:
    bool empty(const QString &text) const
    {
        // The text comes with its suffix, so a field the user has emptied may still read " cm".
        // Without the suffix and the blanks nothing is left, whereas "12.0 cm" leaves "12.0".
        QString t = text;
        if (!suffix().isEmpty())
            t.remove(suffix().trimmed());
        return t.trimmed().isEmpty();
    }
};
} // namespace

DistanceDialog::DistanceDialog(dspctrlservice *service,
                               std::function<void(const TuneState &, const QString &)> applyTune,
                               QWidget *parent)
    : QDialog(parent), m_service(service), m_applyTune(std::move(applyTune))
{
    setWindowTitle(langText("norva.ui.delaysFromDistances"));
    auto *layout = new QVBoxLayout(this);
    auto *intro = new QLabel(langText("norva.ui.eachSpeakerSDistanceToTheListening"), this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto *form = new QFormLayout;
    m_unit = new QComboBox(this);
    m_unit->addItem(QStringLiteral("cm"));
    m_unit->addItem(QStringLiteral("in"));
    m_temperature = new QDoubleSpinBox(this);
    m_temperature->setRange(Alignment::kMinCelsius, Alignment::kMaxCelsius);
    m_temperature->setDecimals(1);
    m_temperature->setValue(Alignment::kDefaultCelsius);
    m_temperature->setSuffix(QStringLiteral(" °C"));
    m_temperature->setToolTip(langText("norva.ui.theCabinSAirSoundTravels331"));
    form->addRow(langText("norva.ui.unit"), m_unit);
    form->addRow(langText("norva.ui.temperature"), m_temperature);
    for (int ci = 0; ci < kChannels; ++ci) {
        // Fields are made for all kChannels outputs and those not shown are hidden, so the loops
        // over m_distance never meet a null pointer. The range is set before the value, since the
        // default range starts at 0 and would turn kNone into a distance of 0. Labels and
        // visibility are read once, here.
        auto *box = new DistanceBox(this);
        box->setRange(kNone, Alignment::kMaxDistanceM * 100.0);
        box->setDecimals(1);
        box->setSpecialValueText(langText("norva.ui.notGiven"));
        box->setValue(kNone);
        m_distance[size_t(ci)] = box;
        const int code = working().chn[ci].name_type;
        form->addRow(outputLabel(ci, code), box);
        box->setVisible(ci < shownOutputs());
        form->labelForField(box)->setVisible(ci < shownOutputs());
    }
    connect(m_unit, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int i) {
        // The distances stay the same lengths in the other unit.
        const double factor = i == 1 ? 1.0 / Alignment::kCmPerInch : Alignment::kCmPerInch;
        for (QDoubleSpinBox *box : m_distance) {
            box->setMaximum(i == 1 ? Alignment::kMaxDistanceM * 100.0 / Alignment::kCmPerInch
                                   : Alignment::kMaxDistanceM * 100.0);
            box->setSuffix(i == 1 ? QStringLiteral(" in") : QStringLiteral(" cm"));
            // kNone is a marker, not a length. Scaled to inches, -1 would become about -0.4 and
            // then pass the "> kNone" tests as a distance.
            if (box->value() > kNone)
                box->setValue(box->value() * factor);
        }
    });
    // The handler above runs only when the index changes, and the box already stands at cm, so the
    // first suffix is set by hand.
    for (QDoubleSpinBox *box : m_distance)
        box->setSuffix(QStringLiteral(" cm"));
    layout->addLayout(form);
    m_status = new QLabel(this);
    m_status->setWordWrap(true);
    layout->addWidget(m_status);
    auto *buttons = new QHBoxLayout;
    m_set = new QPushButton(langText("norva.ui.setDelays"), this);
    auto *close = new QPushButton(langText("norva.ui.close"), this);
    buttons->addStretch();
    buttons->addWidget(m_set);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(m_set, &QPushButton::clicked, this, &DistanceDialog::setDelays);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    // Comes last because it needs the fields at kNone and the unit handler connected: a remembered
    // "in" switches ranges and suffixes through that handler.
    load();
}

void DistanceDialog::setDistance(int ci, double value)
{
    // Every negative value is brought to kNone, so that -0.5 does not count as a distance.
    m_distance[size_t(ci)]->setValue(value < 0 ? kNone : value);
}

void DistanceDialog::setUnit(bool inches)
{
    m_unit->setCurrentIndex(inches ? 1 : 0);
}

void DistanceDialog::setTemperature(double celsius)
{
    m_temperature->setValue(celsius);
}

QString DistanceDialog::status() const
{
    return m_status->text();
}

QString DistanceDialog::settingsGroup() const
{
    return QStringLiteral("distances/") + (m_service ? m_service->unitKey() : QString());
}

// The unit is restored before the distances because setDistance() takes values in the unit on
// show. A missing or unreadable entry leaves ok false and the field as it was. With inches chosen,
// a stored 2.54 m is shown as 100.0.
void DistanceDialog::load()
{
    QSettings s;
    s.beginGroup(settingsGroup());
    setUnit(s.value(QStringLiteral("unit")).toString() == QLatin1String("in"));
    bool ok = false;
    const double t = s.value(QStringLiteral("temperature")).toDouble(&ok);
    if (ok && t >= Alignment::kMinCelsius && t <= Alignment::kMaxCelsius)
        setTemperature(t);
    const double perUnit = m_unit->currentIndex() == 1 ? Alignment::kCmPerInch : 1.0;
    for (int ci = 0; ci < kChannels; ++ci) {
        // Kept in metres; anything but a distance in range is no distance.
        const double m = s.value(QStringLiteral("ch%1").arg(ci + 1)).toDouble(&ok);
        if (ok && m >= 0 && m <= Alignment::kMaxDistanceM)
            setDistance(ci, m * 100.0 / perUnit);
    }
}

void DistanceDialog::save() const
{
    QSettings s;
    s.beginGroup(settingsGroup());
    // The item text itself is stored and load() compares it with "in", so translating the items of
    // m_unit would break the remembered unit.
    s.setValue(QStringLiteral("unit"), m_unit->currentText());
    s.setValue(QStringLiteral("temperature"), m_temperature->value());
    const double perUnit = m_unit->currentIndex() == 1 ? Alignment::kCmPerInch : 1.0;
    for (int ci = 0; ci < kChannels; ++ci) {
        const double v = m_distance[size_t(ci)]->value();
        // An output without a distance has its key removed; otherwise the earlier distance would
        // return at the next load. 100 in is stored as 2.54.
        if (v > kNone)
            s.setValue(QStringLiteral("ch%1").arg(ci + 1), v * perUnit / 100.0);
        else
            s.remove(QStringLiteral("ch%1").arg(ci + 1));
    }
}

bool DistanceDialog::setDelays()
{
    const double perUnit = m_unit->currentIndex() == 1 ? Alignment::kCmPerInch : 1.0;
    // NaN means no distance. Outputs that are not shown keep it even if their hidden field holds a
    // remembered value, so they take no part in the calculation.
    std::vector<double> metres(kChannels, std::nan(""));
    for (int ci = 0; ci < shownOutputs() && ci < kChannels; ++ci) {
        const double v = m_distance[size_t(ci)]->value();
        if (v > kNone)
            metres[size_t(ci)] = v * perUnit / 100.0;
    }
    // Saved before the calculation, so the entries are remembered even when no delays come of
    // them.
    save();
    const Alignment::Delays d = Alignment::fromDistances(metres, m_temperature->value());
    if (!d.ok) {
        QString why = d.error;
        why[0] = why[0].toUpper();
        m_status->setText(why + langText("norva.ui.nothingSent"));
        return false;
    }
    // Starts from the current tune and changes only the delays that have a result. An output whose
    // result is NaN keeps the delay it had.
    TuneState t = TuneState::fromStore();
    QStringList set;
    for (int ci = 0; ci < kChannels; ++ci)
        if (!std::isnan(d.ms[size_t(ci)])) {
            t.param.chn[ci].delay = float(d.ms[size_t(ci)]);
            set << QStringLiteral("Ch %1 %2 ms").arg(ci + 1).arg(d.ms[size_t(ci)], 0, 'f', 2);
        }
    m_applyTune(t, langText("norva.ui.delaysFromDistances"));
    m_status->setText(langText("norva.ui.setAt1MS2")
                          .arg(Alignment::speedOfSound(m_temperature->value()), 0, 'f', 1)
                          .arg(set.join(QStringLiteral(", "))));
    return true;
}
