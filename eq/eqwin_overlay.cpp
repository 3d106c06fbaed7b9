// The graph's overlays: the measurements, their targets and proposals over the bands, and
// the scale that keeps them in view.
#include "ChannelMeasurements.h"
#include "ChannelResponse.h"
#include "DesignScale.h"
#include "LanguageManager.h"
#include "eqwin.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <complex>

namespace
{
double db(std::complex<double> h)
{
    return 20.0 * std::log10(std::max(std::abs(h), 1e-15));
}
} // namespace

// Room modes of +25 dB are common: while the current channel's measurement (or its target)
// leaves the 5 dB scale, the graph takes 10 dB divisions.
float eqwin::overlayScale() const
{
    if (!m_measurements || !m_param || !m_measurements->has(m_channel))
        return 5.0f;
    const ChannelMeasurement &mc = m_measurements->at(m_channel);
    MatchRange r;
    if (!m_measurements->range(m_channel, m_param->chn[m_channel], &r))
        return 5.0f;
    // The crossovers designed once, not at every column.
    const ChannelSections crossovers(m_param->chn[m_channel], false);
    for (int col = 0; col < m_axis.columns(); col += 2) {
        const double f = double(m_axis.xToFreq(float(col)));
        if (EqMatch::targetDb(mc.target, r, f, db(crossovers.at(f))) - r.level > 15.0)
            return 10.0f;
        const double m = mc.smoothed.dbAt(f) - r.level;
        if (f >= r.lo && f <= r.hi && (m > 15.0 || m < -20.0))
            return 10.0f;
    }
    return 5.0f;
}

void eqwin::setMeasurements(const ChannelMeasurements *m)
{
    m_measurements = m;
    update();
}

void eqwin::setPreview(const gcsx_chn *proposed)
{
    m_preview.reset(proposed ? new gcsx_chn(*proposed) : nullptr);
    update();
}

void eqwin::setBefore(const gcsx_chn *channels)
{
    m_before.reset();
    if (channels) {
        m_before = std::make_unique<std::array<gcsx_chn, kChannels>>();
        std::copy(channels, channels + kChannels, m_before->begin());
    }
    update();
}

