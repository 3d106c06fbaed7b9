/*
 * Builds a check box from two labels, a picture and a text, and toggles it on a left press. The
 * state selects one of two pixmaps in showState, and each resize reloads both at the new size and
 * places the text beside the picture. Only a press emits onclicked: setChecked changes the picture
 * silently, so an owner can show a stored state without getting it back as a user's change.
 */
#include "mCheckBox.h"

#include "DesignScale.h"
#include "Logging.h"
#include "ResourceImages.h"

#include <QDebug>
#include <QLabel>
#include <QMouseEvent>

namespace
{

// Narrower strips (more outputs) leave less room between the box and its text.
int gapFor(int outputs)
{
    if (outputs <= 5)
        return 20;
    if (outputs <= 7)
        return 12;
    if (outputs <= 9)
        return 10;
    if (outputs <= 11)
        return 6;
    return 2;
}

} // namespace

mCheckBox::mCheckBox(QWidget *parent)
    : QWidget(parent), m_image(new QLabel(this)), m_text(new QLabel(this))
{
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_checkedPixmap = resImage(QStringLiteral("checkbox1.png"));
    m_uncheckedPixmap = resImage(QStringLiteral("checkbox0.png"));
    setCursor(Qt::PointingHandCursor);
}

void mCheckBox::setTitle(const QString &title)
{
    m_title = title;
    m_text->setText(title);
}

void mCheckBox::setChecked(bool on)
{
    m_checked = on;
    showState();
}

void mCheckBox::setTextFont(const QFont &font)
{
    setFont(font);
    m_text->setFont(font);
}

void mCheckBox::setTextColor(const QColor &color)
{
    QPalette p = m_text->palette();
    p.setColor(QPalette::WindowText, color);
    m_text->setPalette(p);
}

void mCheckBox::setActive(bool on)
{
    setTextColor(on ? Qt::white : Qt::black);
    setEnabled(on);
}

void mCheckBox::setOutputCount(int outputs)
{
    // Takes effect at the next resize, where the gap is worked out, so set it before the geometry.
    m_outputs = outputs;
}

void mCheckBox::showState()
{
    m_image->setPixmap(m_checked ? m_checkedPixmap : m_uncheckedPixmap);
}

void mCheckBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    qCDebug(lcUi, "mCheckBox:mousePressEvent");
    m_checked = !m_checked;
    // The picture changes before the signal goes out, so a directly connected slot that calls
    // setChecked has the last word.
    showState();
    emit onclicked(m_index, m_title, m_checked);
}

void mCheckBox::resizeEvent(QResizeEvent *)
{
    const int h = height();
    const int side = h / 2;
    // A height of 40 gives a picture of 20 placed 10 down, which centres it.
    m_image->setGeometry(0, h / 4, side, side);
    const QSize sz(side, side);
    // Scaled from the resource again, not from the current pixmap, so repeated resizes do not blur
    // it.
    m_checkedPixmap = resImageScaled(QStringLiteral("checkbox1.png"), sz);
    m_uncheckedPixmap = resImageScaled(QStringLiteral("checkbox0.png"), sz);
    showState();
    const int gap = int(scaleX(gapFor(m_outputs)));
    m_text->setGeometry(side + gap, 0, std::max(0, int(width() - side - scaleX(2))), h);
}
