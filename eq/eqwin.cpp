#include "eqwin.h"

#include "ChannelMeasurements.h"
#include "ChannelResponse.h"
#include "DesignScale.h"
#include "LanguageManager.h"
#include "Logging.h"
#include "ParamStore.h"
#include "ResourceImages.h"
#include "eqwin_chn.h"

#include <QAbstractEventDispatcher>
#include <QDebug>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace
{

const QColor kColours[kChannels] = {
    {1, 143, 215},   {229, 0, 131},   {0, 155, 77},   {201, 201, 201},
    {176, 75, 135},  {86, 169, 184},  {240, 134, 25}, {95, 167, 119},
    {132, 255, 255}, {185, 246, 202}, {203, 220, 57}, {231, 0, 249},
};

const float kGridFreqs[] = {20,   30,   40,   50,   60,   70,   80,    90,    100,  200,
                            300,  400,  500,  600,  700,  800,  900,   1000,  2000, 3000,
                            4000, 5000, 6000, 7000, 8000, 9000, 10000, 20000, 24000};

QString freqLabel(float f)
{
    static const std::pair<int, const char *> labels[] = {
        {20, "20"}, {100, "100"}, {1000, "1K"}, {10000, "10K"}, {20000, "20K"}, {24000, "24K"}};
    for (const auto &l : labels)
        if (int(f) == l.first)
            return QString::fromLatin1(l.second);
    return QString();
}

} // namespace

QColor eqwin::channelColour(int ci)
{
    return validChannel(ci) ? kColours[ci] : QColor(Qt::white);
}

eqwin::eqwin(QWidget *parent) : QWidget(parent)
{
    for (int i = 0; i < kChannels; ++i) {
        m_buttons[i] = new eqwin_chn(this);
        m_buttons[i]->setIndex(i);
        m_buttons[i]->setColour(kColours[i]);
        connect(m_buttons[i], &eqwin_chn::selected, this, &eqwin::slot_chn_selected);
    }
    for (int i = 0; i < kChannels; ++i)
        m_curves[i] = std::make_unique<eqwin_curve>(i, &m_axis);
    m_current = m_curves[0].get();
    showChannels(true);
    setMouseTracking(true);
    // A click gives the graph the arrow keys for the point it selected.
    setFocusPolicy(Qt::ClickFocus);
    // Whatever wrote to the store (an editor, a link rule, a load, a bridge), the graph sees it
    // before the event loop next sleeps: no writer has to remember to tell it, and an idle
    // program does no work for it.
    if (QAbstractEventDispatcher *d = QAbstractEventDispatcher::instance())
        connect(d, &QAbstractEventDispatcher::aboutToBlock, this, &eqwin::followStore);
}

eqwin::~eqwin() = default;

void eqwin::followStore()
{
    if (!m_param)
        return;
    const ParamStore &s = paramStore();
    Drawn &d = *m_drawn;
    const int n = shownOutputs();
    bool repaint = n != d.outputs || std::memcmp(d.linkEQ, s.linkEQ, sizeof d.linkEQ) != 0 ||
                   std::memcmp(d.btlPair, s.btlPair, sizeof d.btlPair) != 0;
    d.outputs = n;
    std::memcpy(d.linkEQ, s.linkEQ, sizeof d.linkEQ);
    std::memcpy(d.btlPair, s.btlPair, sizeof d.btlPair);
    for (int ci = 0; ci < n; ++ci) {
        eqwin_curve &c = *m_curves[ci];
        if (!c.attached)
            continue;
        bool resum = false;
        const bool bypass = m_param->chn[ci].eq_bypass > 0.0f;
        if (bypass != c.bypass) {
            c.setBypass(bypass);
            resum = true;
        }
        for (int fi = 0; fi < kFilters; ++fi) {
            if (std::memcmp(&d.filters[ci][fi], c.filters[fi].pf, sizeof(paramfilter)) == 0)
                continue;
            c.filters[fi].layoutPoint();
            c.centreHitRect(fi);
            d.filters[ci][fi] = *c.filters[fi].pf;
            resum = true;
        }
        if (resum) {
            c.sum();
            repaint = true;
        }
    }
    if (m_measurements && m_measurements->generation() != m_measurementsDrawn)
        repaint = true;
    if (repaint || m_channel != m_scaledFor) {
        m_scaledFor = m_channel;
        const float scale = overlayScale();
        if (scale != m_axis.dbPerDiv) {
            m_axis.dbPerDiv = scale;
            for (int i = 0; i < kChannels; ++i)
                if (m_curves[i]->attached)
                    m_curves[i]->layout();
            repaint = true;
        }
    }
    if (repaint)
        update();
}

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

