// The car tune's alignment: the direct sounds together first, then each pair's sum as close to
// ideal as the delays and phase switches allow; and, once sent, the pairs as measured.
#include "Alignment.h"
#include "CarTune.h"
#include "ChannelResponse.h"
#include "Fft.h"
#include "ImpulseAnalysis.h"
#include "LanguageManager.h"
#include "OutputSolo.h"
#include "ParamLimits.h"

#include <algorithm>
#include <cmath>

namespace
{

bool inverted(float phase)
{
    return std::fabs(phase - 180.0f) < 1.0f;
}

// The ideal sum's magnitude: the two added as if exactly in phase.
Measurement idealOf(const PairSum::Response &a, const PairSum::Response &b)
{
    Measurement m;
    m.freq = a.freq;
    for (size_t i = 0; i < a.h.size() && i < b.h.size(); ++i)
        m.db.push_back(20.0 * std::log10(std::max(std::abs(a.h[i]) + std::abs(b.h[i]), 1e-12)));
    return m;
}

// An output's own phase (degrees) over its pass band: its response with the channel's filters
// and its direct sound's arrival taken out, as a mean weighted by magnitude.
double ownPhaseDeg(const PairSum::Response &r, const gcsx_chn &channel, double soundMs)
{
    const PassBand band = passBand(channel);
    const ChannelSections filters(channel);
    std::complex<double> sum = 0.0;
    for (size_t k = 0; k < r.h.size(); ++k) {
        const double f = r.freq[k];
        const std::complex<double> g = filters.at(f);
        if (f < band.lo || f > band.hi || std::abs(g) < 1e-6)
            continue;
        const std::complex<double> own =
            r.h[k] / g * std::polar(1.0, 2.0 * kPi * f * soundMs / 1000.0);
        sum += own;
    }
    return std::abs(sum) > 0 ? std::arg(sum) * 180.0 / kPi : 0.0;
}

} // namespace

PairSum::Response CarTune::heard(const OutputTune &o, const Measurement &m, double arrivalMs,
                                 const gcsx_param &p) const
{
    // Measured hearing the sweep's input alone at 0 dB; music reaches it through its router,
    // as a take of two together plays it.
    const double level =
        OutputSolo::togetherLevelDb(p.chn[o.ci].in[std::clamp(int(p.in_source), 0, 1)]);
    const double gain = std::isfinite(level) ? level : -120.0;
    return PairSum::shifted(PairSum::fromMeasurement(m, arrivalMs, PairSum::grid()), 0.0, gain);
}

