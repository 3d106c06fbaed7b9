// A/B switching in the main window on an instant virtual amplifier: the time a Compare takes
// and the packets it sends, for tunes that differ in one band and in everything a tune holds.
#include "HistoryActions.h"
#include "MainLayout.h"
#include "ParamStore.h"
#include "SimBackend.h"
#include "TuneBackup.h"
#include "VirtualAmp.h"
#include "ampform.h"
#include "menuindex.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>

namespace
{

void measure(ampform *w, VirtualAmp &amp, const char *what)
{
    HistoryActions *h = w->tuneHistory();
    int packets = 0;
    amp.onRequest = [&](const CommPacket &req) { packets += req.CmdCode != CmdCode_KeepAlive; };
    double worst = 0, total = 0;
    int maxPackets = 0;
    constexpr int kRuns = 10;
    for (int i = 0; i < kRuns; ++i) {
        packets = 0;
        QElapsedTimer t;
        t.start();
        h->compareAb();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        worst = std::max(worst, ms);
        total += ms;
        maxPackets = std::max(maxPackets, packets);
        QCoreApplication::processEvents();
    }
    amp.onRequest = nullptr;
    std::printf("A/B switch, %-22s %7.2f ms mean  %7.2f ms worst  %4d packets\n", what,
                total / kRuns, worst, maxPackets);
}

} // namespace

int main(int argc, char **argv)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toLocal8Bit());
    TuneBackup::setRootDir(dir.filePath(QStringLiteral("backups")));
    initParamStore();
    auto amp = std::make_shared<VirtualAmp>(SimConfig());
    amp->log = [](const QString &) {};
    auto w = std::make_unique<ampform>(std::make_unique<SimBackend>(amp));
    w->show();
    w->setGeometry(mainWindowPlacement(QRect(0, 0, 1920, 1080)));
    w->topBar()->usbcon(true);
    if (working().version == 0) {
        std::fprintf(stderr, "bench_ab: no sync with the virtual amplifier\n");
        return 1;
    }
    HistoryActions *h = w->tuneHistory();

    h->store(AbSlots::A);
    working().chn[0].filter[7].G = 5.0f;
    h->store(AbSlots::B);
    measure(w.get(), *amp, "one band");

    // Everything a tune holds, different: every band, crossover, volume, delay and input.
    h->store(AbSlots::A);
    gcsx_param &p = working();
    p.vol_output = -10.0f;
    for (int c = 0; c < kChannels; ++c) {
        gcsx_chn &ch = p.chn[c];
        ch.volOut = -float(c);
        ch.delay = 0.1f * float(c + 1);
        ch.phase = 180.0f - ch.phase;
        for (int f = 0; f < kEqBands; ++f) {
            ch.filter[f].G = float((f % 13) - 6);
            ch.filter[f].Q = 1.0f + 0.1f * float(f % 7);
        }
        ch.filter[kHpfIndex].freq = 60.0f + float(c);
        ch.filter[kLpfIndex].freq = 12000.0f - float(c);
        for (int i = 0; i < kAnalogInputs; ++i)
            ch.in[0].InLevels[i] = -float(i % 5);
    }
    h->store(AbSlots::B);
    measure(w.get(), *amp, "whole tune");
    return 0;
}
