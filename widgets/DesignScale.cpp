#include "DesignScale.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTextEdit>
#include <algorithm>
#include <cmath>

namespace
{

constexpr double kDesignW = 1920.0;
constexpr double kDesignH = 1080.0;
int g_width = 1920;
int g_height = 1080;

} // namespace

void setDesignSize(int width, int height)
{
    // A window cannot be smaller than a pixel; a zero size would make every scale collapse.
    g_width = std::max(1, width);
    g_height = std::max(1, height);
}

int designWidth()
{
    return g_width;
}
int designHeight()
{
    return g_height;
}

double scaleX(double v)
{
    return v * g_width / kDesignW;
}
double scaleY(double v)
{
    return v * g_height / kDesignH;
}

QRect scaleRect(double x, double y, double w, double h)
{
    return QRect(int(std::trunc(scaleX(x))), int(std::trunc(scaleY(y))), int(std::trunc(scaleX(w))),
                 int(std::trunc(scaleY(h))));
}

double toDesignX(double px)
{
    return px * kDesignW / g_width;
}
double toDesignY(double px)
{
    return px * kDesignH / g_height;
}

int scaleFont(double size)
{
    return int(std::floor(std::min(scaleX(size), scaleY(size)) + 0.5));
}

QFont scaledFont(double size, const QString &family)
{
    QFont f(family);
    f.setPixelSize(std::max(1, scaleFont(size)));
    return f;
}

void fitComboFont(QComboBox *combo, double designSize)
{
    // The style sheet decides where the text goes: it must be in place before measuring.
    combo->ensurePolished();
    QFont f = scaledFont(designSize);
    combo->view()->setFont(f);
    combo->setFont(f);
    QStyleOptionComboBox opt;
    opt.initFrom(combo);
    const int field =
        combo->style()
            ->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo)
            .width();
    // What is drawn there is cut short with an ellipsis before it reaches the field's end: an
    // entry fits when it leaves room for one.
    auto needed = [combo](const QFont &font) {
        const QFontMetrics fm(font);
        int w = 0;
        for (int i = 0; i < combo->count(); ++i)
            w = std::max(w, fm.horizontalAdvance(combo->itemText(i)));
        return w + fm.horizontalAdvance(QStringLiteral("\u2026")) + 2;
    };
    // Down to 70 % of the design size; below that a text is better cut than unreadable.
    const int floor = std::max(6, int(f.pixelSize() * 0.7));
    while (f.pixelSize() > floor && needed(f) > field)
        f.setPixelSize(f.pixelSize() - 1);
    combo->setFont(f);
}

void fitTextFont(QWidget *w, QFont f)
{
    // A text view wraps at its width: its document must end above its bottom.
    if (auto *view = qobject_cast<QTextEdit *>(w)) {
        const int floor = std::max(6, int(f.pixelSize() * 0.6));
        for (;;) {
            view->setFont(f);
            view->document()->setDefaultFont(f);
            view->document()->setTextWidth(view->viewport()->width());
            if (f.pixelSize() <= floor ||
                view->document()->size().height() <= view->viewport()->height())
                return;
            f.setPixelSize(f.pixelSize() - 1);
        }
    }
    QString text;
    bool wrap = false;
    int spare = 0;
    Qt::Alignment align = Qt::AlignCenter;
    if (auto *l = qobject_cast<QLabel *>(w)) {
        text = l->text();
        wrap = l->wordWrap();
        align = l->alignment();
    } else if (auto *b = qobject_cast<QAbstractButton *>(w)) {
        text = b->text();
        spare = 4; // a button's frame
    }
    const QRect room = w->contentsRect().adjusted(0, 0, -spare, 0);
    auto fits = [&](const QFont &font) {
        const QFontMetrics fm(font);
        if (wrap) {
            const QRect need = fm.boundingRect(room, int(align) | Qt::TextWordWrap, text);
            return need.width() <= room.width() && need.height() <= room.height();
        }
        const QRect need = fm.boundingRect(room, int(align), text);
        const int height =
            text.contains(QLatin1Char('\n')) ? need.height() : fm.tightBoundingRect(text).height();
        return need.width() <= room.width() && height <= room.height();
    };
    if (f.pixelSize() > 0 && !text.isEmpty() && room.width() > 0) {
        const int floor = std::max(6, int(f.pixelSize() * 0.6));
        while (f.pixelSize() > floor && !fits(f))
            f.setPixelSize(f.pixelSize() - 1);
    }
    w->setFont(f);
}
