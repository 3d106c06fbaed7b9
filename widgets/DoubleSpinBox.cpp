/*
 * Converts between a number and its kilo text: textFromValue puts the letter where the decimal
 * point of the thousands would be, validate decides which typed texts may stand, and valueFromText
 * turns an accepted one back into a number. Texts without the letter, and all texts while kilo
 * mode is off, go to QDoubleSpinBox. The plus, minus and page keys become steps before the line
 * edit sees them.
 */
#include "DoubleSpinBox.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <cmath>

DoubleSpinBox::DoubleSpinBox(QWidget *parent) : QDoubleSpinBox(parent)
{
    setDecimals(1);
    // With tracking off, valueChanged waits for Enter, a step or the loss of focus, so a
    // half-typed "12K" is not reported on the way to "12K5".
    setKeyboardTracking(false);
    setButtonSymbols(QAbstractSpinBox::NoButtons);
}

void DoubleSpinBox::setKiloMode(bool on)
{
    m_kiloMode = on;
    update();
}

void DoubleSpinBox::setFonts(const QFont &font)
{
    setFont(font);
    lineEdit()->setFont(font);
}

QString DoubleSpinBox::textFromValue(double value) const
{
    // Written as a negated >= so that NaN also takes the plain path and never reaches the integer
    // cast.
    if (!m_kiloMode || !(std::fabs(value) >= 1000.0))
        return QDoubleSpinBox::textFromValue(value);
    // Digits below the hundreds are cut, not rounded: 12590 gives 12 and 5, shown as "12K5", and
    // 12040 gives "12K".
    const long long whole = (long long)std::trunc(value);
    const long long thousands = whole / 1000;
    const long long hundreds = (std::llabs(whole) % 1000) / 100;
    return hundreds ? QStringLiteral("%1%2%3").arg(thousands).arg(m_kilo).arg(hundreds)
                    : QStringLiteral("%1%2").arg(thousands).arg(m_kilo);
}

double DoubleSpinBox::valueFromText(const QString &text) const
{
    if (!m_kiloMode || !text.contains(m_kilo))
        return QDoubleSpinBox::valueFromText(text);
    // "12K5" splits into 12 and 5, giving 12000 + 500. "1.5K" splits into 1.5 and an empty piece,
    // which does not convert and is dropped, giving 1500.
    QList<double> numbers;
    for (const QString &piece : text.split(m_kilo)) {
        bool ok = false;
        const double v = piece.toDouble(&ok);
        if (ok)
            numbers << v;
    }
    // A text with the letter but no number in it ("K") leaves the value as it was.
    if (numbers.isEmpty() || numbers.size() > 2)
        return value();
    const double second = numbers.size() == 2 ? numbers[1] : 0.0;
    return std::trunc(numbers[0] * 1000.0 + second * 100.0);
}

QValidator::State DoubleSpinBox::validate(QString &text, int &pos) const
{
    if (!m_kiloMode || !text.contains(m_kilo))
        return QDoubleSpinBox::validate(text, pos);
    // "12K5", "1.5K", "K5": a number, the letter, at most one digit. Only one with a digit in
    // it is a value, so Enter on "K" alone keeps the value the box holds.
    static const QRegularExpression form(QStringLiteral("^\\s*-?\\d*(\\.\\d*)?K\\d?\\s*$"));
    QString upper = text;
    upper.replace(m_kilo, QLatin1Char('K'));
    if (!form.match(upper).hasMatch())
        return QValidator::Invalid;
    return upper.contains(QRegularExpression(QStringLiteral("\\d"))) ? QValidator::Acceptable
                                                                     : QValidator::Intermediate;
}

void DoubleSpinBox::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
    case Qt::Key_PageUp:
        stepBy(1);
        event->accept();
        return;
    case Qt::Key_Minus:
    case Qt::Key_PageDown:
        stepBy(-1);
        event->accept();
        return;
    default:
        QDoubleSpinBox::keyPressEvent(event);
    }
}
