/*
 * Draws the equaliser graph of the output channels and keeps it in step with the parameter record.
 * The curves point straight into that record, which setParam hands over, so an edit made elsewhere
 * shows up as a difference between the record and the copy in m_drawn. followStore finds such
 * differences, recomputes the affected curves and asks for one repaint. Operations called from
 * outside change a curve directly, then lay it out or sum it again before requesting the paint.
 * Painting works in plot coordinates whose origin is the left end of the 0 dB line.
 */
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

// Indexed by output channel. A missing entry would still compile and leave that channel with an
// invalid default QColor.
const QColor kColours[kChannels] = {
    {1, 143, 215},   {229, 0, 131},   {0, 155, 77},   {201, 201, 201},
    {176, 75, 135},  {86, 169, 184},  {240, 134, 25}, {95, 167, 119},
    {132, 255, 255}, {185, 246, 202}, {203, 220, 57}, {231, 0, 249},
};

const float kGridFreqs[] = {20,   30,   40,   50,   60,   70,   80,    90,    100,  200,
                            300,  400,  500,  600,  700,  800,  900,   1000,  2000, 3000,
                            4000, 5000, 6000, 7000, 8000, 9000, 10000, 20000, 24000};

// Grid frequencies without an entry here give an empty string, and paintEvent then draws their
// line without text: 200 has a line only, 1000 also gets "1K".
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
    // Each curve keeps the address of the one shared axis, so a new size or dB scale reaches them
    // together, but their points stay old until layout() runs.
    for (int i = 0; i < kChannels; ++i)
        m_curves[i] = std::make_unique<eqwin_curve>(i, &m_axis);
    m_current = m_curves[0].get();
    showChannels(true);
    // Without tracking, Qt sends move events only while a button is held, and the point under an
    // idle mouse could not be highlighted.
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
    // Until setParam has run there is no record to compare with.
    if (!m_param)
        return;
    const ParamStore &s = paramStore();
    Drawn &d = *m_drawn;
    const int n = shownOutputs();
    // The comparison must come before the copies below, which overwrite what was last drawn.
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
            // Comparing bytes rather than floats matters for a broken record: a NaN never equals
            // itself as a float and would cause a recompute on each pass.
            if (std::memcmp(&d.filters[ci][fi], c.filters[fi].pf, sizeof(paramfilter)) == 0)
                continue;
            c.filters[fi].layoutPoint();
            c.centreHitRect(fi);
            d.filters[ci][fi] = *c.filters[fi].pf;
            resum = true;
        }
        // Summed once per curve, after its changed filters have been laid out, however many of
        // them changed.
        if (resum) {
            c.sum();
            repaint = true;
        }
    }
    // The generation drawn is not recorded here, so passes keep asking for a repaint until it is;
    // Qt merges the requests.
    if (m_measurements && m_measurements->generation() != m_measurementsDrawn)
        repaint = true;
    if (repaint || m_channel != m_scaledFor) {
        m_scaledFor = m_channel;
        const float scale = overlayScale();
        if (scale != m_axis.dbPerDiv) {
            m_axis.dbPerDiv = scale;
            // Point heights depend on the dB scale, so hidden curves are laid out too; otherwise
            // they would reappear at the old scale.
            for (int i = 0; i < kChannels; ++i)
                if (m_curves[i]->attached)
                    m_curves[i]->layout();
            repaint = true;
        }
    }
    if (repaint)
        update();
}

