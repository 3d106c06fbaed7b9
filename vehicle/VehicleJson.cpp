// vehicle.json: the car tune's report and the installer's notes as JSON. Numbers the run did
// not know (NaN) are null; measurements are REW text inside strings, read back by the same
// reader as any measurement file, so a damaged one is refused as a file would be.
#include "VehicleFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>
#include <utility>

namespace vehiclefile
{
namespace
{

// Any figure a report shows lies well inside this; beyond it a file is damaged.
constexpr double kMaxFigure = 1.0e6;

// outputJson and outputFrom both walk this table, so a figure added here is written and read under
// one key. Renaming a key makes number() find nothing under it in files already saved, and that
// figure comes back as NaN without a fault.
const std::pair<const char *, double OutputTune::*> kOutputNumbers[] = {
    {"arrival_before_ms", &OutputTune::arrivalBefore},
    {"arrival_after_ms", &OutputTune::arrivalAfter},
    {"sound_before_ms", &OutputTune::soundBefore},
    {"delay_before_ms", &OutputTune::delayBefore},
    {"delay_set_ms", &OutputTune::delaySet},
    {"volume_before_db", &OutputTune::volumeBefore},
    {"volume_set_db", &OutputTune::volumeSet},
    {"rms_before_db", &OutputTune::rmsBefore},
    {"rms_after_db", &OutputTune::rmsAfter},
    {"late_ms", &OutputTune::lateMs},
    {"spread_db", &OutputTune::spreadDb},
};
// Kept apart from the figures above because these members are float: a pointer to a double member
// cannot name them, so both directions convert.
const std::pair<const char *, float OutputTune::*> kOutputPhases[] = {
    {"phase_before", &OutputTune::phaseBefore},
    {"phase_set", &OutputTune::phaseSet},
};
// The key serves twice: as the field's name and, in outputJson, as part of the source line put
// into the measurement's text.
const std::pair<const char *, Measurement OutputTune::*> kOutputCurves[] = {
    {"response", &OutputTune::response},
    {"speaker", &OutputTune::speaker},
    {"after", &OutputTune::after},
};
// Keys need not match member names (`meet_hz` fills `hz`); the pairing in this table is what ties
// them together.
const std::pair<const char *, double PairTune::*> kPairNumbers[] = {
    {"meet_hz", &PairTune::hz},
    {"lo_hz", &PairTune::lo},
    {"hi_hz", &PairTune::hi},
    {"worst_before_db", &PairTune::worstBefore},
    {"mean_before_db", &PairTune::meanBefore},
    {"worst_after_db", &PairTune::worstAfter},
    {"mean_after_db", &PairTune::meanAfter},
};
const std::pair<const char *, Measurement PairTune::*> kPairCurves[] = {
    {"played_a", &PairTune::playedA}, {"played_b", &PairTune::playedB},     {"sum", &PairTune::sum},
    {"ideal", &PairTune::ideal},      {"sum_before", &PairTune::sumBefore},
};
// The header's plain texts only. Its `when` is a date that needs converting, so toJson and
// fromJson handle it by hand.
const std::pair<const char *, QString TuneHeader::*> kHeaderTexts[] = {
    {"amplifier", &TuneHeader::amplifier},   {"serial", &TuneHeader::serial},
    {"microphone", &TuneHeader::microphone}, {"timing", &TuneHeader::timing},
    {"sweep", &TuneHeader::sweep}, {"positions", &TuneHeader::positions},
};

// JSON has no way to write NaN or an infinity. Both become null, so an infinity comes back as NaN.
QJsonValue number(double v)
{
    return std::isfinite(v) ? QJsonValue(v) : QJsonValue(QJsonValue::Null);
}

QJsonArray numbers(const std::vector<double> &v)
{
    QJsonArray a;
    for (double x : v)
        a.append(number(x));
    return a;
}

// An empty measurement becomes an empty string, which Reader::measurement takes as "none" without
// calling the parser.
QJsonValue curve(const Measurement &m, const QString &source)
{
    return m.empty() ? QJsonValue(QString())
                     : QJsonValue(QString::fromUtf8(MeasurementReader::toText(m, source)));
}

// Reads fields, keeping the first fault with where it was ("outputs[2].delay_set_ms").
struct Reader {
    QString error;

