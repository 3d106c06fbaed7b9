// Draws every image the program shows, so the look can be changed here and rebuilt:
//   build/.../norva-artgen res/imgs
// The PNGs it writes are committed. The build runs it once more as
//   norva-artgen --icons DIR
// for the desktop icon in the sizes desktops use (DIR/hicolor/NxN/apps) and as SVG
// (DIR/hicolor/scalable/apps), which are installed, not committed.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSvgGenerator>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace
{

const QColor kOrange(229, 121, 33);
const QColor kAmber(217, 135, 48);
const QColor kBlue(0, 127, 255);
const QColor kPanel(46, 46, 46);
const QColor kEdge(201, 201, 201);

// The folder save() writes under; main() must set it before the first image.
QString g_out;
int g_written = 0;

// Paints one w x h picture through `draw` on a transparent ground and writes it as PNG below
// g_out. A failed write ends the whole program with status 1, so callers need no check and a build
// step running it fails too.
void save(const QString &name, int w, int h, const std::function<void(QPainter &)> &draw)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is saved, so no drawing is still
        // pending on it.
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        draw(p);
    }
    const QString path = g_out + QLatin1Char('/') + name;
    // `name` may hold folders, as in "Common/Bg.png", and saving doesn't create them.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // For PNG the quality number only trades file size against effort: a low one compresses hard,
    // and the pixels stay the same.
    if (!img.save(path, "PNG", 9)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    ++g_written;
}

