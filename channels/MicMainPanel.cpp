/*
 * Stacks the microphone settings panel above the equaliser in a frameless window with its own
 * title strip. Both panels get the same service and handle their own edits, so this class only
 * deals with layout, texts and closing.
 */
#include "MicMainPanel.h"

#include "DesignScale.h"
#include "LanguageManager.h"
#include "MicConfPanel.h"
#include "MicEQPanel.h"
#include "mLabel.h"

#include <QLabel>
#include <QVBoxLayout>

MicMainPanel::MicMainPanel(dspctrlservice *service)
    : m_conf(new MicConfPanel(service, this)), m_eq(new MicEQPanel(service, this)),
      m_layout(new QVBoxLayout(this)), m_topBar(new QLabel(this)), m_title(new QLabel(this)),
      m_close(new mLabel(this))
{
    // With no system frame there is no system close button, so m_close takes its place.
    setWindowFlags(Qt::FramelessWindowHint);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(m_conf);
    m_layout->addWidget(m_eq);
    setUpTitleStrip(m_topBar, m_close);
    connect(m_close, &mLabel::onclicked, this, &MicMainPanel::slot_onclicked_close);
    retranslate();
}

void MicMainPanel::retranslate()
{
    m_title->setText(langText("KTV"));
    m_conf->retranslate();
    m_eq->retranslate();
}

void MicMainPanel::slot_onclicked_close(int, const QString &)
{
    close();
}

void MicMainPanel::resizeEvent(QResizeEvent *event)
{
    MoveableWidget::resizeEvent(event);
    // The top margin of 40 clears the title, which starts at 10 and is 30 high.
    m_layout->setContentsMargins(int(scaleX(20)), int(scaleY(40)), int(scaleX(20)),
                                 int(scaleY(20)));
    placeTitleStrip(m_topBar, m_title, QRectF(10, 10, 300, 30), m_close, 10);
}