    // Later faults are dropped, as they often follow from the first: an object of the wrong type
    // also makes its required fields look missing. Returns false whether or not the text was kept.
    bool fail(const QString &where, const QString &why)
    {
        if (error.isEmpty())
            error = QStringLiteral("%1: %2").arg(where, why);
        return false;
    }
    // A missing key and a null both give NaN and are no fault. A wrong type or a size beyond
    // kMaxFigure is one, and gives NaN too.
    double number(const QJsonObject &o, const char *key, const QString &at)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return std::nan("");
        // Written as a negated `<=` so that a value which compares false with everything is
        // refused as well; exactly 1.0e6 still passes.
        if (!v.isDouble() || !(std::fabs(v.toDouble()) <= kMaxFigure)) {
            fail(at + QLatin1String(key), QStringLiteral("not a figure a report holds"));
            return std::nan("");
        }
        return v.toDouble();
    }
    // Unlike number(), this makes the field required: a missing key arrives as NaN and fails the
    // range test. After a fault the result is `lo`, so the caller still holds a value within its
    // range.
    int whole(const QJsonObject &o, const char *key, int lo, int hi, const QString &at)
    {
        const double v = number(o, key, at);
        // NaN fails both comparisons, hence the negation. With bounds 1 to 12, 3 passes, 2.5
        // differs from its floor 2 and is refused, and 13 is out of range. If number() has already
        // recorded a fault, its message stays.
        if (!(v >= lo && v <= hi) || v != std::floor(v)) {
            fail(at + QLatin1String(key),
                 QStringLiteral("not a whole number from %1 to %2").arg(lo).arg(hi));
            return lo;
        }
        return int(v);
    }
    // The fallback stands in silently for a missing key only. A null, a number or a text under the
    // key is a fault, even though the fallback is returned then too.
    bool flag(const QJsonObject &o, const char *key, bool fallback, const QString &at)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return fallback;
        if (!v.isBool())
            fail(at + QLatin1String(key), QStringLiteral("not true or false"));
        return v.toBool(fallback);
    }
    // A missing key reads as an empty text; a null or any other type is a fault.
    QString text(const QJsonObject &o, const char *key, const QString &at)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isUndefined() && !v.isString())
            fail(at + QLatin1String(key), QStringLiteral("not a text"));
        return v.toString();
    }
    // A list that is too long is refused whole, not cut to `most`, and comes back empty, so the
    // caller's loop over it does nothing.
    QJsonArray array(const QJsonObject &o, const char *key, int most, const QString &at)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return QJsonArray();
        if (!v.isArray() || v.toArray().size() > most) {
            fail(at + QLatin1String(key), QStringLiteral("not a list of at most %1").arg(most));
            return QJsonArray();
        }
        return v.toArray();
    }
    // An entry of the wrong type is still appended, as an empty text; the recorded fault is what
    // keeps the list from being used.
    QStringList texts(const QJsonObject &o, const char *key, const QString &at)
    {
        QStringList out;
        for (const QJsonValue &v : array(o, key, 10000, at)) {
            if (!v.isString())
                fail(at + QLatin1String(key), QStringLiteral("not a list of texts"));
            out << v.toString();
        }
        return out;
    }
    std::vector<double> figures(const QJsonObject &o, const char *key, const QString &at)
    {
        std::vector<double> out;
        for (const QJsonValue &v : array(o, key, 10000, at)) {
            if (!v.isDouble() || !(std::fabs(v.toDouble()) <= kMaxFigure))
                fail(at + QLatin1String(key), QStringLiteral("not a list of figures"));
            out.push_back(v.toDouble());
        }
        return out;
    }
    // The key's full path is passed to the parser as the measurement's name, and the parser's
    // reason becomes the fault's text.
    Measurement measurement(const QJsonObject &o, const char *key, const QString &at)
    {
        Measurement m;
        const QString t = text(o, key, at);
        QString why;
        // An empty text is not parsed: a missing key or a curve written as empty leaves the
        // default Measurement, with no fault.
        if (!t.isEmpty() &&
            !MeasurementReader::parse(t.toUtf8(), at + QLatin1String(key), &m, &why))
            fail(at + QLatin1String(key), why);
        return m;
    }
    // After a fault the result is an object without keys, so the reads that follow need no check
    // of their own.
    QJsonObject object(const QJsonValue &v, const QString &at)
    {
        if (!v.isObject())
            fail(at, QStringLiteral("not an object"));
        return v.toObject();
    }
};

