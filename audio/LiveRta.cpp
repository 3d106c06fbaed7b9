#include "LiveRta.h"

#include "LanguageManager.h"
#include "MeasureRun.h"
#include "ParamStore.h"
#include "dspctrlservice.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace
{
// How often the average moves on: every quarter of a period, any stretch of a whole period
// analyses exactly, so the view moves four times a period (12 times a second at 48 kHz).
constexpr size_t kHop = PinkNoise::kPeriod / 4;
// How often the amplifier's settings are compared with what was last seen.
constexpr int kWatchMs = 100;
} // namespace

LiveRta::LiveRta(dspctrlservice &service, int outputs, QObject *parent)
    : QObject(parent), m_service(&service), m_outputs(outputs)
{
    m_watch.setInterval(kWatchMs);
    connect(&m_watch, &QTimer::timeout, this, &LiveRta::watch);
}

LiveRta::~LiveRta()
{
    join();
    if (!m_service && m_solo)
        m_solo->forget();
    m_solo.reset(); // gives every output back
}

bool LiveRta::start(const LiveRtaSettings &settings, AudioBackend &audio, QString *error)
{
    auto refuse = [error](const QString &why) {
        *error = why;
        return false;
    };
    if (m_running)
        return refuse(sharedText("norva.run.running"));
    if (settings.outputs.isEmpty())
        return refuse(sharedText("norva.run.noOutput"));
    if (settings.levelDbfs > settings.ceilingDbfs + 1e-9)
        return refuse(
            sharedText("norva.run.aboveCeiling").arg(settings.levelDbfs).arg(settings.ceilingDbfs));
    if (const QString why =
            MeasureRun::cannotPlay(m_service, m_outputs, settings.outputs, settings.input, -1);
        !why.isEmpty())
        return refuse(why);
    // What an earlier stream could not give back goes back first, so this solo starts from the
    // installer's own mutes.
    if (m_solo && !stop())
        return refuse(sharedText("norva.run.mutesOwed"));
    m_settings = settings;
    m_settings.fraction = std::clamp(settings.fraction, 1, 24);
    m_solo = std::make_unique<OutputSolo>(*m_service, m_outputs, settings.input);
    const bool soloed = settings.outputs.size() == 1 ? m_solo->solo(settings.outputs.first())
                                                     : m_solo->together(settings.outputs);
    if (!soloed) {
        if (m_solo->restore())
            m_solo.reset();
        return refuse(sharedText("norva.run.soloRefused"));
    }
    m_noise = PinkNoise::make(settings.sampleRate, settings.levelDbfs);
    {
        std::lock_guard<std::mutex> hold(m_lock);
        makeAverage();
        m_history.assign(PinkNoise::kPeriod, 0.0f);
        m_heard = m_skip = m_sinceAnalysis = m_quarter = 0;
        m_quarterPeaks.fill(0.0f);
        m_announced = false;
    }
    m_seen = working();
    m_audio = &audio;
    m_stopping = false;
    m_finished = false;
    m_running = true;
    PlayRecord request;
    request.playback = settings.playback;
    request.record = settings.record;
    request.sampleRate = settings.sampleRate;
    // The microphone's channel and those before it; a one-channel microphone has only that.
    request.recordChannels = std::clamp(settings.microphoneChannel, 1, 2);
    request.listenChannel = request.recordChannels;
    request.fewerChannels = request.recordChannels == 1;
    request.signal = m_noise.period;
    m_worker = std::thread([this, request] {
        QString why;
        const bool ok = m_audio->playAndListen(
            request, [this](const float *f, size_t n, bool gap) { heard(f, n, gap); }, &why);
        m_finished = true;
        if (!ok && !m_stopping)
            QMetaObject::invokeMethod(
                this, [this, why] { ended(why); }, Qt::QueuedConnection);
    });
    m_watch.start();
    return true;
}

