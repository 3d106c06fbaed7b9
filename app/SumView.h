// Curves against a log frequency axis: how two outputs sum, as the installer judges a
// crossover (each output alone, the two playing together and their ideal, the two added
// exactly in phase, in dB; the band where the two meet shaded), or a measurement's phase and
// group delay on a scale of their own.
#pragma once

#include "Measurement.h"

#include <QColor>
#include <QString>
#include <QWidget>
#include <cmath>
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

    // The vertical axis: its top (NaN: the loudest curve's peak, rounded up), its range and
    // step, its unit; `wraps`: a curve that jumps by more than half the range (a wrapped
    // phase) is drawn broken there, not across.
    struct Scale {
        double top = std::nan("");
        double range = 40.0, step = 10.0;
        QString unit = QStringLiteral("dB");
        bool wraps = false;
    };

    explicit SumView(QWidget *parent = nullptr);
    void setScale(const Scale &scale)
    {
        m_scale = scale;
        update();
    }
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
    Scale m_scale;
};
