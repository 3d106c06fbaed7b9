// The EQ graph's work at the size the main window gives it on a 1366 x 768 window: laying out a
// whole channel (33 responses and the sum), one filter changed as a drag step changes it, and
// one repaint with all twelve curves shown. Prints the average time of each.
#include "DesignScale.h"
#include "ParamStore.h"
#include "ResourceImages.h"
#include "eqwin.h"
#include "eqwin_chn.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <cstdio>

namespace
{

template <typename F> double averageMs(int runs, F &&work)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < runs; ++i)
        work(i);
    return double(t.nsecsElapsed()) / 1e6 / runs;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    initNorvaResources();
    initParamStore();
    setDesignSize(1366, 768);
    eqwin graph;
    graph.setParam(&paramStore().param, kChannels);
    graph.resize(scaleRect(9, 46, 1700, 280).size());
    graph.show(); // a hidden widget gets its resize only when shown
    QApplication::processEvents();
    graph.selectChannel(0);
    for (int ch = 0; ch < kChannels; ++ch) {
        paramStore().param.chn[ch].filter[ch].G = 6.0f; // something to draw
        graph.channelButton(ch)->setChecked(true);
    }
    graph.relayoutAll();

    const double layout = averageMs(200, [&](int i) { graph.curve(i % kChannels).layout(); });
    paramfilter band = paramStore().param.chn[0].filter[10];
    const double step = averageMs(2000, [&](int i) {
        band.G = float(i % 24 - 12);
        graph.copyFilter(0, 10, &band);
    });
    paramfilter hpf = paramStore().param.chn[0].filter[kHpfIndex];
    hpf.enable = 8.0f;
    const double xoverStep = averageMs(500, [&](int i) {
        hpf.freq = float(40 + i % 200);
        graph.copyFilter(0, kHpfIndex, &hpf);
    });
    QImage canvas(graph.size(), QImage::Format_ARGB32_Premultiplied);
    const double paint = averageMs(200, [&](int) {
        QPainter p(&canvas);
        graph.render(&p);
    });

    std::printf("graph size             %d x %d px, %d plot columns\n", graph.width(),
                graph.height(), graph.axis().columns());
    std::printf("lay out one channel    %.3f ms (33 responses and the sum)\n", layout);
    std::printf("one band changed       %.3f ms (a drag step: one response and the sum)\n", step);
    std::printf("one crossover changed  %.3f ms (48 dB/oct: four sections)\n", xoverStep);
    std::printf("repaint, 12 curves     %.3f ms\n", paint);
    return 0;
}