bool CarTune::align(QString *error)
{
    gcsx_param &after = m_after.param;
    const gcsx_param &before = m_before.param;
    std::vector<OutputTune> &outs = m_report.outputs;
    // First the direct sounds together, the amplifier's own filters taken out of each arrival.
    std::vector<double> sound(kChannels, std::nan("")), delay(kChannels, 0.0);
    for (const OutputTune &o : outs) {
        sound[size_t(o.ci)] = o.soundBefore;
        delay[size_t(o.ci)] = o.delayBefore;
    }
    const Alignment::Delays first = Alignment::fromArrivals(sound, delay, true);
    if (!first.ok) {
        *error = first.error;
        return false;
    }
    // Each output as it played, and as it will play with its new EQ and level (at the delay it
    // has now): the pairs are judged on what the listener will hear.
    std::vector<PairSum::Response> was(kChannels), will(kChannels);
    std::vector<double> now(kChannels, std::nan("")), start(kChannels, std::nan(""));
    for (const OutputTune &o : outs) {
        const size_t i = size_t(o.ci);
        was[i] = heard(o, o.response, o.arrivalBefore, before);
        will[i] = was[i];
        const ChannelSections old(before.chn[o.ci]), fresh(after.chn[o.ci]);
        const double volume = std::pow(10.0, (o.volumeSet - o.volumeBefore) / 20.0);
        for (size_t k = 0; k < will[i].h.size(); ++k) {
            const std::complex<double> g = old.at(will[i].freq[k]);
            if (std::abs(g) > 1e-9)
                will[i].h[k] *= fresh.at(will[i].freq[k]) / g * volume;
        }
        now[i] = o.delayBefore;
        start[i] = first.ms[i];
    }
    std::vector<bool> subs(kChannels, false);
    for (const OutputTune &o : outs)
        subs[size_t(o.ci)] = speakerKind(before.chn[o.ci].name_type) == SpeakerKind::Sub;
    // A speaker wired the other way round shows in its own phase: with the amplifier's filters
    // and its arrival taken out, it lies nearer 180° than 0° over its band. Not certain (the
    // driver's own roll-offs and the cabin turn it too), so it only tips the sums' choice and
    // names a speaker whose switch the sums turned.
    std::vector<bool> looksTurned(kChannels, false);
    for (const OutputTune &o : outs)
        looksTurned[size_t(o.ci)] =
            !subs[size_t(o.ci)] &&
            std::fabs(ownPhaseDeg(was[size_t(o.ci)], before.chn[o.ci], o.soundBefore)) > 90.0;
    const PairSum::Choice c =
        PairSum::choose(will, now, start, m_pairs, subs, double(limits::kDelay.max), looksTurned);
    double least = 1e300;
    for (const OutputTune &o : outs)
        least = std::min(least, c.delayMs[size_t(o.ci)]);
    for (OutputTune &o : outs) {
        const size_t i = size_t(o.ci);
        o.delaySet = Alignment::editorDelay(c.delayMs[i] - least);
        after.chn[o.ci].delay = float(o.delaySet);
        const bool paired =
            std::any_of(m_pairs.begin(), m_pairs.end(),
                        [&o](const PairSum::Pair &p) { return p.a == o.ci || p.b == o.ci; });
        o.lateMs = paired ? c.lateMs[i] : first.lateMs[i];
        if (o.lateMs > 0)
            o.notes << sharedText("norva.tune.delayLimit")
                           .arg(o.lateMs, 0, 'f', 2)
                           .arg(double(limits::kDelay.max), 0, 'f', 0);
        if (c.flip[i]) {
            o.phaseSet = inverted(o.phaseBefore) ? 0.0f : 180.0f;
            after.chn[o.ci].phase = o.phaseSet;
            const QString name = outputName(before, o.ci);
            if (looksTurned[i] && inverted(o.phaseSet)) {
                o.miswired = true;
                m_report.notes << sharedText("norva.tune.inverted").arg(name);
            } else
                m_report.notes << sharedText("norva.tune.phaseTurned")
                                      .arg(name)
                                      .arg(double(o.phaseSet), 0, 'f', 0);
        }
    }
    // Each pair before and as planned.
    m_report.pairs.clear();
    for (const PairSum::Pair &p : m_pairs) {
        PairTune t;
        t.a = p.a;
        t.b = p.b;
        t.sameBand = p.sameBand;
        const OutputTune *a = tuneOf(p.a), *b = tuneOf(p.b);
        if (!a || !b) {
            m_report.pairs.push_back(t);
            continue;
        }
        const PairSum::Loss then = PairSum::loss(was[size_t(p.a)], was[size_t(p.b)]);
        auto planned = [&](const OutputTune &o) {
            return PairSum::shifted(will[size_t(o.ci)], o.delaySet - o.delayBefore, 0.0,
                                    o.flipped());
        };
        const PairSum::Loss plan = PairSum::loss(planned(*a), planned(*b));
        if (then.ok) {
            t.worstBefore = then.worst;
            t.meanBefore = then.mean;
        }
        // Where the two meet, as they will play.
        const PairSum::Loss &where = plan.ok ? plan : then;
        t.hz = where.centreHz;
        t.lo = where.lo;
        t.hi = where.hi;
        t.sumBefore = PairSum::toMeasurement(PairSum::sum(was[size_t(p.a)], was[size_t(p.b)]));
        m_report.pairs.push_back(t);
    }
    return true;
}

void CarTune::judgePairs()
{
    for (size_t k = 0; k < m_pairs.size() && k < m_report.pairs.size(); ++k) {
        PairTune &t = m_report.pairs[k];
        const OutputTune *a = tuneOf(t.a), *b = tuneOf(t.b);
        const PairSum::Response &together = m_pairTakes[k];
        if (!a || !b || a->after.empty() || b->after.empty() || together.h.empty())
            continue;
        const PairSum::Response ha = heard(*a, a->after, a->arrivalAfter, m_after.param);
        const PairSum::Response hb = heard(*b, b->after, b->arrivalAfter, m_after.param);
        const PairSum::Loss l = PairSum::loss(ha, hb, &together);
        if (!l.ok)
            continue;
        t.worstAfter = l.worst;
        t.meanAfter = l.mean;
        t.playedA = PairSum::toMeasurement(ha);
        t.playedB = PairSum::toMeasurement(hb);
        t.sum = PairSum::toMeasurement(together);
        t.ideal = idealOf(ha, hb);
    }
}
