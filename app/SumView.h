// How two outputs sum, as the installer judges a crossover: each output alone, the two playing
// together and their ideal (the two added exactly in phase) in dB against a log frequency axis,
// and the sum as it was before the tune. The band where the two meet is shaded.
#pragma once

#include "Measurement.h"

#include <QColor>
#include <QString>
#include <QWidget>
#include <vector>

class SumView : public QWidget
{
    Q_OBJECT
public:
    struct Curve {
        Measurement m;
        QString name;
        QColor colour;
        bool dashed = false;
    };

    explicit SumView(QWidget *parent = nullptr);
    // `lo`-`hi`: the band where the two meet (Hz), 0 for none; empty curves are left out.
    void setCurves(const std::vector<Curve> &curves, double lo, double hi, const QString &title);
    const std::vector<Curve> &curves() const { return m_curves; }
    QSize sizeHint() const override { return {520, 200}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::vector<Curve> m_curves;
    double m_lo = 0, m_hi = 0;
    QString m_title;
};
