/*
 * Turns a car description in JSON into a checked CarModel, and derives from it the car as heard
 * with the microphone at another position. Text comes from a file through readFile or from the
 * built-in demoJson, and both pass through parse, which checks fields with a Reader and hands the
 * car over only when the whole text is accepted. The sample rate is read before the speakers,
 * whose filter limits depend on it, and the speakers before the positions, which may only name
 * outputs that have one. A CarModel keeps its base speakers and a list of overrides; at() applies
 * one position's overrides to a copy.
 */
#include "CarModel.h"

#include "WholeFile.h"
#include "gcsx_param.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <cmath>

namespace
{

// Refusals carry the path to the field: "speakers[2].highpass.order".
struct Reader {
    // Holds the first refusal; parse puts the car's name in front of it when it gives up.
    QString error;

    // Returns false in every case, so a check can refuse and leave in one statement. A later call
    // doesn't replace the first message, which is the one nearest the cause.
    bool fail(const QString &where, const QString &why)
    {
        if (error.isEmpty())
            error = where.isEmpty() ? why : QStringLiteral("%1: %2").arg(where, why);
        return false;
    }
    // Refuses a misspelt field instead of ignoring it: with "distance" for "distance_m", the user
    // is told of the unknown name rather than left with a setting that has no effect.
    bool only(const QJsonObject &o, const QString &where, const QStringList &known)
    {
        for (auto it = o.begin(); it != o.end(); ++it)
            if (!known.contains(it.key()))
                return fail(where, QStringLiteral("unknown field \"%1\"").arg(it.key()));
        return true;
    }
    // Both limits are allowed values. A missing optional field leaves *out as it was, which is how
    // the defaults of CarModel survive; a null is not missing and is refused as not a number.
    bool number(const QJsonObject &o, const QString &where, const char *key, double lo, double hi,
                double *out, bool required = false)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        // At the top level `where` is empty, and the message then names the bare key, without a
        // leading dot.
        const QString at =
            where.isEmpty() ? QLatin1String(key) : where + QLatin1Char('.') + QLatin1String(key);
        if (v.isUndefined())
            return required ? fail(at, QStringLiteral("missing")) : true;
        if (!v.isDouble() || !std::isfinite(v.toDouble()) || v.toDouble() < lo || v.toDouble() > hi)
            return fail(at, QStringLiteral("a number from %1 to %2").arg(lo).arg(hi));
        *out = v.toDouble();
        return true;
    }
    bool integer(const QJsonObject &o, const QString &where, const char *key, int lo, int hi,
                 int *out, bool required = false)
    {
        // Starts from the present value, so an absent optional field comes out of the checks below
        // unchanged.
        double v = *out;
        if (!number(o, where, key, lo, hi, &v, required))
            return false;
        // Runs after the range check, so the value already fits an int. For "order", 2.0 passes
        // and 2.5 is refused rather than rounded.
        if (v != std::floor(v))
            return fail(where.isEmpty() ? QLatin1String(key)
                                        : where + QLatin1Char('.') + QLatin1String(key),
                        QStringLiteral("a whole number from %1 to %2").arg(lo).arg(hi));
        *out = int(v);
        return true;
    }
    // A missing list is refused here, so callers first test that the field exists. Entries are
    // appended as they are read, and a failure can leave some in *out; the callers then drop the
    // whole car.
    bool reflections(const QJsonObject &s, const QString &at,
                     std::vector<CarModel::Reflection> *out)
    {
        const QJsonValue refl = s.value(QLatin1String("reflections"));
        if (!refl.isArray() || refl.toArray().size() > 16)
            return fail(at + QStringLiteral(".reflections"),
                        QStringLiteral("a list of at most 16"));
        const QJsonArray rl = refl.toArray();
        for (int k = 0; k < rl.size(); ++k) {
            const QString rat = at + QStringLiteral(".reflections[%1]").arg(k);
            if (!rl[k].isObject())
                return fail(rat, QStringLiteral("an object"));
            // Both fields are required: a delay of 0 to 100 ms and a level of -60 to 0 dB, so a
            // reflection is never louder than the sound it follows.
            CarModel::Reflection x;
            const QJsonObject ro = rl[k].toObject();
            if (!only(ro, rat, {QStringLiteral("delay_ms"), QStringLiteral("db")}) ||
                !number(ro, rat, "delay_ms", 0, 100, &x.delayMs, true) ||
                !number(ro, rat, "db", -60, 0, &x.db, true))
                return false;
            out->push_back(x);
        }
        return true;
    }
    bool rolloff(const QJsonObject &o, const QString &where, const char *key,
                 std::optional<CarModel::Rolloff> *out)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        const QString at = where + QLatin1Char('.') + QLatin1String(key);
        // Missing and null both leave the optional empty, meaning no filter on that side. The
        // demo's tweeters use null for their lowpass.
        if (v.isUndefined() || v.isNull())
            return true;
        if (!v.isObject())
            return fail(at, QStringLiteral("an object {\"hz\": ..., \"order\": ...} or null"));
        const QJsonObject r = v.toObject();
        // Filled apart from *out, so the optional is set only once both the frequency and the
        // order have been accepted.
        CarModel::Rolloff x;
        if (!only(r, at, {QStringLiteral("hz"), QStringLiteral("order")}) ||
            !number(r, at, "hz", 10, 30000, &x.hz, true) ||
            !integer(r, at, "order", 1, 8, &x.order, true))
            return false;
        *out = x;
        return true;
    }
};