// Channels count from 0 in memory and from 1 in the file, here as in pairJson; the readers take
// the one off again.
QJsonObject outputJson(const OutputTune &o)
{
    QJsonObject j;
    j.insert(QStringLiteral("output"), o.ci + 1);
    j.insert(QStringLiteral("position"), o.position);
    j.insert(QStringLiteral("measured"), o.measured);
    j.insert(QStringLiteral("error"), o.error);
    for (const auto &[key, member] : kOutputNumbers)
        j.insert(QLatin1String(key), number(o.*member));
    // Every float is exact as a double, so widening loses nothing; NaN stays NaN and is written as
    // null.
    for (const auto &[key, member] : kOutputPhases)
        j.insert(QLatin1String(key), number(double(o.*member)));
    j.insert(QStringLiteral("bands_used"), o.bandsUsed);
    j.insert(QStringLiteral("positions"), o.positions);
    j.insert(QStringLiteral("miswired"), o.miswired);
    j.insert(QStringLiteral("dips_hz"), numbers(o.dips));
    QJsonArray limits;
    for (const OutputTune::Limit &l : o.limits)
        limits.append(QJsonObject{{QStringLiteral("lo_hz"), number(l.lo)},
                                  {QStringLiteral("hi_hz"), number(l.hi)},
                                  {QStringLiteral("worst_hz"), number(l.worstHz)},
                                  {QStringLiteral("worst_db"), number(l.worstDb)}});
    j.insert(QStringLiteral("limits"), limits);
    j.insert(QStringLiteral("notes"), QJsonArray::fromStringList(o.notes));
    for (const auto &[key, member] : kOutputCurves)
        j.insert(QLatin1String(key),
                 curve(o.*member,
                       QStringLiteral("output %1: %2").arg(o.ci + 1).arg(QLatin1String(key))));
    return j;
}

// `at` is the path so far and ends in a dot, so that a key can be added straight to it. The result
// also reflects faults recorded before this call, since the Reader is shared by the whole file.
bool outputFrom(Reader &r, const QJsonObject &j, const QString &at, OutputTune *o)
{
    // Output 3 in the file becomes index 2. After a fault whole() gives 1, so the index is 0 and
    // still names a channel.
    o->ci = r.whole(j, "output", 1, kChannels, at) - 1;
    o->position = r.text(j, "position", at);
    o->measured = r.flag(j, "measured", false, at);
    o->error = r.text(j, "error", at);
    for (const auto &[key, member] : kOutputNumbers)
        o->*member = r.number(j, key, at);
    for (const auto &[key, member] : kOutputPhases)
        o->*member = float(r.number(j, key, at));
    o->bandsUsed = r.whole(j, "bands_used", 0, kEqBands, at);
    // whole() would refuse a missing key, so its absence is tested first and read as one position.
    // A key that is present must lie in range.
    o->positions = j.contains(QLatin1String("positions"))
                       ? r.whole(j, "positions", 1, CarTuneOptions::kMaxPositions, at)
                       : 1;
    o->miswired = r.flag(j, "miswired", false, at);
    o->dips = r.figures(j, "dips_hz", at);
    const QJsonArray limits = r.array(j, "limits", 1000, at);
    for (int i = 0; i < limits.size(); ++i) {
        // Paths nest this way: the first limit of the third output reports its faults under
        // "report.outputs[2].limits[0].".
        const QString where = at + QStringLiteral("limits[%1].").arg(i);
        const QJsonObject l = r.object(limits[i], where);
        // The four values are matched to the members of Limit by position, so their order matters.
        // A braced list is evaluated left to right, which also settles which fault is recorded
        // first.
        o->limits.push_back({r.number(l, "lo_hz", where), r.number(l, "hi_hz", where),
                             r.number(l, "worst_hz", where), r.number(l, "worst_db", where)});
    }
    o->notes = r.texts(j, "notes", at);
    for (const auto &[key, member] : kOutputCurves)
        o->*member = r.measurement(j, key, at);
    return r.error.isEmpty();
}

