// Editing on the graph: a band's point dragged with the mouse, its Q with the wheel, nudged
// with the arrow keys.
#include "Logging.h"
#include "eqwin.h"

#include <QDebug>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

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