// A rounded plate with a soft vertical gradient and a thin light edge: the buttons.
void plate(QPainter &p, int w, int h, QColor top, QColor bottom, QColor edge, double radius)
{
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setPen(QPen(edge, 1.5));
    p.setBrush(g);
    // The inset of 1 leaves room for the pen: half of its 1.5 width lies outside the path, so the
    // edge ends 0.25 px inside the image.
    p.drawRoundedRect(QRectF(1, 1, w - 2, h - 2), radius, radius);
    // A faint highlight along the upper half.
    QLinearGradient shine(0, 0, 0, h / 2.0);
    shine.setColorAt(0, QColor(255, 255, 255, 40));
    shine.setColorAt(1, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(shine);
    // One pixel further in than the plate, with the radius one less, so the highlight follows the
    // corners without covering the edge line.
    p.drawRoundedRect(QRectF(2, 2, w - 4, h / 2.0), radius - 1, radius - 1);
}

QFont sans(int px, bool bold = true)
{
    // If this family isn't installed, Qt substitutes another and the lettering in the images
    // changes.
    QFont f(QStringLiteral("Liberation Sans"));
    // Pixels rather than points, so the size doesn't depend on the screen's DPI.
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

// The mark: five bars of a level meter rising like a response curve.
void mark(QPainter &p, QRectF r, QColor c)
{
    const double bars[] = {0.35, 0.6, 1.0, 0.75, 0.5};
    // Five bars and the four gaps between them, all equally wide, make nine parts; hence the step
    // of 2 * bw below.
    const double bw = r.width() / 9.0;
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    for (int i = 0; i < 5; ++i) {
        const double bh = r.height() * bars[i];
        // y grows downwards, so taking the height off the bottom stands all bars on one baseline.
        p.drawRoundedRect(QRectF(r.left() + i * 2 * bw, r.bottom() - bh, bw, bh), bw / 3, bw / 3);
    }
}

void wordmark(QPainter &p, QRectF r, int px, QColor text)
{
    // The mark is 0.7 of the height, with 0.15 left above and below to centre it. For the 288 x 64
    // box at x = 6 it spans 6 to 63.6, and the text starts at 79.6.
    const QRectF m(r.left(), r.top() + r.height() * 0.15, r.height() * 0.9, r.height() * 0.7);
    mark(p, m, kOrange);
    p.setFont(sans(px));
    p.setPen(text);
    // The box keeps the full width of r although it starts further right, so it runs past r's
    // right edge; the caller must choose px so that the text fits the image.
    p.drawText(QRectF(m.right() + r.height() * 0.25, r.top(), r.width(), r.height()),
               Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("NORVA"));
}

// Draws in a square of side s at the painter's origin, laid out on a 10 x 10 grid of u, so the
// shape scales with s. A muted speaker turns red and gets a cross in place of the sound waves.
void speaker(QPainter &p, int s, bool muted)
{
    const double u = s / 10.0;
    QPainterPath body;
    body.moveTo(2 * u, 3.8 * u);
    body.lineTo(3.8 * u, 3.8 * u);
    body.lineTo(5.6 * u, 2 * u);
    body.lineTo(5.6 * u, 8 * u);
    body.lineTo(3.8 * u, 6.2 * u);
    body.lineTo(2 * u, 6.2 * u);
    body.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(muted ? QColor(200, 60, 60) : Qt::white);
    p.drawPath(body);
    p.setBrush(Qt::NoBrush);
    if (muted) {
        p.setPen(QPen(QColor(200, 60, 60), u * 0.8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(6.6 * u, 3.6 * u), QPointF(9 * u, 6.4 * u));
        p.drawLine(QPointF(9 * u, 3.6 * u), QPointF(6.6 * u, 6.4 * u));
    } else {
        p.setPen(QPen(Qt::white, u * 0.6, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock: from
        // -50 over 100 degrees gives a wave that opens evenly to the right.
        p.drawArc(QRectF(4.2 * u, 3.2 * u, 3.6 * u, 3.6 * u), -50 * 16, 100 * 16);
        p.drawArc(QRectF(3.4 * u, 2.0 * u, 6.0 * u, 6.0 * u), -50 * 16, 100 * 16);
    }
}

// The program's icon, drawn on a 256 x 256 canvas.
void appIcon(QPainter &p)
{
    QLinearGradient g(0, 0, 0, 256);
    g.setColorAt(0, QColor(64, 66, 72));
    g.setColorAt(1, QColor(30, 31, 34));
    p.setPen(QPen(QColor(110, 112, 116), 4));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(8, 8, 240, 240), 40, 40);
    mark(p, QRectF(48, 56, 160, 144), kOrange);
}

// The PNGs go through save() and so land under g_out, while the SVG path is built from `dir`; both
// must name the same folder, as main() arranges. Returns the program's exit status.
int writeIcons(const QString &dir)
{
    const QString name = QStringLiteral("org.norva.Norva");
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        // The first arg() fills both %1, so 16 gives hicolor/16x16/apps/org.norva.Norva.png.
        save(QStringLiteral("hicolor/%1x%1/apps/%2.png").arg(size).arg(name), size, size,
             [size](QPainter &p) {
                 // appIcon() always draws in 256 units, so the painter is scaled instead: at 16 px
                 // the factor is 0.0625.
                 p.scale(size / 256.0, size / 256.0);
                 appIcon(p);
             });
    }
    const QString svg = dir + QStringLiteral("/hicolor/scalable/apps/") + name + QStringLiteral(".svg");
    QDir().mkpath(QFileInfo(svg).absolutePath());
    QSvgGenerator gen;
    gen.setFileName(svg);
    gen.setSize(QSize(256, 256));
    gen.setViewBox(QRect(0, 0, 256, 256));
    gen.setTitle(QStringLiteral("NORVA"));
    {
        // The SVG is complete only once its painter has ended, so this scope must close before the
        // size is checked below.
        QPainter p(&gen);
        p.setRenderHint(QPainter::Antialiasing);
        appIcon(p);
    }
    // The generator returns no result to test here; a missing file and an empty one both have size
    // 0, which catches either failure.
    if (!QFileInfo(svg).size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(svg));
        return 1;
    }
    std::printf("%d icons and %s written\n", g_written, qPrintable(svg));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Must be set before the application object exists, because Qt picks its platform plugin while
    // constructing it. With "offscreen" the tool runs on build machines that have no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never enters an event loop; it is needed because fonts and text drawing rely on it.
    QGuiApplication app(argc, argv);
    if (argc > 2 && QByteArray(argv[1]) == "--icons") {
        g_out = QString::fromLocal8Bit(argv[2]);
        return writeIcons(g_out);
    }
    g_out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("res/imgs");

    // Main window background: dark graphite with a faint blue glow and a fine grid.
    save(QStringLiteral("Common/Bg.png"), 960, 540, [](QPainter &p) {
        // The farthest corners are about 588 px from the centre, within the radius of 700, so the
        // darkest colour is approached but not reached.
        QRadialGradient g(480, 200, 700);
        g.setColorAt(0, QColor(58, 60, 66));
        g.setColorAt(1, QColor(30, 31, 34));
        p.fillRect(0, 0, 960, 540, g);
        p.setPen(QPen(QColor(255, 255, 255, 10), 1));
        // 960 / 24 gives 40 columns, but 540 / 24 is 22.5, so the bottom row of the grid is half
        // as high.
        for (int x = 0; x <= 960; x += 24)
            p.drawLine(x, 0, x, 540);
        for (int y = 0; y <= 540; y += 24)
            p.drawLine(0, y, 960, y);
    });
    save(QStringLiteral("Common/NORVA.png"), 300, 80,
         [](QPainter &p) { wordmark(p, QRectF(6, 8, 288, 64), 46, Qt::white); });
    save(QStringLiteral("Common/NORVA_Logo.png"), 480, 200, [](QPainter &p) {
        wordmark(p, QRectF(30, 40, 420, 100), 72, Qt::white);
        p.setFont(sans(20, false));
        p.setPen(QColor(190, 190, 190));
        p.drawText(QRectF(0, 150, 480, 40), Qt::AlignCenter,
                   QStringLiteral("DSP amplifier tuning"));
    });
    save(QStringLiteral("Common/NorvaEqWinBg.png"), 600, 200, [](QPainter &p) {
        // Applies to everything drawn afterwards, the orange mark as well as the white text,
        // leaving a faint watermark.
        p.setOpacity(0.10);
        wordmark(p, QRectF(40, 30, 520, 140), 110, Qt::white);
    });

    // The knob, 150 x 150: a machined cap; its pointer faces left at rotation 0, so the
    // program's -60..240 degree sweep runs from seven o'clock to five o'clock.
    save(QStringLiteral("Common/switch.png"), 150, 150, [](QPainter &p) {
        // Centred up and left of the cap's own middle (75, 75), so the light seems to come from
        // the upper left.
        QRadialGradient body(60, 55, 90);
        body.setColorAt(0, QColor(98, 100, 106));
        body.setColorAt(0.7, QColor(52, 53, 57));
        body.setColorAt(1, QColor(28, 28, 30));
        p.setPen(QPen(QColor(20, 20, 22), 2));
        p.setBrush(body);
        p.drawEllipse(QRectF(8, 8, 134, 134));
        p.setPen(QPen(QColor(255, 255, 255, 18), 1));
        for (int r = 20; r < 60; r += 6)
            p.drawEllipse(QPointF(75, 75), r, r);
        p.setPen(QPen(kOrange, 9, Qt::SolidLine, Qt::RoundCap));
        // At the height of the cap's centre, so the pointer lies along a radius and turns truly
        // when the image is rotated about its middle.
        p.drawLine(QPointF(22, 75), QPointF(52, 75));
    });

    save(QStringLiteral("Common/gray.png"), 120, 40, [](QPainter &p) {
        plate(p, 120, 40, QColor(92, 94, 98), QColor(60, 61, 64), QColor(120, 122, 126), 6);
    });
    save(QStringLiteral("Common/orange.png"), 120, 40, [](QPainter &p) {
        plate(p, 120, 40, QColor(245, 150, 60), kOrange.darker(115), QColor(255, 190, 120), 6);
    });
    save(QStringLiteral("Common/BTL0.png"), 120, 40, [](QPainter &p) {
        plate(p, 120, 40, QColor(70, 72, 76), QColor(44, 45, 48), QColor(110, 112, 116), 8);
    });
    save(QStringLiteral("Common/BTL1.png"), 120, 40, [](QPainter &p) {
        plate(p, 120, 40, QColor(60, 150, 255), QColor(0, 95, 200), QColor(150, 200, 255), 8);
    });
    // The index becomes the digit in the file name, link0Bg.png to link5Bg.png, so reordering the
    // colours changes which file gets which.
    const QColor linkColours[6] = {QColor(80, 82, 86),  QColor(229, 121, 33), QColor(0, 127, 255),
                                   QColor(46, 170, 90), QColor(170, 70, 200), QColor(210, 60, 70)};
    for (int n = 0; n < 6; ++n) {
        const QColor c = linkColours[n];
        save(QStringLiteral("Common/link%1Bg.png").arg(n), 120, 40, [c](QPainter &p) {
            // Qt takes percentages here: 120 makes the colour 1.2 times as bright, 130 divides its
            // brightness by 1.3.
            plate(p, 120, 40, c.lighter(120), c.darker(130), c.lighter(150), 6);
        });
    }

    save(QStringLiteral("Common/kuang.png"), 100, 40, [](QPainter &p) {
        p.setPen(QPen(QColor(110, 112, 116), 2));
        p.setBrush(QColor(21, 21, 21));
        p.drawRoundedRect(QRectF(1, 1, 98, 38), 5, 5);
    });
    save(QStringLiteral("Common/PASS.png"), 24, 24, [](QPainter &p) {
        QPainterPath a;
        a.moveTo(5, 9);
        a.lineTo(19, 9);
        a.lineTo(12, 17);
        a.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(kAmber);
        p.drawPath(a);
    });

    // Window buttons, 49 x 26 like the top bar's slots.
    auto windowButton = [](const QString &name, const std::function<void(QPainter &)> &glyph) {
        save(name, 49, 26, [glyph](QPainter &p) {
            p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::SquareCap));
            glyph(p);
        });
    };
    // The glyphs are centred on x = 24.5, half of the 49 px width: this line runs from 18 to 31,
    // the cross from 19 to 30.
    windowButton(QStringLiteral("Common/min0.png"),
                 [](QPainter &p) { p.drawLine(18, 17, 31, 17); });
    windowButton(QStringLiteral("Common/max0.png"),
                 [](QPainter &p) { p.drawRect(QRectF(18.5, 7.5, 12, 11)); });
    windowButton(QStringLiteral("Common/close0.png"), [](QPainter &p) {
        p.drawLine(QPointF(19, 7), QPointF(30, 18));
        p.drawLine(QPointF(30, 7), QPointF(19, 18));
    });

    save(QStringLiteral("Common/volon.png"), 60, 60, [](QPainter &p) {
        plate(p, 60, 60, QColor(70, 72, 76), QColor(44, 45, 48), QColor(110, 112, 116), 10);
        // Centres the 40 px speaker on the 60 px plate, with 10 px on each side.
        p.translate(10, 10);
        speaker(p, 40, false);
    });
    save(QStringLiteral("Common/volclose.png"), 60, 60, [](QPainter &p) {
        plate(p, 60, 60, QColor(70, 72, 76), QColor(44, 45, 48), QColor(200, 60, 60), 10);
        p.translate(10, 10);
        speaker(p, 40, true);
    });

    save(QStringLiteral("checkbox0.png"), 40, 40, [](QPainter &p) {
        p.setPen(QPen(kEdge, 3));
        p.setBrush(QColor(21, 21, 21));
        p.drawRoundedRect(QRectF(3, 3, 34, 34), 6, 6);
    });
    // Same box as in checkbox0.png, so nothing shifts when one image replaces the other.
    save(QStringLiteral("checkbox1.png"), 40, 40, [](QPainter &p) {
        p.setPen(QPen(kOrange.lighter(120), 3));
        p.setBrush(kOrange);
        p.drawRoundedRect(QRectF(3, 3, 34, 34), 6, 6);
        p.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath tick;
        tick.moveTo(11, 21);
        tick.lineTo(17, 28);
        tick.lineTo(30, 12);
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    });
    save(QStringLiteral("Selected.png"), 40, 18, [](QPainter &p) {
        plate(p, 40, 18, QColor(235, 235, 235), QColor(170, 170, 170), QColor(90, 90, 90), 4);
        p.setPen(QPen(kBlue, 2));
        p.drawLine(8, 9, 32, 9);
    });
    // The program's icon for the desktop (installed beside the .desktop file).
    save(QStringLiteral("app-icon.png"), 256, 256, appIcon);
    std::printf("%d images written to %s\n", g_written, qPrintable(g_out));
    return 0;
}
