/*
 * Lays out eight captions with the same scaling and one-unit gaps as the delay rows, and takes
 * their texts from the current language by key.
 */
#include "outchn_delay_title.h"

#include "DesignScale.h"
#include "LanguageManager.h"
#include "WhiteText.h"

#include <QLabel>

namespace
{
// The last three share the place of the rows' single group column, 49 apiece where that column is
// 147 wide; both tables must change together.
const int kTitleWidths[outchn_delay_title::kColumns] = {139, 60, 360, 60, 79, 49, 49, 49};
const char *const kKeys[outchn_delay_title::kColumns] = {
    "delay.ch.name", "delay.ms",  "delay.delay", "delay.cm",
    "delay.phase",   "delay.gp1", "delay.gp2",   "delay.gp3"};
} // namespace

outchn_delay_title::outchn_delay_title(QWidget *parent) : QWidget(parent)
{
    for (QLabel *&l : m_labels) {
        l = new QLabel(this);
        l->setAlignment(Qt::AlignCenter);
        setWhiteText(l);
    }
    retranslate();
}

void outchn_delay_title::retranslate()
{
    for (int i = 0; i < kColumns; ++i)
        m_labels[i]->setText(langText(kKeys[i]));
}

void outchn_delay_title::resizeEvent(QResizeEvent *)
{
    QFont f = scaledFont(20);
    int x = 0;
    for (int i = 0; i < kColumns; ++i) {
        m_labels[i]->setGeometry(scaleRect(x, 0, kTitleWidths[i], 29));
        m_labels[i]->setFont(f);
        x += kTitleWidths[i] + 1;
    }
}
