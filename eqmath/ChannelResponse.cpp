/*
 * Computes a channel's response in three forms. The CSV runs the graph's curve class on a copy of
 * the channel; the dB functions add up the decibels of each stage; ChannelSections designs the
 * biquads once and multiplies their complex gains, which keeps the phase. The last two share
 * bandCounts() and crossoverDesign() to decide which stages take part. In each form eq_bypass
 * above 0 removes the bands but leaves the crossovers in.
 */
#include "ChannelResponse.h"

#include "ParamLimits.h"
#include "biquad.h"
#include "eqwin_axis.h"
#include "eqwin_curve.h"
#include "gcsx_param.h"
#include "hlpf_sections.h"

#include <QTextStream>
#include <algorithm>
#include <cmath>
#include <memory>

QString channelResponseCsv(const gcsx_chn &channel, int widthPx)
{
    // The height only scales dB to pixels and back; the graph's own proportion is kept.
    eqwin_axis axis;
    axis.resize(widthPx, 280);
    gcsx_chn copy = channel; // the curve keeps its points' encodings in the record
    auto curve = std::make_unique<eqwin_curve>(0, &axis);
    // attachFilters() also overwrites the type of each record, so it must get the copy. It has to
    // run before layout(), which places the points from the records and sums the curve only once
    // they are attached; resizeArrays() gives each response its one entry per column.
    curve->attachFilters(copy.filter);
    curve->resizeArrays(axis.plotW);
    curve->setBypass(copy.eq_bypass > 0.0f);
    curve->layout();
    QString text;
    QTextStream out(&text);
    out << "column,frequency_hz,db\n";
    for (int col = 0; col < axis.columns(); ++col)
        out << col << ',' << QString::number(double(axis.xToFreq(float(col))), 'f', 2) << ','
            << QString::number(curve->dbAt(col), 'f', 3) << '\n';
    out.flush();
    return text;
}

namespace
{

// Evaluates H at z^-1 = e^(-j 2 pi f / fs); at f = fs / 4 the angle is -90 degrees and z1 is -j. A
// result that is not finite becomes a gain of 1, so one broken section does not spoil the whole
// product.
std::complex<double> sectionResponse(const biquad &b, double f, double fs)
{
    const std::complex<double> z1 = std::polar(1.0, -6.283185307179586 * f / fs);
    const std::complex<double> z2 = z1 * z1;
    const std::complex<double> h = (b.b0 + b.b1 * z1 + b.b2 * z2) / (1.0 + b.a1 * z1 + b.a2 * z2);
    return std::isfinite(h.real()) && std::isfinite(h.imag()) ? h : 1.0;
}

bool bandCounts(const paramfilter &band)
{
    return !(band.G == 0.0f || band.enable == 0.0f || band.type != 0.0f || !std::isfinite(band.G));
}

// The sections of crossover i (high- or low-pass) as the graph designs them; false when it is
// off.
bool crossoverDesign(const gcsx_chn &channel, int i, hlpf_sections *s)
{
    const paramfilter &x = channel.filter[i];
    // A zero G switches a crossover off just as a zero enable does.
    if (x.G == 0.0f || x.enable == 0.0f)
        return false;
    s->setType(crossoverType(x.Q));
    s->setSlope(x.enable);
    s->setFreq(limits::kFrequency.clamp(x.freq));
    return true;
}

} // namespace

ChannelSections::ChannelSections(const gcsx_chn &channel, bool withEq)
{
    for (int i : {kHpfIndex, kLpfIndex}) {
        hlpf_sections s(i);
        if (!crossoverDesign(channel, i, &s))
            continue;
        // Each section is stored with the rate it was designed for, because the same coefficients
        // at another rate describe another frequency.
        const double fs = i == kHpfIndex ? kRateLow : kRateHigh;
        // Four second-order sections of 12 dB per octave reach the steepest slope, 48 dB.
        for (int k = 0; k < 4; ++k)
            m_sections.push_back({s.section(k), fs});
    }
    if (!withEq || channel.eq_bypass > 0.0f)
        return;
    for (int b = 0; b < kEqBands; ++b) {
        const paramfilter &band = channel.filter[b];
        if (!bandCounts(band))
            continue;
        const double freq = double(band.freq);
        m_sections.push_back(
            {peakingBiquad(freq, double(band.G), double(band.Q)), peakingRate(freq)});
    }
}

std::complex<double> ChannelSections::at(double f) const
{
    // Starts at unity gain, so a channel with no active stage passes unchanged.
    std::complex<double> h = 1.0;
    for (const Section &s : m_sections)
        h *= sectionResponse(s.b, f, s.fs);
    return h;
}

// Designs the sections anew on each call; for a sweep, keep one ChannelSections and call at().
std::complex<double> crossoverResponse(const gcsx_chn &channel, double f)
{
    return ChannelSections(channel, false).at(f);
}

std::complex<double> channelResponse(const gcsx_chn &channel, double f)
{
    return ChannelSections(channel).at(f);
}

double bandResponseDb(const paramfilter &band, double f)
{
    // As the graph: a band counts when it is on and not flat.
    if (!bandCounts(band))
        return 0.0;
    const double db = magnitudeDb(peakingBiquad(double(band.freq), double(band.G), double(band.Q)),
                                  f, peakingRate(double(band.freq)));
    // A band that cannot be evaluated adds 0 dB, so the sums built on it stay finite.
    return std::isfinite(db) ? db : 0.0;
}

double crossoverResponseDb(const gcsx_chn &channel, double f)
{
    double sum = 0.0;
    for (int i : {kHpfIndex, kLpfIndex}) {
        hlpf_sections s(i);
        if (!crossoverDesign(channel, i, &s))
            continue;
        const double db = s.responseDb(f);
        // Adding decibels equals multiplying magnitudes: -3 dB from one crossover and -6 dB from
        // the other give -9 dB.
        sum += std::isfinite(db) ? db : 0.0;
    }
    return sum;
}

double channelResponseDb(const gcsx_chn &channel, double f)
{
    double sum = crossoverResponseDb(channel, f);
    if (channel.eq_bypass > 0.0f)
        return sum;
    for (int b = 0; b < kEqBands; ++b)
        sum += bandResponseDb(channel.filter[b], f);
    return sum;
}
