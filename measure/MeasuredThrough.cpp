/*
 * Records an output's processing inside a measurement file and takes it out again on reading.
 * header writes the channel as one tagged comment line, processing finds and checks that line, and
 * readSpeaker passes the result to EqMatch to get the speaker alone.
 */
#include "MeasuredThrough.h"

#include "EqMatch.h"
#include "ParamLimits.h"

#include <QFileInfo>
#include <cstring>

QByteArray MeasuredThrough::header(int ci, const gcsx_chn &channel)
{
    // The raw bytes of the struct are stored, so a change to the layout of gcsx_chn changes what
    // existing files mean.
    const QByteArray record =
        QByteArray(reinterpret_cast<const char *>(&channel), sizeof channel).toBase64();
    return "* Through output " + QByteArray::number(ci + 1) +
           " of the amplifier, its processing included (volume " +
           QByteArray::number(double(channel.volOut), 'f', 1) +
           " dB, its EQ bands and crossovers as recorded below)\n" + kTag + record + '\n';
}

bool MeasuredThrough::processing(const QByteArray &text, gcsx_chn *out, QString *error)
{
    const int at = text.indexOf(kTag);
    // The tag counts only at the start of a line. error stays untouched here, which tells "no
    // record" from a bad one.
    if (at < 0 || (at > 0 && text[at - 1] != '\n'))
        return false;
    const int from = at + int(std::strlen(kTag));
    int end = text.indexOf('\n', from);
    if (end < 0)
        end = text.size();
    // trimmed drops the '\r' of a CRLF file. Invalid base64 gives an empty result, which the size
    // check refuses.
    const QByteArray record = QByteArray::fromBase64(text.mid(from, end - from).trimmed(),
                                                     QByteArray::AbortOnBase64DecodingErrors);
    auto refuse = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (record.size() != int(sizeof(gcsx_chn)))
        return refuse(QStringLiteral("its record of the output's processing is damaged"));
    gcsx_chn channel;
    std::memcpy(&channel, record.constData(), sizeof channel);
    // The values are checked before out is written.
    if (const ParamProblem p = checkChannel(channel, 0); !p.ok())
        return refuse(QStringLiteral("its record of the output's processing cannot be used: %1")
                          .arg(p.text()));
    *out = channel;
    return true;
}

bool MeasuredThrough::readSpeaker(const QString &path, Measurement *out, QString *error,
                                  QStringList *notes)
{
    Measurement m;
    QByteArray text;
    if (!MeasurementReader::readFile(path, &m, error, notes, &text))
        return false;
    gcsx_chn channel;
    QString why;
    // A false return with why empty means no record, and the measurement is kept as read.
    if (processing(text, &channel, &why)) {
        m = EqMatch::unprocessed(m, channel, channel.volOut);
        if (notes)
            *notes << QStringLiteral("the output's processing recorded in the file (its volume, "
                                     "EQ and crossovers) was taken out");
    } else if (!why.isEmpty()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), why);
        return false;
    }
    *out = std::move(m);
    return true;
}
