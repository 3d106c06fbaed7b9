/*
 * Copies chosen settings between channel records, words that choice for display and pairs outputs
 * by speaker position. The functions keep no state between calls. The parts argument is a bit
 * mask, so 5 stands for the EQ bands and the delay.
 */
#include "ChannelCopy.h"

#include "LanguageManager.h"

#include <QStringList>

namespace channelcopy
{

void copy(const gcsx_chn &from, gcsx_chn &to, unsigned parts)
{
    if (parts & EqBands) {
        for (int b = 0; b < kEqBands; ++b) {
            paramfilter &d = to.filter[b];
            const paramfilter &s = from.filter[b];
            d.enable = s.enable;
            d.freq = s.freq;
            d.G = s.G;
            d.Q = s.Q;
        }
    }
    if (parts & Crossovers) {
        // The gain and the filter kind of a crossover are fixed by its place.
        for (int f : {kHpfIndex, kLpfIndex}) {
            to.filter[f].enable = from.filter[f].enable;
            to.filter[f].freq = from.filter[f].freq;
            to.filter[f].Q = from.filter[f].Q;
        }
    }
    if (parts & Delay)
        to.delay = from.delay;
    if (parts & Volume)
        to.volOut = from.volOut;
}

QString partsText(unsigned parts)
{
    QStringList names;
    if (parts & EqBands)
        names << sharedText("norva.copy.eqBands");
    if (parts & Crossovers)
        names << sharedText("norva.copy.crossovers");
    if (parts & Delay)
        names << sharedText("norva.diff.delay");
    if (parts & Volume)
        names << sharedText("norva.diff.volume");
    // No parts give an empty string and one part its bare name. With three, the last is taken off:
    // "A, B" fills the first placeholder and C the second.
    if (names.size() < 2)
        return names.join(QString());
    const QString last = names.takeLast();
    return sharedText("norva.copy.and").arg(names.join(QStringLiteral(", ")), last);
}

std::vector<std::pair<int, int>> mirrorPairs(const gcsx_param &p, int outputs)
{
    std::vector<std::pair<int, int>> pairs;
    bool used[kChannels] = {};
    const int n = outputs < kChannels ? outputs : kChannels;
    for (int l = 0; l < n; ++l) {
        const int code = p.chn[l].name_type;
        // Only left positions start a search; right ones are found as partners, even at a lower
        // index. With outputs left, left, right of one place, 0 pairs with 2 and output 1 stays
        // alone.
        if (used[l] || speakerSide(code) != SpeakerSide::Left)
            continue;
        const int partner = speakerPartner(code);
        for (int r = 0; r < n; ++r) {
            if (!used[r] && r != l && p.chn[r].name_type == partner) {
                used[l] = used[r] = true;
                pairs.emplace_back(l, r);
                break;
            }
        }
    }
    return pairs;
}

} // namespace channelcopy