// "positions": [{"name": "centre"}, {"name": "left 15 cm", "speakers": [{"output": 1,
// "distance_m": 1.21, "reflections": [...]}]}]: each further position overrides, per output
// the car has a speaker on, its distance and its reflections.
bool parsePositions(Reader &r, const QJsonValue &v, const QSet<int> &outputs,
                    std::vector<CarModel::Position> *out)
{
    // Without the field the list stays empty, and at() then returns the car unchanged for every
    // position. A list that is present must hold at least one entry.
    if (v.isUndefined())
        return true;
    if (!v.isArray() || v.toArray().isEmpty() || v.toArray().size() > CarModel::kMaxPositions)
        return r.fail(QStringLiteral("positions"),
                      QStringLiteral("a list of 1 to %1 positions").arg(CarModel::kMaxPositions));
    const QJsonArray list = v.toArray();
    for (int i = 0; i < list.size(); ++i) {
        const QString at = QStringLiteral("positions[%1]").arg(i);
        if (!list[i].isObject())
            return r.fail(at, QStringLiteral("an object"));
        const QJsonObject p = list[i].toObject();
        if (!r.only(p, at, {QStringLiteral("name"), QStringLiteral("speakers")}))
            return false;
        CarModel::Position pos;
        const QJsonValue name = p.value(QLatin1String("name"));
        // The name is optional: a position without one gets an empty string.
        if (!name.isUndefined() && (!name.isString() || name.toString().size() > 64))
            return r.fail(at + QStringLiteral(".name"),
                          QStringLiteral("a name of at most 64 characters"));
        pos.name = name.toString();
        const QJsonValue speakers = p.value(QLatin1String("speakers"));
        // When the field is missing, toArray() below gives an empty array, so the position is kept
        // with no overrides.
        if (!speakers.isUndefined() && !speakers.isArray())
            return r.fail(at + QStringLiteral(".speakers"), QStringLiteral("a list of speakers"));
        const QJsonArray sl = speakers.toArray();
        // The first position is the car as its speakers say: it changes nothing.
        if (i == 0 && !sl.isEmpty())
            return r.fail(at + QStringLiteral(".speakers"),
                          QStringLiteral("the first position is the car as its speakers say"));
        // Made anew for each position: an output may be overridden in several positions but only
        // once within one.
        QSet<int> seen;
        for (int k = 0; k < sl.size(); ++k) {
            const QString sat = at + QStringLiteral(".speakers[%1]").arg(k);
            if (!sl[k].isObject())
                return r.fail(sat, QStringLiteral("an object"));
            const QJsonObject so = sl[k].toObject();
            CarModel::Position::Speaker ps;
            double distance = 0;
            if (!r.only(so, sat,
                        {QStringLiteral("output"), QStringLiteral("distance_m"),
                         QStringLiteral("reflections")}) ||
                !r.integer(so, sat, "output", 1, kChannels, &ps.output, true))
                return false;
            // `outputs` holds what parse collected from the car's own speakers. An override for
            // any other output would find nothing to change in at(), so it is refused here.
            if (!outputs.contains(ps.output) || seen.contains(ps.output))
                return r.fail(
                    sat + QStringLiteral(".output"),
                    QStringLiteral("output %1 has no speaker, or is here twice").arg(ps.output));
            seen.insert(ps.output);
            // Stored only when given: an unset distance tells at() to keep the base one, which
            // differs from a given distance of 0.
            if (!so.value(QLatin1String("distance_m")).isUndefined()) {
                if (!r.number(so, sat, "distance_m", 0, 20, &distance, true))
                    return false;
                ps.distanceM = distance;
            }
            // A given empty list is kept as an override and removes the speaker's reflections at
            // this position; a missing field leaves the base ones.
            if (!so.value(QLatin1String("reflections")).isUndefined()) {
                std::vector<CarModel::Reflection> refl;
                if (!r.reflections(so, sat, &refl))
                    return false;
                ps.reflections = std::move(refl);
            }
            pos.speakers.push_back(std::move(ps));
        }
        out->push_back(std::move(pos));
    }
    return true;
}

} // namespace