// Measurement (grey), target (green, dashed) and predicted result (amber), on the graph's own
// axes with the target level on 0 dB, and a small legend in the upper left corner.
void eqwin::drawMeasurement(QPainter &p)
{
    if (!m_measurements)
        return;
    m_measurementsDrawn = m_measurements->generation();
    const int ch = m_channel;
    if (!m_measurements->has(ch) || !m_param || !m_current)
        return;
    const ChannelMeasurement &mc = m_measurements->at(ch);
    MatchRange r;
    if (!m_measurements->range(ch, m_param->chn[ch], &r))
        return;
    const double lo = r.lo, hi = r.hi, level = r.level;
    const float top = m_axis.dbToY(m_axis.topDb()), bottom = m_axis.dbToY(m_axis.bottomDb());
    // A curve leaves the plot and comes back as separate pieces, with a mark where it leaves,
    // so a room mode beyond the scale is never read as a flat line along the border.
    struct Clipped {
        QVector<QPolygonF> pieces;
        QVector<QPointF> marks; // where it crosses a border, the y that border's
        bool inside = false, gapped = false;
        QPointF last;
        void add(const QPointF &pt, float bottom, float top)
        {
            const bool in = pt.y() >= bottom && pt.y() <= top;
            if (in && !inside)
                pieces.append(QPolygonF());
            if (in != inside && !pieces.isEmpty() && !gapped)
                marks.append(QPointF(pt.x(), pt.y() > top || last.y() > top ? top : bottom));
            if (in)
                pieces.last() << pt;
            inside = in;
            gapped = false;
            last = pt;
        }
        // Nothing to draw here: the curve resumes as a new piece, with no border mark.
        void gap()
        {
            inside = false;
            gapped = true;
        }
    };
    Clipped measured, target, predicted, preview, before;
    const double first = mc.smoothed.freq.front(), last = mc.smoothed.freq.back();
    const ChannelSections crossovers(m_param->chn[ch], false);
    for (int col = 0; col < m_axis.columns(); ++col) {
        const double f = double(m_axis.xToFreq(float(col)));
        target.add(
            QPointF(col, m_axis.dbToY(float(
                             EqMatch::targetDb(mc.target, r, f, db(crossovers.at(f))) - level))),
            bottom, top);
        if (f < first || f > last)
            continue;
        // Where the take read little more than its own noise, it measured the noise: nothing
        // of the speaker to draw, nor what the bands would make of it.
        if (!mc.smoothed.heard(f)) {
            for (Clipped *c : {&measured, &predicted, &preview, &before})
                c->gap();
            continue;
        }
        const double m = mc.smoothed.dbAt(f) - level;
        measured.add(QPointF(col, m_axis.dbToY(float(m))), bottom, top);
        predicted.add(QPointF(col, m_axis.dbToY(float(m + m_current->dbAt(col)))), bottom, top);
        if (m_preview)
            preview.add(QPointF(col, m_axis.dbToY(float(m + channelResponseDb(*m_preview, f)))),
                        bottom, top);
        if (m_before)
            before.add(QPointF(col, m_axis.dbToY(
                                        float(m + channelResponseDb((*m_before)[size_t(ch)], f)))),
                       bottom, top);
    }
    auto draw = [&](const Clipped &c, const QPen &pen) {
        p.setPen(pen);
        for (const QPolygonF &piece : c.pieces)
            p.drawPolyline(piece);
        p.setBrush(pen.color());
        p.setPen(Qt::NoPen);
        const double s = 4.0;
        for (const QPointF &at : c.marks) {
            const double d = at.y() >= top ? -s : s; // pointing out of the plot
            p.drawPolygon(QPolygonF(QVector<QPointF>{
                {at.x() - s, at.y() + d}, {at.x() + s, at.y() + d}, {at.x(), at.y()}}));
        }
        p.setBrush(Qt::NoBrush);
    };
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The match range, faintly.
    p.setPen(QPen(QColor(255, 255, 255, 40), 1, Qt::DotLine));
    for (double f : {lo, hi}) {
        const float x = m_axis.freqToX(float(f));
        p.drawLine(QPointF(x, bottom), QPointF(x, top));
    }
    draw(measured, QPen(QColor(170, 170, 170, 200), 1.2));
    draw(target, QPen(QColor(60, 200, 90), 1.6, Qt::DashLine));
    draw(predicted, QPen(QColor(255, 176, 40), 2.0));
    if (m_preview)
        draw(preview, QPen(QColor(255, 235, 120), 1.6, Qt::DashDotLine));
    if (m_before)
        draw(before, QPen(QColor(190, 140, 255), 1.6, Qt::DotLine));
    p.restore();

    // The legend, upright.
    p.save();
    p.scale(1, -1);
    const QFontMetrics fm(p.font());
    const int row = fm.height() + 2, x0 = int(scaleX(40)),
              y0 = int(-m_axis.dbToY(m_axis.topDb())) + row / 2;
    const struct {
        QColor colour;
        Qt::PenStyle style;
        QString text;
    } items[] = {
        {QColor(170, 170, 170), Qt::SolidLine,
         langText("norva.legend.measurement").arg(mc.smoothing.name())},
        {QColor(60, 200, 90), Qt::DashLine,
         langText("norva.legend.target")
             .arg(mc.targetName.section(QLatin1Char('/'), -1))
             .arg(level, 0, 'f', 1)},
        {QColor(255, 176, 40), Qt::SolidLine, QStringLiteral("predicted")},
        {QColor(255, 235, 120), Qt::DashDotLine, langText("norva.legend.proposal")},
        {QColor(190, 140, 255), Qt::DotLine, langText("norva.legend.beforeTune")},
    };
    std::vector<int> shown = {0, 1, 2};
    if (m_preview)
        shown.push_back(3);
    if (m_before)
        shown.push_back(4);
    int widest = 0;
    for (int i : shown)
        widest = std::max(widest, fm.horizontalAdvance(items[i].text));
    p.fillRect(QRect(x0 - 6, y0 - row + 2, widest + 46, row * int(shown.size()) + 6),
               QColor(0, 0, 0, 170));
    for (size_t k = 0; k < shown.size(); ++k) {
        const int i = shown[k];
        const int yy = y0 + int(k) * row;
        p.setPen(QPen(items[i].colour, 2, items[i].style));
        p.drawLine(x0, yy - fm.ascent() / 3, x0 + 28, yy - fm.ascent() / 3);
        p.setPen(QColor(233, 233, 255));
        p.drawText(x0 + 34, yy, items[i].text);
    }
    p.restore();
}