void eqwin::remember(int ci, int fi)
{
    if (validChannel(ci) && fi >= 0 && fi < kFilters && m_curves[ci]->filters[fi].pf)
        m_drawn->filters[ci][fi] = *m_curves[ci]->filters[fi].pf;
}

// ---- operations of the main window ----------------------------------------------------------

void eqwin::showChannels(bool keepLayout)
{
    for (int i = 0; i < kChannels; ++i)
        m_buttons[i]->setVisible(i < shownOutputs());
    if (!keepLayout)
        layoutContents();
    changed();
}

void eqwin::setParam(gcsx_param *p, int count)
{
    m_param = p;
    for (int i = 0; i < std::clamp(count, 0, kChannels); ++i)
        m_curves[i]->attachFilters(p->chn[i].filter);
    changed();
}

void eqwin::relayoutAll()
{
    for (int i = 0; i < shownOutputs(); ++i)
        m_curves[i]->layout();
    changed();
}

void eqwin::selectChannel(int ci)
{
    if (!validChannel(ci))
        return;
    m_pressed = m_hovered = -1;
    m_dragging = false;
    m_current = nullptr;
    m_channel = ci;
    m_buttons[ci]->setChecked(true);
    m_current = m_curves[ci].get();
    m_current->layout();
    followStore();
    changed();
}

// Only the changed filter is recomputed; the others' responses are still valid.
void eqwin::copyFilter(int ci, int fi, const paramfilter *src)
{
    if (!validChannel(ci) || fi < 0 || fi >= kFilters)
        return;
    eqwin_curve &c = *m_curves[ci];
    eqwin_filter &f = c.filters[fi];
    if (!f.pf)
        return;
    if (src && src != f.pf)
        *f.pf = *src;
    f.layoutPoint();
    c.centreHitRect(fi);
    remember(ci, fi);
    if (c.attached)
        c.sum();
    changed();
}

void eqwin::resetEq(int ci)
{
    if (!validChannel(ci))
        return;
    eqwin_curve &c = *m_curves[ci];
    c.resetBands();
    c.layout();
    changed();
    for (int i = 0; i < kEqBands; ++i)
        if (c.filters[i].pf)
            emit filterchanged(ci, i, c.filters[i].pf);
    qCDebug(lcEq, "eqwin-> reset:chn=%d", ci);
}

void eqwin::setBypass(int ci, bool on)
{
    if (!validChannel(ci))
        return;
    m_curves[ci]->setBypass(on);
    modeChanged(ci);
}

void eqwin::setFixedFreqMode(int ci, bool on)
{
    if (!validChannel(ci))
        return;
    m_curves[ci]->setFixedFreq(on);
    modeChanged(ci);
}

void eqwin::modeChanged(int ci)
{
    m_curves[ci]->layout();
    changed();
    emit bypass_filterpeak(ci);
}

QPoint eqwin::pointPosition(int fi) const
{
    const eqwin_filter &f = m_curves[m_channel]->filters[fi];
    return QPoint(int(m_axis.leftMargin + f.x), int(m_axis.zeroY - f.y));
}

void eqwin::slot_chn_selected(int ci)
{
    m_pressed = m_hovered = -1;
    m_dragging = false;
    if (validChannel(ci))
        m_curves[ci]->layout();
    m_buttons[m_channel]->setChecked(true);
    qCDebug(lcEq, "slot_chn_selected chn=%d", ci);
    changed();
}

// ---- geometry and painting ------------------------------------------------------------------

void eqwin::resizeEvent(QResizeEvent *)
{
    layoutContents();
}