// The pointer leads into this car's own list, so it is valid only while the car lives and its
// speakers aren't added to or replaced. Null when the output has no speaker.
const CarModel::Speaker *CarModel::speaker(int output) const
{
    for (const Speaker &s : speakers)
        if (s.output == output)
            return &s;
    return nullptr;
}

// Works on a local car and writes *out only at the end, so a refusal leaves the caller's car as it
// was. *error is written only on refusal. `name` serves the messages alone, and `folder` only
// finds the microphone's file.
bool CarModel::parse(const QByteArray &json, const QString &name, const QString &folder,
                     CarModel *out, QString *error)
{
    auto refuse = [&](const QString &why) {
        *error = QStringLiteral("%1: %2").arg(name, why);
        return false;
    };
    // Checked before the JSON parser sees the text, so the parser's work is bounded even for text
    // that didn't come through readFile.
    if (json.size() > kMaxBytes)
        return refuse(QStringLiteral("larger than 1 MiB"));
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    if (pe.error != QJsonParseError::NoError)
        return refuse(
            QStringLiteral("not JSON (%1 at byte %2)").arg(pe.errorString()).arg(pe.offset));
    if (!doc.isObject())
        return refuse(QStringLiteral("not a JSON object"));
    const QJsonObject o = doc.object();
    Reader r;
    CarModel car;
    // Read as a double because the accepted range, up to 4294967295, goes past a signed int; a
    // double holds each whole number in it exactly.
    double seed = car.seed;
    // The chain stops at the first refusal. The sample rate must be settled here, since the
    // speakers' filters are checked against it further down.
    if (!r.only(o, QString(),
                {QStringLiteral("sample_rate"), QStringLiteral("input"),
                 QStringLiteral("noise_dbfs"), QStringLiteral("latency_ms"), QStringLiteral("seed"),
                 QStringLiteral("clock_ppm"), QStringLiteral("cabin_gain"),
                 QStringLiteral("microphone"), QStringLiteral("speakers"),
                 QStringLiteral("positions")}) ||
        !r.number(o, QString(), "sample_rate", 8000, 384000, &car.sampleRate) ||
        !r.integer(o, QString(), "input", 1, kAnalogInputs, &car.input) ||
        !r.number(o, QString(), "noise_dbfs", -200, 0, &car.noiseDbfs) ||
        !r.number(o, QString(), "seed", 0, 4294967295.0, &seed) ||
        !r.number(o, QString(), "clock_ppm", -1000, 1000, &car.clockPpm))
        return refuse(r.error);
    // The range check makes the cast fit; a fraction is cut off, so 7.9 becomes 7.
    car.seed = unsigned(seed);
    const QJsonValue latency = o.value(QLatin1String("latency_ms"));
    if (!latency.isUndefined()) {
        // A value that isn't an array gives an empty one here, and the size is tested before the
        // elements are read. [5, 60] and [5, 5] pass; [60, 5] is refused because the high end is
        // below the low one.
        const QJsonArray a = latency.toArray();
        if (!latency.isArray() || a.size() != 2 || !a[0].isDouble() || !a[1].isDouble() ||
            !(a[0].toDouble() >= 0) || !(a[1].toDouble() >= a[0].toDouble()) ||
            !(a[1].toDouble() <= 1000))
            return refuse(QStringLiteral("latency_ms: [LOW, HIGH], 0 to 1000 ms"));
        car.latencyMs[0] = a[0].toDouble();
        car.latencyMs[1] = a[1].toDouble();
    }
    const QJsonValue cabin = o.value(QLatin1String("cabin_gain"));
    // Null counts as absent, so a file can spell out that there is no cabin gain. When the object
    // is given, both of its fields are required.
    if (!cabin.isUndefined() && !cabin.isNull()) {
        if (!cabin.isObject())
            return refuse(
                QStringLiteral("cabin_gain: an object {\"hz\": ..., \"db\": ...} or null"));
        double hz = 0, db = 0;
        const QJsonObject c = cabin.toObject();
        if (!r.only(c, QStringLiteral("cabin_gain"),
                    {QStringLiteral("hz"), QStringLiteral("db")}) ||
            !r.number(c, QStringLiteral("cabin_gain"), "hz", 10, 1000, &hz, true) ||
            !r.number(c, QStringLiteral("cabin_gain"), "db", -30, 30, &db, true))
            return refuse(r.error);
        car.cabinGain = std::make_pair(hz, db);
    }
    const QJsonValue mic = o.value(QLatin1String("microphone"));
    if (!mic.isUndefined() && !mic.isNull()) {
        if (!mic.isString() || mic.toString().isEmpty())
            return refuse(QStringLiteral("microphone: a calibration file's name or null"));
        // Relative to the car file: a car and its microphone travel together.
        const QString path = QDir(folder).filePath(mic.toString());
        // The reader's own reason is collected apart, so the message can say it was the
        // microphone's file that failed and not the car's.
        QString why;
        if (!MeasurementReader::readFile(path, &car.microphone, &why))
            return refuse(QStringLiteral("microphone: %1").arg(why));
        car.microphonePath = path;
    }
    const QJsonValue speakers = o.value(QLatin1String("speakers"));
    // This field is required, though its list may be empty, unlike that of the positions.
    if (!speakers.isArray())
        return refuse(QStringLiteral("speakers: a list of speakers"));
    // The outputs seen so far: it catches duplicates in this loop and afterwards tells
    // parsePositions which outputs exist.
    QSet<int> outputs;
    const QJsonArray list = speakers.toArray();
    for (int i = 0; i < list.size(); ++i) {
        const QString at = QStringLiteral("speakers[%1]").arg(i);
        if (!list[i].isObject())
            return refuse(at + QStringLiteral(": an object"));
        const QJsonObject s = list[i].toObject();
        Speaker sp;
        if (!r.only(s, at,
                    {QStringLiteral("output"), QStringLiteral("distance_m"),
                     QStringLiteral("sensitivity_db"), QStringLiteral("highpass"),
                     QStringLiteral("lowpass"), QStringLiteral("inverted"),
                     QStringLiteral("reflections")}) ||
            !r.integer(s, at, "output", 1, kChannels, &sp.output, true) ||
            !r.number(s, at, "distance_m", 0, 20, &sp.distanceM, true) ||
            !r.number(s, at, "sensitivity_db", -60, 20, &sp.sensitivityDb) ||
            !r.rolloff(s, at, "highpass", &sp.highpass) ||
            !r.rolloff(s, at, "lowpass", &sp.lowpass))
            return refuse(r.error);
        // The reader lets frequencies up to 30000 Hz through, so this tighter limit needs the
        // car's rate: at 48000 Hz, 23999 passes and 24000 is refused.
        if (sp.highpass && sp.highpass->hz >= car.sampleRate / 2)
            return refuse(at + QStringLiteral(".highpass.hz: under half the sample rate"));
        if (sp.lowpass && sp.lowpass->hz >= car.sampleRate / 2)
            return refuse(at + QStringLiteral(".lowpass.hz: under half the sample rate"));
        const QJsonValue inv = s.value(QLatin1String("inverted"));
        // Only a true JSON boolean will do, as toBool() would quietly turn a 1 or "true" into
        // false. A missing field gives false.
        if (!inv.isUndefined() && !inv.isBool())
            return refuse(at + QStringLiteral(".inverted: true or false"));
        sp.inverted = inv.toBool();
        // One speaker per output: speaker() returns the first match, and at() pairs overrides with
        // speakers by output number.
        if (outputs.contains(sp.output))
            return refuse(
                at + QStringLiteral(".output: output %1 has a speaker already").arg(sp.output));
        outputs.insert(sp.output);
        if (!s.value(QLatin1String("reflections")).isUndefined() &&
            !r.reflections(s, at, &sp.reflections))
            return refuse(r.error);
        car.speakers.push_back(sp);
    }
    // Comes after the loop because it needs the complete set of outputs.
    if (!parsePositions(r, o.value(QLatin1String("positions")), outputs, &car.positions))
        return refuse(r.error);
    *out = std::move(car);
    return true;
}

