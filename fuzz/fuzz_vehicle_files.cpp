// A vehicle file comes from anywhere (a customer's folder, a mail): reading any bytes as its
// vehicle.json, and the bytes as changes to a well-formed one, must refuse or read, never crash;
// what reads must give its report again.
#include "VehicleFile.h"

#include <QByteArray>
#include <QString>

namespace
{

// A small well-formed file, for the input to change in place.
QByteArray wellFormed()
{
    Vehicle v;
    OutputTune o;
    o.ci = 1;
    o.position = QStringLiteral("FR TW");
    o.measured = true;
    o.arrivalBefore = 2.5;
    o.limits.push_back({1000.0, 1200.0, 1100.0, -3.0});
    for (double f : {100.0, 1000.0, 10000.0}) {
        o.response.freq.push_back(f);
        o.response.db.push_back(-20.0);
    }
    v.report.outputs.push_back(o);
    PairTune p;
    p.a = 0;
    p.b = 1;
    p.sum = o.response;
    v.report.pairs.push_back(p);
    v.report.ok = true;
    return vehiclefile::toJson(v);
}

void read(const QByteArray &json)
{
    Vehicle v;
    QString error;
    if (vehiclefile::fromJson(json, &v, &error)) {
        (void)v.report.toMarkdown();
        (void)vehiclefile::toJson(v);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    read(QByteArray(reinterpret_cast<const char *>(data), int(size)));
    static const QByteArray base = wellFormed();
    QByteArray changed = base;
    for (size_t i = 0; i + 2 < size && i < 48; i += 3) {
        const int at = int((data[i] << 8 | data[i + 1]) % changed.size());
        changed[at] = char(data[i + 2]);
    }
    read(changed);
    return 0;
}