void eqwin::layoutContents()
{
    const int w = width(), h = height();
    m_axis.resize(w, h);
    const float m = m_axis.leftMargin;
    const float v = float(0.9 * h / shownOutputs());
    for (int i = 0; i < shownOutputs(); ++i) {
        m_buttons[i]->setGeometry(int(w - 0.95f * m), int(float(i) * v + v / 2.0f), int(m), int(v));
        // New arrays first, then the layout fills them: the curve is right without waiting for
        // anyone to ask for a relayout.
        m_curves[i]->resizeArrays(m_axis.plotW);
        m_curves[i]->layout();
    }
    QFont f = scaledFont(12);
    setFont(f);
    changed();
}

bool eqwin::curveShown(int ch) const
{
    const ParamStore &s = paramStore();
    if (s.linkEQ[m_channel] != 0 && s.linkEQ[m_channel] == s.linkEQ[ch])
        return true;
    return s.btlPair[ch] != 0 || m_buttons[ch]->isChecked();
}

void eqwin::drawCurve(QPainter &p, eqwin_curve &c)
{
    const bool current = c.channel == m_channel;
    const QColor colour = channelColour(c.channel);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, current ? 2 : 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    p.setBrush(Qt::NoBrush);
    if (!c.curve.isEmpty())
        p.drawPolyline(c.curve.constData(), c.curve.size());
    QColor fill = colour;
    fill.setAlpha(166);
    for (int i = 0; i < kFilters; ++i) {
        c.centreHitRect(i);
        const eqwin_filter &f = c.filters[i];
        if (!current || !f.pf)
            continue;
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        if (!f.isCrossover() && f.pf->enable != 0.0f && !c.bypass)
            p.drawEllipse(c.hitRects[i]);
        else if (f.isCrossover() && f.pf->enable != 0.0f)
            p.drawRect(c.hitRects[i]);
    }
    if (c.selected >= 0 && c.selected < kFilters) {
        p.setPen(QPen(colour, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c.hitRects[c.selected].adjusted(-3, -3, 3, 3));
    }
    if (current && m_hovered >= 0 && m_hovered < kFilters && c.filters[m_hovered].pf) {
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c.hitRects[m_hovered].adjusted(-1, -1, 1, 1));
    }
}

void eqwin::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const int w = width(), h = height();
    p.fillRect(rect(), Qt::black);
    p.drawPixmap(QRect(int(0.3 * w), int(0.25 * h), int(0.4 * w), int(0.5 * h)),
                 resImage(QStringLiteral("Common/NorvaEqWinBg.png")));
    p.translate(double(m_axis.leftMargin), double(m_axis.zeroY));
    QFont f = scaledFont(12);
    p.setFont(f);
    const float div = m_axis.div, plotW = m_axis.plotW;
    p.setPen(QColor(0, 64, 128, 196));
    p.drawLine(QPointF(0, 0), QPointF(plotW, 0));
    for (int i = 0; i < 8; ++i) {
        const float y = float(i - 3) * div;
        p.setPen(QColor(0, 96, 128, 196));
        p.drawLine(QPointF(0, y), QPointF(plotW, y));
        p.setPen(QColor(233, 233, 255, 196));
        p.drawLine(QPointF(-3, y), QPointF(-13, y));
        if (i != 7)
            for (int k = 1; k <= 4; ++k)
                p.drawLine(QPointF(-3, y + float(k) * div / 5),
                           QPointF(-7, y + float(k) * div / 5));
        p.drawText(QRect(-40, int(y - div / 5), 25, int(2 * div / 5)),
                   Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(int(m_axis.topDb()) - int(m_axis.dbPerDiv) * i));
    }
    const int boxW = int(scaleX(120)), boxH = int(scaleX(30));
    for (float freq : kGridFreqs) {
        const int x = int(m_axis.freqToX(freq));
        p.setPen(QColor(0, 96, 128, 196));
        p.drawLine(QPointF(x, -3 * div), QPointF(x, 4 * div));
        const QString label = freqLabel(freq);
        if (label.isEmpty())
            continue;
        p.setPen(QColor(233, 233, 255, 196));
        p.drawText(
            QRect(x - (boxW - 1) / 2, int(4 * div + float(boxH) / 2) - (boxH - 1) / 2, boxW, boxH),
            Qt::AlignCenter, label);
    }
    p.scale(1, -1);
    drawMeasurement(p);
    for (int i = 0; i < shownOutputs(); ++i)
        if (curveShown(i))
            drawCurve(p, *m_curves[i]);
    p.resetTransform();
    drawReadout(p);
}

