/*
 * Paints curves over a logarithmic frequency axis, with a grid, a legend and an optional shaded
 * band. The setters only store state and ask for a repaint; paintEvent() works the whole picture
 * out of that state each time. It settles the top of the vertical scale first, since the mappings,
 * the grid and the curves depend on it, then paints from back to front: band, grid, curves,
 * captions.
 */
#include "SumView.h"

#include "LanguageManager.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace
{
constexpr double kLoHz = 20.0, kHiHz = 20000.0;
} // namespace

SumView::SumView(QWidget *parent) : QWidget(parent)
{
    setMinimumHeight(150);
}

// With the empty curves dropped here, an empty list is what tells paintEvent() to show its hint
// text instead of a plot.
void SumView::setCurves(const std::vector<Curve> &curves, double lo, double hi,
                        const QString &title)
{
    m_curves.clear();
    for (const Curve &c : curves)
        if (!c.m.empty())
            m_curves.push_back(c);
    m_lo = lo;
    m_hi = hi;
    m_title = title;
    update();
}

void SumView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(24, 26, 30));
    // Room above the plot for the vertical unit, beside the first tick rather than on it.
    const QRectF plot = QRectF(rect()).adjusted(40, 22, -12, -20);
    p.setPen(QColor(200, 200, 200));
    if (m_curves.empty()) {
        p.drawText(rect(), Qt::AlignCenter, langText("norva.ui.sumEmpty"));
        return;
    }
    const double range = m_scale.range, step = m_scale.step;
    double top = m_scale.top;
    if (!std::isfinite(top)) {
        top = -1e300;
        for (const Curve &c : m_curves)
            for (size_t i = 0; i < c.m.freq.size(); ++i)
                if (c.m.freq[i] >= kLoHz && c.m.freq[i] <= kHiHz && std::isfinite(c.m.db[i]))
                    top = std::max(top, c.m.db[i]);
        // Rounds up to a whole step, leaving at least 0.3 of a step above the peak: with a step of
        // 10, a peak of -12.3 gives a top of 0, and a peak of -2 gives 10.
        top = std::ceil((top + step * 0.3) / step) * step;
    }
    const double bottom = top - range;
    // Equal frequency ratios take equal widths: the axis spans a ratio of 1000, so 200 Hz, ten
    // times its left end, lies a third of the way across.
    auto x = [&](double f) {
        return plot.left() + std::log(f / kLoHz) / std::log(kHiHz / kLoHz) * plot.width();
    };
    // Values beyond the scale are held at the plot's edge: with a top of 0 and a range of 40, -60
    // is drawn at -40.
    auto y = [&](double db) {
        return plot.top() + (top - std::clamp(db, bottom, top)) / range * plot.height();
    };
    if (m_hi > m_lo && m_lo > 0)
        p.fillRect(QRectF(QPointF(x(m_lo), plot.top()), QPointF(x(m_hi), plot.bottom())),
                   QColor(45, 55, 48));
    p.setPen(QColor(70, 74, 80));
    // The small tolerance keeps the bottom line when repeated subtraction lands a hair below it.
    for (double db = top; db >= bottom - 1e-9; db -= step) {
        p.drawLine(QPointF(plot.left(), y(db)), QPointF(plot.right(), y(db)));
        p.drawText(QRectF(0, y(db) - 8, 36, 16), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(db, 'f', 0));
    }
    for (double f : {20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0}) {
        p.drawLine(QPointF(x(f), plot.top()), QPointF(x(f), plot.bottom()));
        // The last line's label would sit on the unit's.
        if (f < 20000.0)
            p.drawText(QRectF(x(f) - 20, plot.bottom() + 2, 40, 16), Qt::AlignCenter,
                       f >= 1000 ? QStringLiteral("%1k").arg(f / 1000) : QString::number(f));
    }
    p.setRenderHint(QPainter::Antialiasing);
    double legend = plot.left() + 6;
    for (const Curve &c : m_curves) {
        QPainterPath path;
        bool started = false;
        double last = 0;
        for (size_t i = 0; i < c.m.freq.size(); ++i) {
            const double f = c.m.freq[i];
            // A skipped point does not break the curve: the next usable one is joined to the last
            // one drawn.
            if (f < kLoHz || f > kHiHz || !std::isfinite(c.m.db[i]))
                continue;
            const QPointF point(x(f), y(c.m.db[i]));
            // The jump is measured between the values themselves, before y() clamps them. With a
            // range of 360, going from 170 to -170 is a jump of 340, more than 180, so the pen is
            // lifted and a new stretch begins.
            if (started && !(m_scale.wraps && std::fabs(c.m.db[i] - last) > range / 2))
                path.lineTo(point);
            else
                path.moveTo(point);
            started = true;
            last = c.m.db[i];
        }
        p.setPen(QPen(c.colour, 1.5, c.dashed ? Qt::DashLine : Qt::SolidLine));
        p.drawPath(path);
        // The names run from left to right in their curves' colours, each starting 14 pixels after
        // the end of the one before.
        const QRectF label(legend, plot.bottom() - 18, 200, 16);
        p.drawText(label, Qt::AlignLeft | Qt::AlignVCenter, c.name);
        legend += p.fontMetrics().horizontalAdvance(c.name) + 14;
    }
    p.setPen(QColor(230, 230, 230));
    p.drawText(plot.adjusted(6, 0, 0, 0), Qt::AlignTop | Qt::AlignLeft, m_title);
    p.drawText(QRectF(plot.right() - 40, plot.bottom() + 2, 40, 16), Qt::AlignRight,
               QStringLiteral("Hz"));
    p.drawText(QRectF(0, 0, 36, 14), Qt::AlignRight | Qt::AlignVCenter, m_scale.unit);
}
