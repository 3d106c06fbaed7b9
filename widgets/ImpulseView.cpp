/*
 * Converts an impulse response to levels once, in setImpulse, and draws a time window of them
 * around the arrival at each paint. The samples are normalised to the loudest one and stored in
 * dB, with everything quieter than the floor raised to it. Painting maps milliseconds and dB to
 * pixels and draws the grid, the curve, the arrival line and the captions in that order, so later
 * items lie on top. An empty or silent impulse stores no levels, and the paint shows a message
 * instead.
 */
#include "ImpulseView.h"

#include "LanguageManager.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace
{
constexpr double kFloorDb = -60.0;
constexpr double kBeforeMs = 2.0, kAfterMs = 30.0; // shown around the arrival
} // namespace

ImpulseView::ImpulseView(QWidget *parent) : QWidget(parent)
{
    setMinimumHeight(120);
    setToolTip(langText("norva.tip.impulse"));
}

void ImpulseView::setImpulse(const std::vector<float> &impulse, double sampleRate, double arrivalMs,
                             const QString &title)
{
    m_db.clear();
    m_title = title;
    m_rate = sampleRate > 0 ? sampleRate : 48000;
    m_arrivalMs = std::isfinite(arrivalMs) ? arrivalMs : 0;
    float peak = 0;
    // Non-finite samples are kept out of the peak: one infinity would turn the ratio of every
    // finite sample to 0 and flatten the curve.
    for (float v : impulse)
        if (std::isfinite(v))
            peak = std::max(peak, std::fabs(v));
    if (peak > 0) {
        m_db.reserve(impulse.size());
        for (float v : impulse) {
            // Half the peak gives 20 * log10(0.5), about -6 dB. A ratio of 0 goes straight to the
            // floor, since its logarithm is minus infinity.
            const double a = std::isfinite(v) ? std::fabs(v) / peak : 0.0;
            m_db.push_back(float(a > 0 ? std::max(kFloorDb, 20.0 * std::log10(a)) : kFloorDb));
        }
    }
    update();
}

void ImpulseView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(24, 26, 30));
    const QRectF plot = QRectF(rect()).adjusted(40, 8, -8, -20);
    p.setPen(QColor(200, 200, 200));
    if (m_db.empty()) {
        p.drawText(rect(), Qt::AlignCenter, langText("norva.ui.impulseEmpty"));
        return;
    }
    // The window is cut to the data: an arrival at 1 ms shows 0 to 31 ms, or less if the impulse
    // ends sooner.
    const double t0 = std::max(0.0, m_arrivalMs - kBeforeMs);
    const double t1 = std::min(m_arrivalMs + kAfterMs, 1000.0 * double(m_db.size()) / m_rate);
    // An arrival 2 ms or more past the end of the data leaves no window, and x() below would
    // divide by zero or run backwards.
    if (t1 <= t0)
        return;
    auto x = [&](double ms) { return plot.left() + (ms - t0) / (t1 - t0) * plot.width(); };
    // Level and floor are both negative, so their ratio puts 0 dB on the top edge and -60 dB on
    // the bottom one.
    auto y = [&](double db) { return plot.top() + db / kFloorDb * plot.height(); };
    p.setPen(QColor(70, 74, 80));
    for (double db = 0; db >= kFloorDb; db -= 20) {
        p.drawLine(QPointF(plot.left(), y(db)), QPointF(plot.right(), y(db)));
        p.drawText(QRectF(0, y(db) - 8, 36, 16), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(db, 'f', 0));
    }
    const double step = t1 - t0 > 20 ? 5.0 : 2.0;
    // Starts at the first multiple of the step inside the window: from 8.3 ms with a step of 5,
    // the first line is at 10.
    for (double ms = std::ceil(t0 / step) * step; ms <= t1; ms += step) {
        p.drawLine(QPointF(x(ms), plot.top()), QPointF(x(ms), plot.bottom()));
        p.drawText(QRectF(x(ms) - 20, plot.bottom() + 2, 40, 16), Qt::AlignCenter,
                   QString::number(ms, 'f', 0));
    }
    QPainterPath path;
    const size_t from = size_t(t0 * m_rate / 1000.0);
    const size_t to = std::min(m_db.size(), size_t(t1 * m_rate / 1000.0) + 1);
    // One point per pixel column: the loudest sample in it, so no peak is lost at any width.
    const double perPixel = double(to - from) / std::max(1.0, plot.width());
    for (int col = 0; col < int(plot.width()); ++col) {
        const size_t a = from + size_t(col * perPixel);
        // With fewer samples than columns both bounds can coincide. Using a + 1 keeps one sample
        // in the range, because max_element on an empty range returns its end, which must not be
        // read.
        const size_t b = std::min(to, std::max(a + 1, from + size_t((col + 1) * perPixel)));
        if (a >= to)
            break;
        const float top = *std::max_element(m_db.begin() + long(a), m_db.begin() + long(b));
        const QPointF point(plot.left() + col, y(top));
        if (col == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(90, 180, 255), 1.2));
    p.drawPath(path);
    p.setPen(QPen(QColor(255, 170, 40), 1.5, Qt::DashLine));
    p.drawLine(QPointF(x(m_arrivalMs), plot.top()), QPointF(x(m_arrivalMs), plot.bottom()));
    p.setPen(QColor(230, 230, 230));
    p.drawText(plot.adjusted(6, 0, 0, 0), Qt::AlignTop | Qt::AlignLeft,
               langText("norva.ui.arrival").arg(m_title).arg(m_arrivalMs, 0, 'f', 3));
    p.drawText(QRectF(plot.right() - 40, plot.bottom() + 2, 40, 16), Qt::AlignRight,
               QStringLiteral("ms"));
}