// ---- editing with the mouse -----------------------------------------------------------------

int eqwin::hitFilter(const QPoint &pt) const
{
    if (!m_current)
        return -1;
    for (int i = 0; i < kFilters; ++i) {
        // A bypassed channel draws no band points: nothing there to drag.
        if (m_current->bypass && !m_current->filters[i].isCrossover())
            continue;
        if (m_current->hitRects[i].contains(pt))
            return i;
    }
    return -1;
}

void eqwin::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A press is judged against what the store holds now (a bypass or a link rule may have
    // changed it since the graph last drew).
    followStore();
    const QPoint pt = m_axis.widgetToPlot(event->pos().x(), event->pos().y());
    m_pressed = hitFilter(pt);
    m_dragging = m_pressed >= 0;
    m_cursor = event->pos();
    m_wheel.reset();
    if (m_current)
        m_current->selected = m_pressed;
    changed();
}

void eqwin::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_dragging) {
        m_dragging = false;
        changed();
    }
}

eqwin_filter *eqwin::pressedFilter() const
{
    if (m_pressed < 0 || m_pressed >= kFilters || !m_current || !m_current->filters[m_pressed].pf)
        return nullptr;
    return &m_current->filters[m_pressed];
}

void eqwin::setHovered(int fi)
{
    if (fi == m_hovered)
        return;
    m_hovered = fi;
    setCursor(fi >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    changed();
}

void eqwin::leaveEvent(QEvent *)
{
    setHovered(-1);
}

void eqwin::edited(int fi, bool moved)
{
    eqwin_curve &c = *m_current;
    c.centreHitRect(fi);
    remember(m_channel, fi);
    if (c.attached)
        c.sum();
    changed();
    emit filterchanged(m_channel, fi, c.filters[fi].pf);
    if (moved)
        emit linkeq_filter(m_channel, fi);
}

void eqwin::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pt = m_axis.widgetToPlot(event->pos().x(), event->pos().y());
    if (event->buttons() != Qt::LeftButton) {
        m_pressed = -1;
        m_dragging = false;
        setHovered(hitFilter(pt));
        return;
    }
    if (!pressedFilter())
        return;
    setHovered(m_pressed);
    m_cursor = event->pos();
    eqwin_curve &c = *m_current;
    eqwin_filter &f = c.filters[m_pressed];
    c.selected = m_pressed;
    // Shift holds the frequency (the gain alone moves), Ctrl holds the gain.
    const bool keepFreq = c.fixedFreq || (event->modifiers() & Qt::ShiftModifier);
    const bool keepGain = (event->modifiers() & Qt::ControlModifier) && !keepFreq;
    float deltaFreq = 0.0f, deltaGain = 0.0f;
    if (!keepFreq) {
        const float F = m_axis.xToFreq(float(pt.x()));
        deltaFreq = F - f.pf->freq;
        f.setFreq(F);
    }
    if (!keepGain) {
        const float D = m_axis.yToDb(float(pt.y()));
        deltaGain = D - f.pf->G;
        f.setGain(D);
    }
    qCDebug(lcEq, "updateFilterFromMouseMove-> chn[%d] freq:%f,gain:%f", m_channel,
            double(f.pf->freq), double(f.pf->G));
    edited(m_pressed, deltaGain != 0.0f || deltaFreq != 0.0f);
}

