// A spin box without arrows that shows and reads frequencies in kilo notation ("12K5").
#pragma once

#include <QDoubleSpinBox>

class DoubleSpinBox : public QDoubleSpinBox
{
    Q_OBJECT
public:
    explicit DoubleSpinBox(QWidget *parent = nullptr);

    void setKiloMode(bool on);
    bool kiloMode() const { return m_kiloMode; }
    void setFonts(const QFont &font);

    QString textFromValue(double value) const override;
    double valueFromText(const QString &text) const override;
    QValidator::State validate(QString &text, int &pos) const override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QChar m_kilo = QLatin1Char('K');
    bool m_kiloMode = true;
};
