/*
 * Shows three buttons, for the EQ mode, the reset and the bypass, and turns clicks into signals
 * for the owner. The mode and bypass states live in m_graphic and m_bypass; a click flips the
 * flag, sets the button from it and then emits the new value. The EQ itself is not touched here.
 */
#include "eqSet.h"

#include "DesignScale.h"
#include "LanguageManager.h"
#include "Logging.h"
#include "eqBtn.h"

#include <QDebug>

eqSet::eqSet(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_palette = palette();
    m_palette.setColor(QPalette::ButtonText, Qt::white);
    for (int i = 0; i < 3; ++i) {
        auto *b = new eqBtn(this);
        m_buttons[i] = b;
        b->setIndex(i);
        b->setObjectName(QStringLiteral("EqSetBtn"));
        b->setCursor(Qt::PointingHandCursor);
        b->setPalette(m_palette);
        // The reset button is a plain action and holds no checked state.
        b->setCheckable(i != 1);
        connect(b, &eqBtn::onclicked, this, &eqSet::onclicked_slot);
    }
    m_buttons[0]->setToolTip(langText("norva.tip.eqMode"));
    m_buttons[1]->setToolTip(langText("norva.tip.eqFlat"));
    m_buttons[2]->setToolTip(langText("norva.tip.eqBypass"));
    retranslate();
}

void eqSet::retranslate()
{
    // Chosen from the current mode, so a language change keeps the right caption.
    m_buttons[0]->setText(langText(m_graphic ? "main.peqmode" : "main.geqmode"));
    m_buttons[1]->setText(langText("main.reseteq"));
    m_buttons[2]->setText(langText("main.bypasseq"));
}

// For a bypass state set from outside. The flag follows the button, so the next click toggles from
// what is shown, and setBypassEQ is not emitted here.
void eqSet::setBypassChecked(bool on)
{
    m_bypass = on;
    m_buttons[2]->setChecked(on);
}

void eqSet::onclicked_slot(int i, const QString &title)
{
    switch (i) {
    case 0:
        m_graphic = !m_graphic;
        m_buttons[0]->setChecked(m_graphic);
        // The button names the mode a click goes back to.
        m_buttons[0]->setText(langText(m_graphic ? "main.peqmode" : "main.geqmode"));
        emit setPEQMode(m_graphic);
        break;
    case 1:
        emit ResetEQ();
        break;
    case 2:
        m_bypass = !m_bypass;
        m_buttons[2]->setChecked(m_bypass);
        emit setBypassEQ(m_bypass);
        break;
    default:
        break;
    }
    qCDebug(lcEq, "[eqSet] btn: i=%d,%s", i, qPrintable(title));
}

void eqSet::resizeEvent(QResizeEvent *)
{
    const float W = float(width()), H = float(height());
    QFont f = scaledFont(14);
    for (int i = 0; i < 3; ++i) {
        // Rows of an eighth of the height with equal gaps: at 400 they start at 50, 150 and 250,
        // each 50 high.
        m_buttons[i]->setGeometry(int(0.03f * W), int(float(1 + 2 * i) * 0.125f * H),
                                  int(W - 2 * 0.03f * W), int(0.125f * H));
        m_buttons[i]->setFont(f);
    }
}
