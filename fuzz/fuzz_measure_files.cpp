// Measurement, target and filter files come from anywhere: reading any bytes as any of them,
// and smoothing, predicting and matching whatever reads, must stay inside its arrays.
#include "EqMatch.h"
#include "FilterText.h"
#include "Measurement.h"
#include "ParamLimits.h"
#include "Smoothing.h"

#include <QByteArray>
#include <QString>

namespace
{

void exercise(const Measurement &m, const QByteArray &bytes)
{
    const gcsx_chn channel = defaultChannel(0);
    for (int n : {0, 1, 3, 48, Smoothing::kVariable}) {
        const Measurement s = smoothed(m, Smoothing{n});
        (void)s.dbAt(1000.0);
    }
    double worst = 0, rms = 0;
    MatchRange r;
    r.lo = limits::kFrequency.min;
    r.hi = limits::kFrequency.max;
    EqMatch::deviation(m, m, channel, r, &worst, &rms);
    if (EqMatch::range(m, m, channel, MatchOptions(), &r))
        (void)EqMatch::dips(m, r.lo, r.hi);
    // A small match: the byte values pick its options.
    MatchOptions o;
    o.maxBands = 2;
    o.maxBoost = bytes.isEmpty() ? 6 : double(uint8_t(bytes[0]) % 13);
    o.graphic = bytes.size() > 1 && (bytes[1] & 1);
    o.smoothing =
        Smoothing{bytes.size() > 2 ? (uint8_t(bytes[2]) % 2 ? 3 : Smoothing::kVariable) : 0};
    (void)EqMatch::match(m, Measurement(), channel, o);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    Measurement m;
    QString error;
    (void)MeasurementReader::calibrationHeader(bytes);
    if (MeasurementReader::parse(bytes, QStringLiteral("fuzz"), &m, &error) && m.freq.size() < 4000)
        exercise(m, bytes);

    // The same bytes as the numbers of a well-formed file, so the inner loops see data.
    if (size >= 4) {
        QByteArray text("* built from the input\n");
        double f = 5.0;
        for (size_t i = 0; i + 1 < size && i < 1200; i += 2) {
            f *= 1.0 + double(data[i] % 64 + 1) / 256.0;
            text += QByteArray::number(f, 'f', 3) + '\t' +
                    QByteArray::number(double(int8_t(data[i + 1])) / 2.0, 'f', 2) + '\n';
        }
        Measurement built;
        if (MeasurementReader::parse(text, QStringLiteral("built"), &built, &error))
            exercise(built, bytes);
    }

    FilterSet set;
    if (FilterText::parse(bytes, QStringLiteral("fuzz"), &set, &error)) {
        gcsx_chn c = defaultChannel(1);
        for (const QString &channel : set.channels + QStringList{QString()}) {
            (void)set.select(channel);
            FilterText::apply(set, channel, &c, &error);
        }
        FilterSet back;
        FilterText::parse(FilterText::toApo(c, 2).toUtf8(), QStringLiteral("apo"), &back, &error);
        FilterText::parse(FilterText::toRew(c, 2).toUtf8(), QStringLiteral("rew"), &back, &error);
    }
    return 0;
}