void LiveRta::join()
{
    m_stopping = true;
    // A cancel may come before the stream has started listening for one: it is said again
    // until the stream has ended.
    while (m_worker.joinable() && !m_finished) {
        if (m_audio)
            m_audio->cancel();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (m_worker.joinable())
        m_worker.join();
}

bool LiveRta::stop()
{
    m_watch.stop();
    join();
    m_running = false;
    if (!m_solo)
        return true;
    if (!m_service) {
        m_solo->forget();
        m_solo.reset();
        return false;
    }
    if (!m_solo->restore())
        return false;
    m_solo.reset();
    return true;
}

void LiveRta::ended(const QString &why)
{
    if (!m_running)
        return;
    stop();
    emit failed(why);
}

void LiveRta::makeAverage()
{
    // A window every quarter period: N periods are spanned by 4 (N - 1) + 1 of them.
    const int averages = m_settings.averages;
    const int windows = averages == RtaAverage::kInfinite ? RtaAverage::kInfinite
                                                          : 4 * (std::max(1, averages) - 1) + 1;
    m_average = std::make_unique<RtaAverage>(m_noise, m_settings.fraction, windows);
}

void LiveRta::setView(int fraction, int averages)
{
    m_settings.fraction = std::clamp(fraction, 1, 24);
    m_settings.averages = averages;
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_average)
        makeAverage();
}

void LiveRta::restart()
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_average)
        makeAverage();
    // What is in the ring now was played before the change, and what the devices still hold
    // for a moment after it.
    m_heard = 0;
    m_sinceAnalysis = 0;
    m_skip = size_t(kSettleSeconds * m_settings.sampleRate);
}

void LiveRta::watch()
{
    const gcsx_param &now = working();
    if (std::memcmp(&now, &m_seen, sizeof now) == 0)
        return;
    m_seen = now;
    restart();
}

void LiveRta::heard(const float *frames, size_t count, bool afterGap)
{
    bool announce = false;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (!m_average)
            return;
        // A period with a hole in it is no period of the noise.
        if (afterGap)
            m_heard = m_sinceAnalysis = 0;
        for (size_t i = 0; i < count; ++i) {
            if (m_skip) {
                --m_skip;
                continue;
            }
            const float v = frames[i];
            m_history[m_heard % m_history.size()] = v;
            float &peak = m_quarterPeaks[m_quarter];
            peak = std::max(peak, std::fabs(v));
            ++m_heard;
            if (m_heard < m_history.size() || ++m_sinceAnalysis < kHop)
                continue;
            m_sinceAnalysis = 0;
            // The ring from its oldest sample is one whole period, starting somewhere in the
            // noise's cycle, which the analysis allows.
            std::vector<float> period(m_history.size());
            const size_t start = m_heard % m_history.size();
            std::copy(m_history.begin() + long(start), m_history.end(), period.begin());
            std::copy(m_history.begin(), m_history.begin() + long(start),
                      period.begin() + long(m_history.size() - start));
            m_average->add(period.data());
            m_quarter = (m_quarter + 1) % m_quarterPeaks.size();
            m_quarterPeaks[m_quarter] = 0;
            if (!m_announced)
                announce = m_announced = true;
        }
    }
    if (announce)
        QMetaObject::invokeMethod(
            this,
            [this] {
                {
                    std::lock_guard<std::mutex> hold(m_lock);
                    m_announced = false;
                }
                if (m_running)
                    emit updated();
            },
            Qt::QueuedConnection);
}

Measurement LiveRta::spectrum() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_average)
        return {};
    Measurement m = m_average->spectrum();
    // As a sweep's response: the microphone's own taken out, dB SPL with its sensitivity.
    for (size_t i = 0; i < m.freq.size(); ++i) {
        if (!m_settings.calibration.empty())
            m.db[i] -= m_settings.calibration.dbAt(m.freq[i]);
        if (std::isfinite(m_settings.sensitivityDbfs))
            m.db[i] += 94.0 - m_settings.sensitivityDbfs;
    }
    return m;
}

int LiveRta::periods() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    const int windows = m_average ? m_average->count() : 0;
    const int spanned = windows ? (windows - 1) / 4 + 1 : 0;
    return m_settings.averages == RtaAverage::kInfinite ? spanned
                                                        : std::min(spanned, m_settings.averages);
}

double LiveRta::peakDbfs() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    const float peak = *std::max_element(m_quarterPeaks.begin(), m_quarterPeaks.end());
    return 20.0 * std::log10(std::max(double(peak), 1e-12));
}
