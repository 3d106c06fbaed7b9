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

double bandResponseDb(const paramfilter &band, double f)
{
    // As the graph: a band counts when it is on and not flat.
    if (band.G == 0.0f || band.enable == 0.0f || band.type != 0.0f || !std::isfinite(band.G))
        return 0.0;
    const double db = magnitudeDb(peakingBiquad(double(band.freq), double(band.G), double(band.Q)),
                                  f, peakingRate(double(band.freq)));
    return std::isfinite(db) ? db : 0.0;
}

double crossoverResponseDb(const gcsx_chn &channel, double f)
{
    double sum = 0.0;
    for (int i : {kHpfIndex, kLpfIndex}) {
        const paramfilter &x = channel.filter[i];
        if (x.G == 0.0f || x.enable == 0.0f)
            continue;
        hlpf_sections s(i);
        s.setType(crossoverType(x.Q));
        s.setSlope(x.enable);
        s.setFreq(limits::kFrequency.clamp(x.freq));
        const double db = s.responseDb(f);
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
