#include "MicMainPanel.h"

#include "DesignScale.h"
#include "LanguageManager.h"
#include "MicConfPanel.h"
#include "MicEQPanel.h"
#include "ResourceImages.h"
#include "mLabel.h"

#include <QLabel>
#include <QVBoxLayout>

MicMainPanel::MicMainPanel(dspctrlservice *service)
    : m_conf(new MicConfPanel(service, this)), m_eq(new MicEQPanel(service, this)),
      m_layout(new QVBoxLayout(this)), m_topBar(new QLabel(this)), m_title(new QLabel(this)),
      m_close(new mLabel(this))
{
    setWindowFlags(Qt::FramelessWindowHint);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(m_conf);
    m_layout->addWidget(m_eq);
    m_topBar->setObjectName(QStringLiteral("subWidgetTitle"));
    m_topBar->lower();
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setScaledContents(true);
    m_close->setPixmap(resImage(QStringLiteral("Common/close0.png")));
    setTitleBarHeight(36);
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
    m_layout->setContentsMargins(int(scaleX(20)), int(scaleY(40)), int(scaleX(20)),
                                 int(scaleY(20)));
    m_topBar->setGeometry(0, 0, width(), int(scaleY(36)));
    QFont f = scaledFont(28);
    m_title->setFont(f);
    m_title->setGeometry(int(scaleX(10)), int(scaleY(10)), int(scaleX(300)), int(scaleY(30)));
    m_close->setGeometry(scaleRect(toDesignX(width()) - 42, 10, 36, 20));
}
