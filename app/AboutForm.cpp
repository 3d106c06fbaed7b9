/*
 * Builds a frameless window whose text is put together afresh from the parameter store and the log
 * state at each refresh. A change of model reaches the screen through slot_product_model_changed,
 * which refills the texts and then fits their fonts; a resize places the children first and fits
 * the fonts after.
 */
#include "AboutForm.h"

#include "DesignScale.h"
#include "LanguageManager.h"
#include "Logging.h"
#include "ParamStore.h"
#include "ProductModel.h"
#include "ResourceImages.h"
#include "mLabel.h"

#include <QDebug>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QTextBrowser>

AboutForm::AboutForm()
    : m_textStyle(QStringLiteral("QTextBrowser{\nbackground-color:rgba(0,0,0,0);\nborder:none;\n"
                                 "color:rgb(240,240,240);\n}"))
{
    setWindowFlags(Qt::FramelessWindowHint);
    setAutoFillBackground(true);
    m_close = new mLabel(this);
    m_close->setCursor(Qt::PointingHandCursor);
    m_title = new mLabel(this);
    m_title->setText(langText("about"));
    m_content = new QWidget(this);
    m_logo = new QLabel(m_content);
    m_logo->setStyleSheet(QStringLiteral("border-image:url(:/res/imgs/Common/NORVA_Logo.png);"));
    m_text = new QTextBrowser(m_content);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text->setStyleSheet(m_textStyle);
    m_text->setText(aboutText());
    m_ok = new QPushButton(m_content);
    m_ok->setText(langText("about.ok"));
    connect(m_close, &mLabel::onclicked, this, &AboutForm::slot_onclose);
    connect(m_ok, &QPushButton::clicked, this, &AboutForm::slot_onOK);
    initNorvaResources();
}

// The build stamp is the time this source was compiled, so a build that does not recompile it
// keeps the earlier date and time.
QString AboutForm::aboutText()
{
    const uint32_t v = paramStore().param.version;
    qCDebug(lcUi, "k7->Version=%2X", v);
    // The four strings fill %1 to %4 in one pass. Each later arg takes the lowest marker left, so
    // major, minor and patch must stay in this order to land on %5, %6 and %7.
    return QStringLiteral("Build [%1 %2]\r\n\r\nPC Version: V%3\r\n\r\nDSP Version:%4 DSP "
                          "V%5.%6.%7\r\n\r\n")
               .arg(QStringLiteral(__DATE__), QStringLiteral(__TIME__), QLatin1String(kVersion),
                    modelDisplayName())
               .arg(versionMajor(v))
               .arg(versionMinor(v))
               .arg(versionPatch(v)) +
           logHint();
}

// How a user gets a log to send with a problem report.
QString AboutForm::logHint()
{
    const QString file = Logging::currentFile();
    if (!file.isEmpty())
        return QStringLiteral("Log: %1").arg(file);
    return langText("norva.ui.logHint");
}

QString AboutForm::shownText() const
{
    return m_text->toPlainText();
}

void AboutForm::refreshText()
{
    m_title->setText(langText("about"));
    m_text->setText(aboutText());
    m_ok->setText(langText("about.ok"));
    fitTexts();
}

void AboutForm::fitTexts()
{
    QFont title = scaledFont(28);
    title.setWeight(60);
    fitTextFont(m_title, title);
    fitTextFont(m_text, scaledFont(24));
    fitTextFont(m_ok, scaledFont(24));
}

void AboutForm::slot_product_model_changed()
{
    refreshText();
}

void AboutForm::slot_onclose(int, const QString &)
{
    close();
    qCDebug(lcUi, "onclose");
}

void AboutForm::slot_onOK()
{
    close();
    qCDebug(lcUi, "onclose");
}

void AboutForm::resizeEvent(QResizeEvent *event)
{
    // Back to design units, so the close button keeps its distance from the right edge: with W =
    // 800 it spans 758 to 794.
    const double W = toDesignX(width()), H = toDesignY(height());
    m_title->setGeometry(scaleRect(9, 2, 120, 29));
    setTitleBarHeight(m_title->height());
    m_close->setGeometry(scaleRect(W - 42, 2, 36, 20));
    // Scaled to the label's size, so this follows its setGeometry.
    m_close->setPixmap(resImageScaled(QStringLiteral("Common/close0.png"), m_close->size()));
    // The logo, text and OK button are children of this widget and are placed relative to it: the
    // button's y of 290 is 320 in the window.
    m_content->setGeometry(scaleRect(0, 30, W, H - 29));
    m_logo->setGeometry(scaleRect(90, 80, 200, 210));
    // The text ends above the OK button: a long line wraps within its own box.
    m_text->setGeometry(scaleRect(340, 80, 390, 200));
    m_ok->setGeometry(scaleRect(410, 290, 100, 40));
    fitTexts();
    MoveableWidget::resizeEvent(event);
}

void AboutForm::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(56, 56, 56));
}