// Any index outside the list gives an empty string, the same answer as for a position that has no
// name.
QString CarModel::positionName(int position) const
{
    return position >= 0 && position < int(positions.size()) ? positions[size_t(position)].name
                                                             : QString();
}

// Position 0, a negative one or one past the end gives the plain copy. The copy keeps its list of
// positions, so ask the base car for each position: asking a moved car would leave the earlier
// overrides on speakers the new position doesn't mention.
CarModel CarModel::at(int position) const
{
    CarModel car = *this;
    if (position <= 0 || position >= int(positions.size()))
        return car;
    for (const Position::Speaker &ps : positions[size_t(position)].speakers)
        for (Speaker &s : car.speakers)
            if (s.output == ps.output) {
                // The demo's output 1 goes from 0.78 m to 0.68 m at position 1: 20 * log10(0.78 /
                // 0.68) is about 1.19 dB, so its level rises from -2.0 to about -0.81 dB. If
                // either distance is 0 the ratio has no usable logarithm, and the level stays.
                if (ps.distanceM) {
                    // The speaker's level is the one heard at the first position: nearer or
                    // farther it is heard louder or quieter, 6 dB per doubling (a point source).
                    if (*ps.distanceM > 0 && s.distanceM > 0)
                        s.sensitivityDb += 20.0 * std::log10(s.distanceM / *ps.distanceM);
                    // Has to follow the level change, which needs the old distance; the other way
                    // round the ratio would be 1 and the level would never move.
                    s.distanceM = *ps.distanceM;
                }
                // Replaces the whole list and doesn't merge with it, so an override must repeat
                // the reflections that stay the same.
                if (ps.reflections)
                    s.reflections = *ps.reflections;
            }
    return car;
}

