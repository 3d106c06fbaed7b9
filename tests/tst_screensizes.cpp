// What a person sees on the screens installers have: the main window and its floating windows
// on a 1280 x 720 laptop, a 1920 x 1080 screen and (run again with QT_SCALE_FACTOR=2) a
// 3840 x 2160 screen at twice the density. Every text must fit where it is drawn: a label's,
// button's, field's or selector's text wider or taller than its room is reported by name.
#include "AboutForm.h"
#include "LanguageManager.h"
#include "MainLayout.h"
#include "MainWindowBench.h"
#include "MenuCommand.h"
#include "mScenesManager.h"
#include "outchn_delay.h"
#include "outchn_router.h"
#include "upgrade_firmware.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>

namespace
{

// Builds a path from the outermost parent down to the widget, followed by the text in quotes. Each
// step is the class name, with #objectName added only when the widget has one, as in
// Outer#main/QLabel/ "Volume".
QString describe(const QWidget *w, const QString &text)
{
    // The walk goes from the widget up to its parents, so each step is put in front of the ones
    // before it.
    QString path;
    for (const QWidget *p = w; p; p = p->parentWidget())
        path.prepend(QString::fromLatin1(p->metaObject()->className()) +
                     (p->objectName().isEmpty() ? QString() : QLatin1Char('#') + p->objectName()) +
                     QLatin1Char('/'));
    // Both values go into one arg() call, so a percent sign in a widget's name or text is not
    // taken for a placeholder.
    return QStringLiteral("%1 \"%2\"").arg(path, text);
}

// How wide a selector really draws its text: a long row of blocks shown in it is cut where
// the selector cuts its texts (its style sheet's arrow and padding included).
int paintedTextWidth(QComboBox *c)
{
    // Adding and selecting the probe item would otherwise emit index changes and run whatever the
    // program has connected to this selector.
    const QSignalBlocker quiet(c);
    const int was = c->currentIndex();
    // Sixty full blocks are meant to be wider than the field, so the painted run ends where the
    // selector cuts it and not where the text ends.
    c->addItem(QString(60, QChar(0x2588)));
    c->setCurrentIndex(c->count() - 1);
    const QImage shot = c->grab().toImage();
    // The probe is the last item, so removing it shifts no other index and the saved one is still
    // right.
    c->removeItem(c->count() - 1);
    c->setCurrentIndex(was);
    const QColor text = c->palette().color(QPalette::ButtonText);
    int left = -1, right = -1;
    // One row of pixels at mid height is enough, because a full block covers the middle of its
    // line.
    const int y = shot.height() / 2;
    for (int x = 0; x < shot.width(); ++x) {
        const QColor p = shot.pixelColor(x, y);
        // The three channel differences are added up; a sum below 60 still counts as text, which
        // lets slightly blended pixels through.
        if (qAbs(p.red() - text.red()) + qAbs(p.green() - text.green()) +
                qAbs(p.blue() - text.blue()) <
            60) {
            if (left < 0)
                left = x;
            right = x;
        }
    }
    // The picture is in device pixels, hence the division: columns 20 to 219 at ratio 2 give 200 /
    // 2 = 100. If no pixel has the text colour, the whole width is returned, which leaves the
    // style's edit field as the limit for the caller.
    return left < 0 ? c->width() : int((right - left + 1) / shot.devicePixelRatioF());
}

// Texts that do not fit their widget, among the visible widgets under root.
QStringList clippedTexts(QWidget *root)
{
    QStringList out;
    QList<QWidget *> all = root->findChildren<QWidget *>();
    // findChildren() does not return the root itself, so it is added by hand.
    all.prepend(root);
    for (QWidget *w : all) {
        // Hidden widgets and those squeezed to a pixel show no text to a person, so they are not
        // measured.
        if (!w->isVisible() || w->width() <= 1 || w->height() <= 1)
            continue;
        const QFontMetrics fm(w->font());
        // A language table's key on screen ("router.rrfull") is a text that was never found.
        static const QRegularExpression key(QStringLiteral("^[a-z]+\\.[A-Za-z0-9]+$"));
        // Stays empty for other kinds of widget, and an empty text cannot match the key pattern.
        QString shown;
        if (auto *l = qobject_cast<QLabel *>(w))
            shown = l->text();
        else if (auto *b = qobject_cast<QAbstractButton *>(w))
            shown = b->text();
        else if (auto *c = qobject_cast<QComboBox *>(w))
            shown = c->currentText();
        if (key.match(shown).hasMatch())
            out << describe(w, shown) + QStringLiteral(" is a raw key");
        if (auto *l = qobject_cast<QLabel *>(w)) {
            const QString t = l->text();
            // Rich text is left out because plain font metrics would measure its tags as if they
            // were drawn.
            if (t.isEmpty() || l->textFormat() == Qt::RichText || Qt::mightBeRichText(t))
                continue;
            const QRect room = l->contentsRect();
            // With word wrap the room's width sets the line breaks, so a text that is too long
            // shows up as too much height; without it, as too much width.
            QRect need = fm.boundingRect(
                room, int(l->alignment()) | (l->wordWrap() ? Qt::TextWordWrap : 0), t);
            // A line's height is what its glyphs cover: the font's leading may overhang.
            if (!l->wordWrap() && !t.contains(QLatin1Char('\n')))
                need.setHeight(fm.tightBoundingRect(t).height());
            // One pixel of excess is tolerated in each direction.
            if (need.width() > room.width() + 1 || need.height() > room.height() + 1)
                out << describe(w, t) + QStringLiteral(" needs %1x%2 in %3x%4")
                                            .arg(need.width())
                                            .arg(need.height())
                                            .arg(room.width())
                                            .arg(room.height());
        } else if (auto *b = qobject_cast<QAbstractButton *>(w)) {
            const QString t = b->text();
            if (t.isEmpty())
                continue;
            const QRect need = fm.boundingRect(b->rect(), Qt::AlignCenter, t);
            // As with single-line labels, the height compared is that of the glyphs and not of the
            // font's whole line.
            const int glyphs = fm.tightBoundingRect(t).height();
            if (need.width() > b->width() || glyphs > b->height())
                out << describe(w, t) + QStringLiteral(" needs %1x%2 in %3x%4")
                                            .arg(need.width())
                                            .arg(glyphs)
                                            .arg(b->width())
                                            .arg(b->height());
        } else if (auto *c = qobject_cast<QComboBox *>(w)) {
            QStyleOptionComboBox opt;
            opt.initFrom(c);
            // Where the style says the text goes. A style sheet may cut it earlier, which is why
            // the painted width is measured as well and the smaller of the two is the limit.
            const QRect field = c->style()->subControlRect(QStyle::CC_ComboBox, &opt,
                                                           QStyle::SC_ComboBoxEditField, c);
            const int painted = paintedTextWidth(c);
            // Every item is checked, not just the current one, since a person can select any of
            // them.
            for (int i = 0; i < c->count(); ++i)
                if (fm.horizontalAdvance(c->itemText(i)) > std::min(field.width(), painted))
                    out << describe(w, c->itemText(i)) +
                               QStringLiteral(" needs %1 in %2")
                                   .arg(fm.horizontalAdvance(c->itemText(i)))
                                   .arg(field.width());
        } else if (auto *view = qobject_cast<QTextEdit *>(w)) {
            // Lays the text out at the width really visible, so that the document's height below
            // is the height after wrapping.
            view->document()->setTextWidth(view->viewport()->width());
            if (view->document()->size().height() > view->viewport()->height())
                out << describe(w, view->toPlainText().left(40)) +
                           QStringLiteral(" needs %1 high in %2")
                               .arg(view->document()->size().height())
                               .arg(view->viewport()->height());
        } else if (auto *e = qobject_cast<QLineEdit *>(w)) {
            if (!e->text().isEmpty() && fm.horizontalAdvance(e->text()) > e->contentsRect().width())
                out << describe(w, e->text());
        }
    }
    return out;
}

} // namespace

