#include "TuneSender.h"

#include "ParamStore.h"
#include "dspctrlservice.h"

#include <algorithm>
#include <tuple>

namespace
{

using Key = std::tuple<int, int, int, int>; // send, channel, index, source

Key keyOf(const TuneChange &c)
{
    using S = TuneChange::Send;
    switch (c.send) {
    case S::InLevel:
        return {int(c.send), c.channel, c.index, c.source};
    case S::InEnables:
        return {int(c.send), c.channel, -1, c.source};
    case S::Peq:
    case S::Hpf:
    case S::Lpf:
    case S::MicEq:
        return {int(c.send), c.channel, c.index, -1};
    case S::OutChnVol:
    case S::NameId:
        return {int(c.send), c.channel, -1, -1};
    default:
        return {int(c.send), -1, -1, -1};
    }
}

bool sendOne(dspctrlservice &s, const TuneChange &c)
{
    using S = TuneChange::Send;
    switch (c.send) {
    case S::None:
        return true;
    case S::MainVolume:
        return s.SendMainVolume();
    case S::InMainVolume:
        return s.SendInMainVolume();
    case S::Source:
        return s.SendInSource();
    case S::RemoteMs:
        return s.SendRemoteMs();
    case S::OutChnVol:
        return s.SenOutChnVol(c.channel);
    case S::InEnables:
        return s.SendInEnables(c.channel, c.source);
    case S::InLevel:
        return s.SendInLevel(c.channel, c.index, c.source);
    case S::Peq:
        return s.SendPeqFilter(c.channel, c.index);
    case S::Hpf:
        return s.SendHpf(c.channel);
    case S::Lpf:
        return s.SendLpf(c.channel);
    case S::NameId:
        return s.SendChnNameId(c.channel);
    case S::SubRecord:
        return s.SendSubSource(paramStore().subinfo.sub_source);
    case S::MicConf:
        return s.SendMicConf();
    case S::MicEq:
        return s.SendMicEq(c.index);
    }
    return false;
}

} // namespace

TuneSender::Result TuneSender::send(dspctrlservice &service, const std::vector<TuneChange> &changes)
{
    // A command's place is decided by the volumes it carries: falling first, rising last.
    struct Command {
        Key key;
        const TuneChange *change;
        int volume;
    };
    std::vector<Command> commands;
    for (const TuneChange &c : changes) {
        if (c.send == TuneChange::Send::None)
            continue;
        const Key k = keyOf(c);
        auto it = std::find_if(commands.begin(), commands.end(),
                               [&](const Command &x) { return x.key == k; });
        if (it == commands.end())
            commands.push_back({k, &c, c.volume});
        else if (c.volume != 0)
            it->volume = it->volume == 0 ? c.volume : std::min(it->volume, c.volume);
    }
    auto rank = [](int volume) { return volume < 0 ? 0 : volume == 0 ? 1 : 2; };
    std::stable_sort(commands.begin(), commands.end(), [&](const Command &a, const Command &b) {
        return rank(a.volume) < rank(b.volume);
    });
    Result r;
    for (const Command &c : commands) {
        ++r.packets;
        if (!sendOne(service, *c.change))
            ++r.failed;
    }
    return r;
}