// Messages show the file's name without its folder. The absolute folder goes to parse, so a
// microphone named in the file is looked for beside the car file and not in the working directory.
bool CarModel::readFile(const QString &path, CarModel *out, QString *error)
{
    const QString name = QFileInfo(path).fileName();
    QByteArray bytes;
    QString why;
    // The same size limit as in parse, applied while reading, so an oversized file is refused
    // before its contents are parsed.
    if (!readRegularFile(path, kMaxBytes, &bytes, &why)) {
        *error = QStringLiteral("%1: %2").arg(name, why);
        return false;
    }
    return parse(bytes, name, QFileInfo(path).absolutePath(), out, error);
}

// The text must keep to parse's rules: the first position has no speakers, and each override names
// an output from the main list. Outputs 7 and 8 appear in no position, so the subwoofers sound the
// same at all six.
QByteArray CarModel::demoJson(bool positions)
{
    // A saloon seen from the driver's head: tweeters and mids in the doors and the dash, the
    // woofers low in the doors, two subwoofers in the boot, full-range speakers at the back.
    // Six places around the head for the microphone: moving it brings the near door's
    // speakers nearer and moves the windscreen's reflection of the tweeters.
    const QByteArray around = R"(
  "positions": [
    {"name": "centre"},
    {"name": "left 15 cm", "speakers": [
      {"output": 1, "distance_m": 0.68, "reflections": [{"delay_ms": 0.7, "db": -6.0}, {"delay_ms": 2.1, "db": -11.0}]},
      {"output": 2, "distance_m": 1.44, "reflections": [{"delay_ms": 1.4, "db": -6.5}]},
      {"output": 3, "distance_m": 0.75}, {"output": 4, "distance_m": 1.52},
      {"output": 5, "distance_m": 0.86}, {"output": 6, "distance_m": 1.60}]},
    {"name": "right 15 cm", "speakers": [
      {"output": 1, "distance_m": 0.90, "reflections": [{"delay_ms": 1.2, "db": -7.5}, {"delay_ms": 2.6, "db": -11.0}]},
      {"output": 2, "distance_m": 1.18, "reflections": [{"delay_ms": 0.8, "db": -5.5}]},
      {"output": 3, "distance_m": 0.98}, {"output": 4, "distance_m": 1.25},
      {"output": 5, "distance_m": 1.06}, {"output": 6, "distance_m": 1.34}]},
    {"name": "forward 10 cm", "speakers": [
      {"output": 1, "distance_m": 0.71, "reflections": [{"delay_ms": 0.6, "db": -7.0}, {"delay_ms": 2.0, "db": -11.0}]},
      {"output": 2, "distance_m": 1.24, "reflections": [{"delay_ms": 0.9, "db": -6.0}]},
      {"output": 9, "distance_m": 1.31}, {"output": 10, "distance_m": 1.66}]},
    {"name": "back 10 cm", "speakers": [
      {"output": 1, "distance_m": 0.86, "reflections": [{"delay_ms": 1.1, "db": -7.0}, {"delay_ms": 2.5, "db": -11.0}]},
      {"output": 2, "distance_m": 1.38, "reflections": [{"delay_ms": 1.3, "db": -6.0}]},
      {"output": 9, "distance_m": 1.13}, {"output": 10, "distance_m": 1.50}]},
    {"name": "up 10 cm", "speakers": [
      {"output": 1, "distance_m": 0.80, "reflections": [{"delay_ms": 0.5, "db": -6.0}, {"delay_ms": 2.3, "db": -11.0}]},
      {"output": 2, "distance_m": 1.33, "reflections": [{"delay_ms": 0.7, "db": -5.5}]}]}
  ],)";
    // The marker stands right after a comma, and the positions text ends with a comma of its own,
    // so the JSON is valid whether the marker is replaced by that text or by nothing.
    QByteArray json = R"({
  "sample_rate": 48000,
  "input": 1,
  "noise_dbfs": -80,
  "latency_ms": [5, 60],
  "seed": 7,
  "cabin_gain": {"hz": 100, "db": 8},
  "microphone": null,@POSITIONS@
  "speakers": [
    {"output": 1, "distance_m": 0.78, "sensitivity_db": -2.0,
     "highpass": {"hz": 2500, "order": 2}, "lowpass": null, "inverted": false,
     "reflections": [{"delay_ms": 0.9, "db": -7.0}, {"delay_ms": 2.3, "db": -11.0}]},
    {"output": 2, "distance_m": 1.31, "sensitivity_db": -1.5,
     "highpass": {"hz": 2500, "order": 2}, "lowpass": null, "inverted": false,
     "reflections": [{"delay_ms": 1.1, "db": -6.0}]},
    {"output": 3, "distance_m": 0.86, "sensitivity_db": -3.0,
     "highpass": {"hz": 150, "order": 2}, "lowpass": {"hz": 6000, "order": 2},
     "inverted": false, "reflections": [{"delay_ms": 1.4, "db": -6.0}]},
    {"output": 4, "distance_m": 1.38, "sensitivity_db": -2.5,
     "highpass": {"hz": 150, "order": 2}, "lowpass": {"hz": 6000, "order": 2},
     "inverted": false, "reflections": [{"delay_ms": 1.6, "db": -6.5}]},
    {"output": 5, "distance_m": 0.95, "sensitivity_db": 0.0,
     "highpass": {"hz": 45, "order": 2}, "lowpass": {"hz": 2500, "order": 2},
     "inverted": false, "reflections": [{"delay_ms": 2.0, "db": -5.0}]},
    {"output": 6, "distance_m": 1.47, "sensitivity_db": 0.5,
     "highpass": {"hz": 45, "order": 2}, "lowpass": {"hz": 2500, "order": 2},
     "inverted": true, "reflections": [{"delay_ms": 2.2, "db": -5.0}]},
    {"output": 7, "distance_m": 2.15, "sensitivity_db": 3.0,
     "highpass": {"hz": 25, "order": 2}, "lowpass": {"hz": 400, "order": 2},
     "inverted": false, "reflections": [{"delay_ms": 3.5, "db": -4.0}]},
    {"output": 8, "distance_m": 2.25, "sensitivity_db": 3.0,
     "highpass": {"hz": 25, "order": 2}, "lowpass": {"hz": 400, "order": 2},
     "inverted": false, "reflections": [{"delay_ms": 3.8, "db": -4.0}]},
    {"output": 9, "distance_m": 1.22, "sensitivity_db": -4.0,
     "highpass": {"hz": 80, "order": 2}, "lowpass": {"hz": 15000, "order": 2},
     "inverted": false, "reflections": [{"delay_ms": 1.2, "db": -6.0}]},
    {"output": 10, "distance_m": 1.58, "sensitivity_db": -4.0,
     "highpass": {"hz": 80, "order": 2}, "lowpass": {"hz": 15000, "order": 2},
     "inverted": false, "reflections": [{"delay_ms": 1.3, "db": -6.0}]}
  ]
}
)";
    json.replace("@POSITIONS@", positions ? around : QByteArray());
    return json;
}

// Goes through parse like a file's text, so the built-in car meets the same checks. The result
// isn't tested: if an edit to demoJson broke a rule, this would return a default-built CarModel,
// so parse the text after changing it. The empty folder has no effect, as the demo names no
// microphone.
CarModel CarModel::demo()
{
    CarModel car;
    QString error;
    parse(demoJson(), QStringLiteral("demo car"), QString(), &car, &error);
    return car;
}
