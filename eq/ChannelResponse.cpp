#include "ChannelResponse.h"

#include "eqwin_axis.h"
#include "eqwin_curve.h"
#include "gcsx_param.h"

#include <QTextStream>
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
