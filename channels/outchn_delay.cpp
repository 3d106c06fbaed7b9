/*
 * Shows a row of delay and phase controls for each output channel, working directly on the
 * channels of the gcsx_param given to setParam. A row reports a change by signal; the window
 * passes it on and, for a delay, moves the other shown rows of the same group. refreshAll makes
 * the rows read the parameters again. Rows beyond the shown outputs exist but stay hidden, and the
 * window's height follows the number shown.
 */
#include "outchn_delay.h"

#include "DesignScale.h"
#include "LanguageManager.h"
#include "Logging.h"
#include "ParamLimits.h"
#include "ParamStore.h"
#include "WhiteText.h"
#include "mLabel.h"
#include "outchn_delay_out.h"
#include "outchn_delay_title.h"

#include <QDebug>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

namespace
{
int shownRows()
{
    return shownOutputs();
}
} // namespace

outchn_delay::outchn_delay()
    : m_title(new mLabel(this)), m_close(new mLabel(this)), m_topBar(new QLabel(this)),
      m_distances(new QPushButton(QStringLiteral("Distances..."), this)),
      m_panel(new QWidget(this)), m_header(new outchn_delay_title(this))
{
    m_distances->setObjectName(QStringLiteral("phaseBtn")); // the window's own button look
    m_distances->setToolTip(langText("norva.tip.distances"));
    m_distances->setCursor(Qt::PointingHandCursor);
    connect(m_distances, &QPushButton::clicked, this, &outchn_delay::distancesRequested);
    setUpTitleStrip(m_topBar, m_close);
    m_title->setObjectName(QStringLiteral("delayTitle"));
    setWhiteText(m_title);
    QPalette bg = palette();
    bg.setColor(QPalette::Window, QColor(45, 45, 45));
    setPalette(bg);
    setAutoFillBackground(true);
    // Rows are created for all channels, so a change in the number shown needs only
    // updateVisibility.
    for (int i = 0; i < kChannels; ++i) {
        m_rows[i] = new outchn_delay_out(this);
        connect(m_rows[i], &outchn_delay_out::delaychanged, this,
                &outchn_delay::slot_outdelaychanged);
        connect(m_rows[i], &outchn_delay_out::phasechanged, this,
                &outchn_delay::slot_outphasechanged);
    }
    connect(m_close, &mLabel::onclicked, this, &outchn_delay::slot_onclicked_close);
    retranslate();
    updateVisibility();
}

// The window and its rows keep pointers into param, so it must not be null and must outlive their
// use.
void outchn_delay::setParam(gcsx_param *param)
{
    m_param = param;
    for (int i = 0; i < kChannels; ++i)
        m_rows[i]->setChannel(&param->chn[i], i);
}

void outchn_delay::updateVisibility()
{
    for (int i = 0; i < kChannels; ++i)
        m_rows[i]->setVisible(i < shownRows());
}

void outchn_delay::refreshAll()
{
    for (outchn_delay_out *row : m_rows)
        row->refresh();
    // A hidden window is left alone, because showEvent sizes and centres it when it opens.
    if (isVisible())
        placeOnShow();
}

void outchn_delay::retranslate()
{
    m_title->setText(langText("delay"));
    m_header->retranslate();
    for (outchn_delay_out *row : m_rows) {
        // Blocking the row keeps a change of texts from going out as a change of delay or phase.
        const QSignalBlocker block(row);
        row->retranslate();
    }
}

void outchn_delay::slot_onclicked_close(int, const QString &)
{
    close();
}

// A row in a delay group takes its partners along by the same amount; each stops on its own
// at 0 or 10 ms.
void outchn_delay::slot_outdelaychanged(int ci, float delta)
{
    // The row that was moved is announced first, ahead of its partners.
    emit outdelaychanged(ci);
    if (ci < 0 || ci >= kChannels)
        return;
    const int g = m_rows[ci]->group();
    for (int c = 0; c < shownRows(); ++c) {
        // Group 0 means no group. The loop covers shown rows only, so a hidden channel keeps its
        // delay even if its group matches.
        if (g == 0 || c == ci || m_rows[c]->group() != g || !m_param)
            continue;
        float &d = m_param->chn[c].delay;
        // With a delta of +0.5, a partner at 3.0 goes to 3.5 and one at 9.8 stops at 10. A
        // following -0.5 takes that one to 9.5, so the old spacing is not restored after a stop.
        d = limits::kDelay.clamp(delayOrZero(d) + delayOrZero(delta));
        m_rows[c]->refresh();
        // Sent after the new delay is stored, so a receiver that reads the parameters finds the
        // new value.
        emit outdelaychanged(c);
    }
    qCDebug(lcUi, "slot_outdelaychanged-> ci=%d", ci);
}

void outchn_delay::slot_outphasechanged(int ci)
{
    emit outphasechanged(ci);
}

// Groups are kept by the rows themselves.
void outchn_delay::slot_groupslotchanged(int, int) {}

void outchn_delay::placeOnShow()
{
    // Each shown row adds 65 design units of height: 8 rows give 520, and the last of them ends at
    // 88 + 8 * 46 = 456.
    resize(scaleRect(0, 0, 930, shownRows() * 65).size());
    centerOnDesktop();
}

void outchn_delay::showEvent(QShowEvent *event)
{
    placeOnShow();
    MoveableWidget::showEvent(event);
}

void outchn_delay::resizeEvent(QResizeEvent *event)
{
    MoveableWidget::resizeEvent(event);
    // The size is turned back into design units so that offsets from the right edge, such as w -
    // 220, can be worked out before scaleRect scales them.
    const double w = toDesignX(width());
    const double h = toDesignY(height());
    placeTitleStrip(m_topBar, m_title, QRectF(9, 6, 160, 29), m_close, 6, 60);
    m_distances->setGeometry(scaleRect(w - 220, 5, 150, 26));
    m_distances->setFont(scaledFont(16));
    // The button overlaps the title strip and must lie above it to be seen and clicked; the panel
    // is lowered to stay behind the rows.
    m_distances->raise();
    m_panel->setGeometry(scaleRect(6, 30, w - 12, h - 36));
    m_panel->lower();
    m_header->setGeometry(scaleRect(39, 53, w - 78, 29));
    // Rows follow each other every 46 units below the header, which ends at 82; row 2 starts at 88
    // + 92 = 180.
    for (int i = 0; i < shownRows(); ++i)
        m_rows[i]->setGeometry(scaleRect(39, 88 + 46 * i, w - 78, 46));
}
