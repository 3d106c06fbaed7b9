/*
 * Carries an edit on one output to the outputs tied to it, by link group or by bridge. linkedX()
 * and linkedEQ() decide who is tied, both through sameGroup() on the group arrays in the shared
 * ParamStore. The link methods then loop over the shown outputs, write the tied channels in the
 * store and hand each one to the dspctrlservice for sending. The source channel must already hold
 * its new value when linkxCrossover() or linkeqFilter() is called, since both read it from the
 * store.
 */
#include "ChannelLinker.h"

#include "ParamStore.h"
#include "dspctrlservice.h"

#include <QDebug>
#include <algorithm>

namespace
{

gcsx_chn &chn(int i)
{
    return paramStore().param.chn[i];
}

} // namespace

ChannelLinker::ChannelLinker(dspctrlservice *service, QObject *parent)
    : QObject(parent), m_service(service)
{
}

int ChannelLinker::outputs() const
{
    return shownOutputs();
}

bool ChannelLinker::sameGroup(const int32_t *groups, int a, int b)
{
    // A channel is not linked to itself, so the loops below can run over all outputs without
    // treating the source as a target. The bounds keep a bad index out of the arrays.
    if (a == b || a < 0 || b < 0 || a >= kChannels || b >= kChannels)
        return false;
    // Group 0 means no group: two channels that both hold 0 are not linked.
    return groups[a] > 0 && groups[a] == groups[b];
}

bool ChannelLinker::linkedX(int a, int b)
{
    const ParamStore &s = paramStore();
    return sameGroup(s.linkX, a, b) || sameGroup(s.btlPair, a, b);
}

bool ChannelLinker::linkedEQ(int a, int b)
{
    const ParamStore &s = paramStore();
    return sameGroup(s.linkEQ, a, b) || sameGroup(s.btlPair, a, b);
}

ChannelLinker::CrossoverPreset ChannelLinker::crossoverPreset(int nameType)
{
    switch (nameType) {
    case 3:
    case 4:
    case 11:
    case 12:
    case 20: // tweeters
        return {4, 5000, 0, 20000};
    case 5:
    case 6:
    case 13:
    case 14:
    case 21: // mid-range
        return {4, 500, 4, 6000};
    case 7:
    case 8:
    case 15:
    case 16:
    case 22: // woofers
        return {4, 60, 4, 800};
    case 17:
    case 18: // subwoofers
        return {0, 20, 4, 150};
    case 23:
    case 24: // surround
        return {4, 500, 4, 5000};
    default: // not used, full range, and anything the amplifier should not have sent
        return {0, 20, 0, 20000};
    }
}

void ChannelLinker::linkxVolume(int ci, float delta)
{
    for (int i = 0; i < outputs(); ++i) {
        if (!linkedX(ci, i))
            continue;
        // The change is added, not copied, so linked outputs keep their level differences until
        // one meets a limit: -38 with a delta of -3 gives -41, held at -40, and a later +3 brings
        // it to -37.
        chn(i).volOut = std::clamp(chn(i).volOut + delta, -40.0f, 0.0f);
        emit channelChanged(i);
        m_service->SenOutChnVol(i);
    }
}

// Slope index and frequency only: the type (in Q) and the gain stay the channel's own.
void ChannelLinker::copyCrossover(int from, int to, int fi)
{
    paramfilter &dst = chn(to).filter[fi];
    const paramfilter &src = chn(from).filter[fi];
    dst.enable = src.enable;
    dst.freq = src.freq;
    m_service->queueFilter(to, fi);
}

void ChannelLinker::linkxCrossover(int ci, int fi)
{
    if (fi != kHpfIndex && fi != kLpfIndex)
        return;
    for (int i = 0; i < outputs(); ++i)
        if (linkedX(ci, i))
            copyCrossover(ci, i, fi);
}

void ChannelLinker::linkeqFilter(int ci, int fi)
{
    if (ci < 0 || ci >= kChannels || fi < 0 || fi >= kFilters)
        return;
    for (int i = 0; i < outputs(); ++i) {
        // An EQ band follows Link EQ with all four values; a crossover follows Link X with only
        // the two that copyCrossover() takes.
        if (fi < kEqBands && linkedEQ(ci, i)) {
            paramfilter &dst = chn(i).filter[fi];
            const paramfilter &src = chn(ci).filter[fi];
            dst.enable = src.enable;
            dst.freq = src.freq;
            dst.G = src.G;
            dst.Q = src.Q;
            m_service->queueFilter(i, fi);
        } else if (fi >= kHpfIndex && linkedX(ci, i)) {
            copyCrossover(ci, i, fi);
        }
    }
}

void ChannelLinker::eqBypass(int c, bool set)
{
    if (c < 0 || c >= kChannels)
        return;
    chn(c).eq_bypass = set ? 1.0f : 0.0f;
    m_service->SenOutChnVol(c);
    for (int i = 0; i < outputs(); ++i) {
        if (!linkedEQ(c, i))
            continue;
        chn(i).eq_bypass = chn(c).eq_bypass;
        m_service->SenOutChnVol(i);
    }
}

int ChannelLinker::firstLinkedEQ(int ci)
{
    const int n = std::clamp(paramStore().outputCount, 0, kChannels);
    for (int i = 0; i < n; ++i)
        if (linkedEQ(ci, i))
            return i;
    return -1;
}

void ChannelLinker::speakerPosition(int ci)
{
    if (ci < 0 || ci >= kChannels)
        return;
    emit channelChanged(ci);
    // Code 7, for instance, gives a high-pass at 60 and a low-pass at 800, both with slope index
    // 4.
    const CrossoverPreset p = crossoverPreset(chn(ci).name_type);
    paramfilter &hpf = chn(ci).filter[kHpfIndex];
    paramfilter &lpf = chn(ci).filter[kLpfIndex];
    hpf.enable = float(p.hpfSlope);
    hpf.freq = p.hpfFreq;
    lpf.enable = float(p.lpfSlope);
    lpf.freq = p.lpfFreq;
    m_service->SendHpf(ci);
    m_service->SendLpf(ci);
    m_service->SendChnNameId(ci);
    for (int i = 0; i < outputs(); ++i) {
        if (!linkedX(ci, i))
            continue;
        // The whole filter is copied here, Q and gain included, unlike in copyCrossover(). hpf and
        // lpf refer to ci's own filters, already filled above.
        chn(i).filter[kHpfIndex] = hpf;
        chn(i).filter[kLpfIndex] = lpf;
        m_service->SendHpf(i);
        m_service->SendLpf(i);
    }
}

void ChannelLinker::bridge(int idx, bool binded)
{
    if (idx < 0 || idx >= kChannelPairs)
        return;
    ParamStore &s = paramStore();
    const int a = 2 * idx, b = a + 1;
    // Pair 0 is channels 0 and 1 with bridge number 1, pair 1 is channels 2 and 3 with number 2.
    // The + 1 is needed because sameGroup() takes 0 as no group.
    s.btlPair[a] = s.btlPair[b] = binded ? idx + 1 : 0;
    s.linkX[a] = s.linkX[b] = 0;
    s.linkEQ[a] = s.linkEQ[b] = 0;
    emit channelChanged(a);
    emit channelChanged(b);
}