// Each data row opens a fresh main window, so neither a language nor a geometry carries over from
// one row to the next.
class tst_screensizes : public QObject
{
    Q_OBJECT
    QTemporaryDir m_cwd;

private slots:
    // Runs before the other tests, so files opened by relative path land in the temporary folder,
    // which is removed with this object.
    void initTestCase() { QDir::setCurrent(m_cwd.path()); }

    void everyTextFits_data()
    {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<int>("language");
        QTest::newRow("1280x720") << QRect(0, 0, 1280, 720) << int(LanguageManager::English);
        QTest::newRow("1920x1080") << QRect(0, 0, 1920, 1080) << int(LanguageManager::English);
        // The longest words: Russian, on the smallest screen.
        QTest::newRow("1280x720 ru") << QRect(0, 0, 1280, 720) << int(LanguageManager::Russian);
        QTest::newRow("1280x720 zh-Hans")
            << QRect(0, 0, 1280, 720) << int(LanguageManager::SimplifiedChinese);
        QTest::newRow("1280x720 zh-Hant")
            << QRect(0, 0, 1280, 720) << int(LanguageManager::TraditionalChinese);
    }

    // Shows the window, sets language and geometry, and only then measures. Problems from the main
    // window and from each menu window go into one list that is judged at the end, so a single run
    // reports them all.
    void everyTextFits()
    {
        QFETCH(QRect, screen);
        QFETCH(int, language);
        Window win;
        win.w->show();
        QVERIFY(win.sync());
        win.w->retranslate(language);
        // On 1280 x 720 the check below asks for at least 896 x 504.
        const QRect placed = mainWindowPlacement(screen);
        // The window takes a similar share of every screen, whatever its density.
        QVERIFY(placed.width() >= screen.width() * 0.7 && placed.height() >= screen.height() * 0.7);
        win.w->setGeometry(placed);
        // Lets the event loop finish the layout; measured at once, widgets could still have their
        // old sizes.
        QTest::qWait(150);
        QStringList clipped = clippedTexts(win.w.get());
        // Names a folder for pictures of each window; when it is unset nothing is saved.
        const QString shots = qEnvironmentVariable("NORVA_SCREENSHOTS");
        // For example "1280x720 ru@2x", so runs at different densities do not overwrite each
        // other's pictures.
        const QString tag = QStringLiteral("%1@%2x")
                                .arg(QLatin1String(QTest::currentDataTag()))
                                .arg(win.w->devicePixelRatioF());
        if (!shots.isEmpty())
            win.w->grab().save(QStringLiteral("%1/main-%2.png").arg(shots, tag));
        for (MenuCommand c : {MenuCommand::Router, MenuCommand::Delay, MenuCommand::Scenes,
                              MenuCommand::About, MenuCommand::Upgrade}) {
            win.w->slot_indexSelected(int(c), QString());
            // The command must return with its window still open, because the window is found as
            // the active modal one.
            QWidget *shown = QApplication::activeModalWidget();
            QVERIFY(shown);
            QTest::qWait(50);
            clipped += clippedTexts(shown);
            if (!shots.isEmpty())
                shown->grab().save(QStringLiteral("%1/%2-%3.png").arg(shots).arg(int(c)).arg(tag));
            // Closed before the next command, or the next lookup could find this window again.
            shown->close();
        }
        clipped.removeDuplicates();
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QLatin1Char('\n'))));
    }
};

// Widgets need a full QApplication, which this macro creates before running the tests.
QTEST_MAIN(tst_screensizes)
#include "tst_screensizes.moc"
