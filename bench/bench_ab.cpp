// A/B switching in the main window on an instant virtual amplifier: the time a Compare takes
// and the packets it sends, for tunes that differ in one band and in everything a tune holds.
#include "BenchWindow.h"
#include "HistoryActions.h"

#include <QApplication>
#include <QElapsedTimer>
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
    BenchWindow bench("bench_ab");
    if (!bench.synced())
        return 1;
    ampform *w = bench.w.get();
    VirtualAmp &amp = *bench.amp;
    HistoryActions *h = w->tuneHistory();

    h->store(AbSlots::A);
    working().chn[0].filter[7].G = 5.0f;
    h->store(AbSlots::B);
    measure(w, amp, "one band");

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
    measure(w, amp, "whole tune");
    return 0;
}