QJsonObject pairJson(const PairTune &p)
{
    QJsonObject j;
    j.insert(QStringLiteral("a"), p.a + 1);
    j.insert(QStringLiteral("b"), p.b + 1);
    j.insert(QStringLiteral("same_band"), p.sameBand);
    for (const auto &[key, member] : kPairNumbers)
        j.insert(QLatin1String(key), number(p.*member));
    for (const auto &[key, member] : kPairCurves)
        j.insert(QLatin1String(key), curve(p.*member, QStringLiteral("outputs %1 and %2: %3")
                                                          .arg(p.a + 1)
                                                          .arg(p.b + 1)
                                                          .arg(QLatin1String(key))));
    return j;
}

// Returns nothing: faults stay in the shared Reader, and fromJson looks there after the last
// field.
void pairFrom(Reader &r, const QJsonObject &j, const QString &at, PairTune *p)
{
    p->a = r.whole(j, "a", 1, kChannels, at) - 1;
    p->b = r.whole(j, "b", 1, kChannels, at) - 1;
    p->sameBand = r.flag(j, "same_band", false, at);
    for (const auto &[key, member] : kPairNumbers)
        p->*member = r.number(j, key, at);
    for (const auto &[key, member] : kPairCurves)
        p->*member = r.measurement(j, key, at);
}

} // namespace

QByteArray toJson(const Vehicle &v)
{
    const CarTuneReport &r = v.report;
    QJsonObject header;
    for (const auto &[key, member] : kHeaderTexts)
        header.insert(QLatin1String(key), r.header.*member);
    // This format stops at whole seconds, so milliseconds are lost on the way through the file. An
    // invalid date gives an empty text, which reads back as an invalid date.
    header.insert(QStringLiteral("when"), r.header.when.toString(Qt::ISODate));
    QJsonArray outputs, pairs;
    for (const OutputTune &o : r.outputs)
        outputs.append(outputJson(o));
    for (const PairTune &p : r.pairs)
        pairs.append(pairJson(p));
    const QJsonObject report{
        {QStringLiteral("ok"), r.ok},
        {QStringLiteral("cancelled"), r.cancelled},
        {QStringLiteral("error"), r.error},
        {QStringLiteral("header"), header},
        {QStringLiteral("target"), r.targetName},
        {QStringLiteral("aligned"), r.aligned},
        {QStringLiteral("levelled"), r.levelled},
        {QStringLiteral("equalised"), r.equalised},
        {QStringLiteral("proposed"), r.proposed},
        {QStringLiteral("undone"), r.undone},
        {QStringLiteral("outputs"), outputs},
        {QStringLiteral("pairs"), pairs},
        {QStringLiteral("system"), curve(r.system, QStringLiteral("every output"))},
        {QStringLiteral("system_dips_hz"), numbers(r.systemDips)},
        {QStringLiteral("notes"), QJsonArray::fromStringList(r.notes)},
        {QStringLiteral("holds"), r.holds},
    };
    // The format and version sit outside the report so that fromJson can turn a file away before
    // touching the report's layout.
    const QJsonObject all{{QStringLiteral("format"), QLatin1String(kFormat)},
                          {QStringLiteral("version"), kVersion},
                          {QStringLiteral("notes"), v.notes},
                          {QStringLiteral("report"), report}};
    return QJsonDocument(all).toJson(QJsonDocument::Indented);
}