void eqwin::wheelEvent(QWheelEvent *event)
{
    event->accept();
    // The pressed point keeps the wheel until the mouse moves; after that, the wheel turns
    // whichever point is under the pointer.
    if (!pressedFilter()) {
        followStore();
        const QPoint at = event->position().toPoint();
        const int under = hitFilter(m_axis.widgetToPlot(at.x(), at.y()));
        if (under < 0 || !m_current)
            return;
        m_pressed = under;
        m_current->selected = under;
        m_wheel.reset();
        setHovered(under);
        changed();
    }
    if (!pressedFilter())
        return;
    eqwin_curve &c = *m_current;
    eqwin_filter &f = c.filters[m_pressed];
    const int notches = m_wheel.take(event);
    // Graphic mode fixes Q (and the wheel changes nothing there).
    if (notches == 0 || c.fixedFreq)
        return;
    if (f.wheelStep(notches) == 0.0f)
        return;
    edited(m_pressed, true);
}

namespace
{

// Frequencies step in whole Hz (tenths below 100 Hz), as the band editor shows them.
float editorFrequency(float f)
{
    return f >= 100.0f ? std::round(f) : std::round(f * 10.0f) / 10.0f;
}

} // namespace

// Arrow keys nudge the selected point: left and right by 1/24 octave (Shift: 1/240, at least
// one step of the editor), up and down by 0.5 dB (Shift: the editor's 0.1 dB).
void eqwin::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const bool horizontal = key == Qt::Key_Left || key == Qt::Key_Right;
    const bool vertical = key == Qt::Key_Up || key == Qt::Key_Down;
    if (!horizontal && !vertical) {
        QWidget::keyPressEvent(event);
        return;
    }
    followStore();
    eqwin_curve *c = m_current;
    const int fi = c ? c->selected : -1;
    if (fi < 0 || fi >= kFilters || !c->filters[fi].pf ||
        (c->bypass && !c->filters[fi].isCrossover())) {
        event->ignore();
        return;
    }
    event->accept();
    eqwin_filter &f = c->filters[fi];
    const bool fine = event->modifiers() & Qt::ShiftModifier;
    const float dir = (key == Qt::Key_Right || key == Qt::Key_Up) ? 1.0f : -1.0f;
    if (horizontal) {
        if (c->fixedFreq || !std::isfinite(f.pf->freq))
            return;
        const float old = f.pf->freq;
        float next = editorFrequency(old * std::exp2(dir / (fine ? 240.0f : 24.0f)));
        if (next == editorFrequency(old))
            next = editorFrequency(old) + dir * (old >= 100.0f ? 1.0f : 0.1f);
        f.setFreq(next);
        if (f.pf->freq == old)
            return;
    } else {
        if (f.isCrossover() || !std::isfinite(f.pf->G))
            return;
        const float old = f.pf->G;
        f.setGain(std::round((old + dir * (fine ? 0.1f : 0.5f)) * 10.0f) / 10.0f);
        if (f.pf->G == old)
            return;
    }
    edited(fi, true);
}

void eqwin::drawReadout(QPainter &p)
{
    const eqwin_filter *f = pressedFilter();
    if (!m_dragging || !f)
        return;
    const paramfilter &pf = *f->pf;
    const QString freq = pf.freq >= 100.0f ? QString::number(std::lround(pf.freq))
                                           : QString::number(double(pf.freq), 'f', 1);
    QString text = freq + QStringLiteral(" Hz");
    if (f->isCrossover())
        text += QStringLiteral("  %1 dB/oct").arg(6 * std::lround(pf.enable));
    else
        text +=
            QStringLiteral("  %1 dB  Q %2")
                .arg(QString::number(double(pf.G), 'f', 1), QString::number(double(pf.Q), 'f', 1));
    const QFontMetrics fm(font());
    QRect box = fm.boundingRect(text).adjusted(-6, -3, 6, 3);
    // Beside the cursor, flipped to stay inside the graph near its right and top edges.
    QPoint at = m_cursor + QPoint(16, -box.height() - 8);
    if (at.x() + box.width() > width())
        at.setX(m_cursor.x() - 16 - box.width());
    if (at.y() < 0)
        at.setY(m_cursor.y() + 16);
    box.moveTopLeft(at);
    p.setPen(QColor(233, 233, 255));
    p.setBrush(QColor(0, 0, 0, 200));
    p.drawRect(box);
    p.drawText(box, Qt::AlignCenter, text);
}