void eqwin::remember(int ci, int fi)
{
    // An unattached filter has no record entry to copy, hence the check on pf.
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

// The curves keep pointers into p, so the record must outlive its use here and must not move.
// Curves from count upwards keep whatever they were attached to before.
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
    // These are filter indices on the curve being left; kept, they would pick out the
    // same-numbered point of the new channel.
    m_pressed = m_hovered = -1;
    m_dragging = false;
    m_current = nullptr;
    m_channel = ci;
    m_buttons[ci]->setChecked(true);
    m_current = m_curves[ci].get();
    m_current->layout();
    // Needs m_channel set already: the channel now differs from m_scaledFor, so the dB scale is
    // chosen again before the paint.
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
    // With src null or already the record's own entry, the values are in place and only the
    // drawing has to catch up.
    if (src && src != f.pf)
        *f.pf = *src;
    f.layoutPoint();
    c.centreHitRect(fi);
    // Noted as drawn, so the next followStore does not recompute this filter a second time.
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
    // Reported after the layout, so a listener sees the reset curve. Crossovers lie outside the
    // kEqBands range and are not reported.
    for (int i = 0; i < kEqBands; ++i)
        if (c.filters[i].pf)
            emit filterchanged(ci, i, c.filters[i].pf);
    qCDebug(lcEq, "eqwin-> reset:chn=%d", ci);
}

// Sets the flag of the curve, not the record's eq_bypass. followStore compares the two and puts
// the record's value back on the curve if they differ.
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
    // Filter points are measured upwards from the 0 dB line while widget y grows downwards, hence
    // the subtraction. fi is not checked and must be a valid filter index.
    return QPoint(int(m_axis.leftMargin + f.x), int(m_axis.zeroY - f.y));
}

void eqwin::slot_chn_selected(int ci)
{
    m_pressed = m_hovered = -1;
    m_dragging = false;
    if (validChannel(ci))
        m_curves[ci]->layout();
    // The click may have unchecked the current channel's button; checking it again keeps that
    // curve shown. m_channel itself does not change here.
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
    // The buttons share 90% of the height, with half a button's height above the first: at h = 600
    // with 6 outputs, v is 90, the first starts at 45 and the last ends at 585.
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
    // Group 0 means not linked, so two unlinked channels do not count as partners. A bridged
    // channel is shown whatever its button says.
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
        // Runs before the skip below, so the hit rectangles follow the points on curves that show
        // no markers as well.
        c.centreHitRect(i);
        const eqwin_filter &f = c.filters[i];
        if (!current || !f.pf)
            continue;
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        // Bypass hides the band markers, but crossovers keep their squares because they still act
        // on the curve.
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
    // From here x = 0 is the left edge of the plot and y = 0 the 0 dB line, with y still growing
    // downwards.
    p.translate(double(m_axis.leftMargin), double(m_axis.zeroY));
    QFont f = scaledFont(12);
    p.setFont(f);
    const float div = m_axis.div, plotW = m_axis.plotW;
    p.setPen(QColor(0, 64, 128, 196));
    p.drawLine(QPointF(0, 0), QPointF(plotW, 0));
    // Eight lines from -3 to +4 divisions, so i = 3 falls on y = 0. The four short ticks divide
    // each gap into fifths; nothing follows the last line, so it gets none.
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
    // Curves have y growing upwards. The flip has to come after the grid labels, which would
    // otherwise be drawn mirrored.
    p.scale(1, -1);
    drawMeasurement(p);
    for (int i = 0; i < shownOutputs(); ++i)
        if (curveShown(i))
            drawCurve(p, *m_curves[i]);
    // The readout is placed from the cursor in widget coordinates, so the shift and the flip must
    // be undone first.
    p.resetTransform();
    drawReadout(p);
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
    // For a crossover, enable holds the slope in steps of 6 dB per octave: 4 reads as 24 dB/oct,
    // and 0 is off.
    if (f->isCrossover())
        text += QStringLiteral("  %1 dB/oct").arg(6 * std::lround(pf.enable));
    else
        text +=
            QStringLiteral("  %1 dB  Q %2")
                .arg(QString::number(double(pf.G), 'f', 1), QString::number(double(pf.Q), 'f', 1));
    // The widget font set in layoutContents has to match the painter's font from paintEvent, or
    // the box would not fit its text.
    const QFontMetrics fm(font());
    QRect box = fm.boundingRect(text).adjusted(-6, -3, 6, 3);
    // Beside the cursor, flipped to stay inside the graph near its right and top edges.
    QPoint at = m_cursor + QPoint(16, -box.height() - 8);
    // In a graph 800 wide, a box 120 wide at cursor x = 750 would end at 886, so it moves left of
    // the cursor to x = 614.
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
