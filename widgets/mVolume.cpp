/*
 * Keeps a number display and a knob at the same dB value and passes changes from either one to the
 * owner. A child reports a user's change through its signal; the matching slot here sets the other
 * child, then re-emits the value. The children's setValue() emits nothing, so the two slots cannot
 * trigger each other in a loop, and setValue() here changes both without sending valueChanged_db.
 */
#include "mVolume.h"

#include "DesignScale.h"
#include "mVolume_knob.h"
#include "mVolume_numdb.h"

#include <QPainter>
#include <algorithm>

mVolume::mVolume(QWidget *parent, float min, float max)
    : QWidget(parent), m_numdb(new mVolume_numdb(this)), m_knob(new mVolume_knob(this))
{
    m_numdb->setRange(min, max);
    m_knob->setRange(min, max);
    connect(m_numdb, &mVolume_numdb::valueChanged_db, this, &mVolume::slot_valueChanged_db_numdb);
    connect(m_knob, &mVolume_knob::valueChanged_db, this, &mVolume::slot_valueChanged_db_knob);
    connect(m_numdb, &mVolume_numdb::focusIn, this, &mVolume::slot_focusIn);
    connect(m_knob, &mVolume_knob::focusIn, this, &mVolume::slot_focusIn);
}

void mVolume::setValue(float v)
{
    v = std::max(-40.0f, std::min(v, 6.0f));
    m_knob->setValue(v);
    m_numdb->setValue(v);
    update();
}

void mVolume::slot_valueChanged_db_numdb(float db)
{
    m_knob->setValue(db);
    emit valueChanged_db(db);
}

void mVolume::slot_valueChanged_db_knob(float db)
{
    m_numdb->setValue(db);
    emit valueChanged_db(db);
}

void mVolume::slot_focusIn()
{
    emit focusIn();
}

void mVolume::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(46, 46, 46));
    p.drawRoundedRect(rect(), scaleY(9), scaleY(9));
}

void mVolume::resizeEvent(QResizeEvent *)
{
    const int w = width(), h = height();
    const int nh = h / 4;
    m_numdb->setGeometry(0, 0, w, nh);
    // The knob is a square centred below the display, which takes the top quarter. If both margins
    // scale to 6, an 80 x 100 widget gives nh = 25 and s = min(69, 74) = 69. The lower bound of 0
    // keeps a tiny widget from producing a negative size.
    const int s = std::max(0, int(std::min(h - nh - scaleY(6), w - scaleX(6))));
    m_knob->setGeometry((w - s) / 2, nh + (h - nh - s) / 2, s, s);
}
