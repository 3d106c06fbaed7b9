// The live analyser on the virtual car, end to end against the virtual amplifier, as fast as
// the stream plays: how often the spectrum moves, and how long an EQ band raised from the host
// takes to read at its new level.
#include "DemoAmplifier.h"
#include "DemoTuning.h"
#include "LiveRta.h"
#include "ParamStore.h"
#include "SimBackend.h"
#include "Sweep.h"
#include "VirtualAmp.h"
#include "VirtualAudio.h"
#include "dspctrlservice.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{

// Runs the event loop until `done` says so or `ms` have passed; false on the timeout.
template <typename Done> bool waitFor(Done done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // The journal of temporary changes lives in a data folder of the run's own.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    initParamStore();
    DemoAmplifier demo;
    if (!demo.open())
        return 1;
    const std::shared_ptr<VirtualAmp> &amp = demo.amp;
    dspctrlservice &service = demo.service;
    VirtualAudio audio(CarModel::demo(), [amp] { return amp->heldParam(); });
    LiveRta rta(service, shownOutputs());
    LiveRtaSettings settings;
    settings.outputs = {8};
    settings.levelDbfs = SweepSettings().levelDbfs;
    settings.fraction = 3;
    settings.averages = 1;
    int updates = 0;
    QObject::connect(&rta, &LiveRta::updated, [&updates] { ++updates; });
    QString why;
    if (!rta.start(settings, audio, &why)) {
        std::printf("the analyser did not start: %s\n", qPrintable(why));
        return 1;
    }
    QElapsedTimer clock;
    clock.start();
    waitFor([] { return false; }, 3000);
    std::printf("analyser: %.1f updates per second (goal at least 4)\n",
                updates * 1000.0 / double(clock.elapsed()));
    const double before = rta.spectrum().dbAt(1000.0);
    // A band raised 6 dB at 1 kHz as the graph would send it.
    int band = 0;
    for (int b = 0; b < kEqBands; ++b)
        if (working().chn[8].filter[b].enable == 0.0f) {
            band = b;
            break;
        }
    paramfilter &f = working().chn[8].filter[band];
    f.enable = 1;
    f.freq = 1000;
    f.G = 6;
    f.Q = 1.0f;
    clock.restart();
    service.SendPeqFilter(8, band);
    // Where the band will read once the analyser hears it whole.
    waitFor([] { return false; }, 2000);
    const double after = rta.spectrum().dbAt(1000.0);
    // Then again from the start, timed: the band taken back out, and in once more.
    f.enable = 0;
    service.SendPeqFilter(8, band);
    waitFor([&] { return std::fabs(rta.spectrum().dbAt(1000.0) - before) < 0.5; }, 5000);
    f.enable = 1;
    clock.restart();
    service.SendPeqFilter(8, band);
    const bool heard =
        waitFor([&] { return std::fabs(rta.spectrum().dbAt(1000.0) - after) < 0.5; }, 5000);
    const qint64 ms = clock.elapsed();
    rta.stop();
    std::printf("analyser: an EQ band of +6 dB at 1 kHz raised the third octave there by %.1f dB "
                "and read within 0.5 dB of that %s%lld ms after it was sent (goal 1000 ms)\n",
                after - before, heard ? "" : "not even ", static_cast<long long>(ms));
    return 0;
}