// Checks go from the outside in: JSON syntax, format, version, then the fields. Everything is read
// into a local Vehicle and moved to `out` at the very end, so a refusal leaves `out` as it was.
bool fromJson(const QByteArray &json, Vehicle *out, QString *error)
{
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parse);
    // A syntax error leaves the document null, while valid JSON whose top level is an array is no
    // object either; the parse error tells the two apart for the message.
    if (!doc.isObject()) {
        *error = parse.error != QJsonParseError::NoError ? QStringLiteral("not JSON: %1 at byte %2")
                                                               .arg(parse.errorString())
                                                               .arg(parse.offset)
                                                         : QStringLiteral("not a vehicle file");
        return false;
    }
    const QJsonObject all = doc.object();
    // A missing or non-text format reads as an empty string, so it is refused here too.
    if (all.value(QStringLiteral("format")).toString() != QLatin1String(kFormat)) {
        *error = QStringLiteral("not a vehicle file");
        return false;
    }
    Reader r;
    // The upper bound is deliberately far above kVersion: with kVersion at 1, a 2 passes whole()
    // and gets the message about a newer program, while 0 or 1.5 gets the range fault.
    const int version = r.whole(all, "version", 1, 1000000, QString());
    // Has to come before the other fields are read, or a newer layout would be reported as a
    // damaged field.
    if (!r.error.isEmpty() || version > kVersion) {
        *error = r.error.isEmpty()
                     ? QStringLiteral("written by a newer NORVA (version %1): update to open it")
                           .arg(version)
                     : r.error;
        return false;
    }
    Vehicle v;
    v.notes = r.text(all, "notes", QString());
    const QJsonObject j = r.object(all.value(QStringLiteral("report")), QStringLiteral("report"));
    CarTuneReport &rep = v.report;
    const QString at = QStringLiteral("report.");
    rep.ok = r.flag(j, "ok", false, at);
    rep.cancelled = r.flag(j, "cancelled", false, at);
    rep.error = r.text(j, "error", at);
    // Without the dot this names the object itself in a fault; the fields below add "header." as
    // their prefix.
    const QJsonObject header =
        r.object(j.value(QStringLiteral("header")), at + QLatin1String("header"));
    for (const auto &[key, member] : kHeaderTexts)
        rep.header.*member = r.text(header, key, at + QLatin1String("header."));
    // A text that is no ISO date gives an invalid QDateTime and no fault; only a value that is not
    // a text is refused.
    rep.header.when =
        QDateTime::fromString(r.text(header, "when", at + QLatin1String("header.")), Qt::ISODate);
    rep.targetName = r.text(j, "target", at);
    // These three default to true when their key is missing, unlike the other flags of the report,
    // which default to false.
    rep.aligned = r.flag(j, "aligned", true, at);
    rep.levelled = r.flag(j, "levelled", true, at);
    rep.equalised = r.flag(j, "equalised", true, at);
    rep.proposed = r.flag(j, "proposed", false, at);
    rep.undone = r.flag(j, "undone", false, at);
    const QJsonArray outputs = r.array(j, "outputs", kChannels, at);
    for (int i = 0; i < outputs.size(); ++i) {
        const QString where = at + QStringLiteral("outputs[%1].").arg(i);
        OutputTune o;
        outputFrom(r, r.object(outputs[i], where), where, &o);
        for (const OutputTune &seen : rep.outputs)
            if (r.error.isEmpty() && seen.ci == o.ci)
                r.fail(where + QStringLiteral("output"),
                       QStringLiteral("output %1 is there twice").arg(o.ci + 1));
        rep.outputs.push_back(std::move(o));
    }
    const QJsonArray pairs = r.array(j, "pairs", kChannels * kChannels, at);
    for (int i = 0; i < pairs.size(); ++i) {
        const QString where = at + QStringLiteral("pairs[%1].").arg(i);
        PairTune p;
        pairFrom(r, r.object(pairs[i], where), where, &p);
        rep.pairs.push_back(std::move(p));
    }
    rep.system = r.measurement(j, "system", at);
    rep.systemDips = r.figures(j, "system_dips_hz", at);
    rep.notes = r.texts(j, "notes", at);
    rep.holds = r.text(j, "holds", at);
    // The one check for all fields read since the version; up to here faults have only been
    // collected.
    if (!r.error.isEmpty()) {
        *error = r.error;
        return false;
    }
    *out = std::move(v);
    return true;
}

} // namespace vehiclefile
