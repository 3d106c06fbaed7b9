// The vehicle folder on disk: written file by file, each whole or not at all, and read back
// as an outside file is.
#include "VehicleFile.h"

#include "MeasuredThrough.h"
#include "SceneFiles.h"
#include "WholeFile.h"

#include <QDir>
#include <QFileInfo>

namespace vehiclefile
{
namespace
{

const char *const kTune = "tune.amp";
const char *const kBefore = "before.amp";

// The scene an image holds, for the measurements' headers; nullptr when there is none.
const gcsx_chn *channelsOf(const QByteArray &image, gcsx_scene *scene)
{
    QString ignored;
    if (image.isEmpty() || !readAmpFile(image, scene, &ignored))
        return nullptr;
    return reinterpret_cast<const gcsx_param *>(scene)->chn;
}

} // namespace

bool save(const QString &dir, const Vehicle &v, QString *error)
{
    const QDir d(dir);
    if (!QDir().mkpath(dir)) {
        *error = QStringLiteral("%1: cannot make this folder").arg(dir);
        return false;
    }
    QList<QPair<QString, QByteArray>> files;
    const CarTuneReport &r = v.report;
    gcsx_scene before{}, after{};
    const gcsx_chn *was = channelsOf(v.before, &before), *now = channelsOf(v.after, &after);
    auto measurement = [&files](const QString &name, const Measurement &m, const QString &source,
                                const QByteArray &more = QByteArray()) {
        if (!m.empty())
            files.append({name, MeasurementReader::toText(m, source, more)});
    };
    // Each output as measured, with its processing recorded as for norva-ctl measure: a reader
    // takes it out again rather than counting the crossovers twice.
    for (const OutputTune &o : r.outputs) {
        const int ch = o.ci + 1;
        measurement(QStringLiteral("output-%1-before.txt").arg(ch), o.response,
                    QStringLiteral("output %1 through the amplifier before the tune").arg(ch),
                    was ? MeasuredThrough::header(o.ci, was[o.ci]) : QByteArray());
        measurement(QStringLiteral("output-%1-after.txt").arg(ch), o.after,
                    QStringLiteral("output %1 through the amplifier after the tune").arg(ch),
                    now ? MeasuredThrough::header(o.ci, now[o.ci]) : QByteArray());
    }
    for (const PairTune &p : r.pairs)
        measurement(QStringLiteral("pair-%1-%2-after.txt").arg(p.a + 1).arg(p.b + 1), p.sum,
                    QStringLiteral("outputs %1 and %2 playing together after the tune, each at "
                                   "the level music reaches it with")
                        .arg(p.a + 1)
                        .arg(p.b + 1));
    measurement(QStringLiteral("system-after.txt"), r.system,
                QStringLiteral("every tuned output playing after the tune"));
    if (!v.after.isEmpty())
        files.append({QLatin1String(kTune), v.after});
    if (!v.before.isEmpty())
        files.append({QLatin1String(kBefore), v.before});
    files.append({QStringLiteral("report.md"), r.toMarkdown().toUtf8()});
    // The manifest last: a folder whose writing stopped half-way does not open as whole.
    files.append({QLatin1String(kManifest), toJson(v)});
    for (const auto &[name, bytes] : files)
        if (!writeWholeFile(d.filePath(name), bytes, error))
            return false;
    return true;
}

bool open(const QString &path, Vehicle *out, QString *error)
{
    const QFileInfo info(path);
    const QDir d(info.isDir() ? path : info.absolutePath());
    const QString manifest = d.filePath(QLatin1String(kManifest));
    QByteArray json;
    QString why;
    Vehicle v;
    if (!readRegularFile(manifest, kMaxBytes, &json, &why) || !fromJson(json, &v, &why)) {
        *error = QStringLiteral("%1: %2").arg(manifest, why);
        return false;
    }
    // The scenes are read as any scene file: one no editor could have set is refused.
    for (const auto &[name, image] : {std::pair{kTune, &v.after}, std::pair{kBefore, &v.before}}) {
        const QString file = d.filePath(QLatin1String(name));
        if (!QFileInfo::exists(file))
            continue;
        gcsx_scene scene;
        if (!readRegularFile(file, kParamBytes, image, &why) ||
            !readAmpFile(*image, &scene, &why)) {
            *error = QStringLiteral("%1: %2").arg(file, why);
            return false;
        }
    }
    *out = std::move(v);
    return true;
}

} // namespace vehiclefile
