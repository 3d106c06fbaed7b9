/*
 * Reduces a list of changes to the distinct commands behind them, orders those by loudness and
 * sends them through the service. keyOf decides which changes share a command, sendOne turns a
 * change into a service call, and send carries on after a failure, collecting the changes that
 * rode on the failed command. revert copies the fields a command carries from one state to
 * another, so its grouping has to agree with keyOf: a field moved to another command must move in
 * both.
 */
#include "TuneSender.h"

#include "ParamStore.h"
#include "dspctrlservice.h"

#include <algorithm>
#include <iterator>
#include <tuple>

namespace
{

using Key = std::tuple<int, int, int, int>; // send, channel, index, source

// Two changes with equal keys go out as one command. Fields that don't select a command become -1,
// so volume and delay on channel 1 both give {OutChnVol, 1, -1, -1}, while levels of two inputs on
// that channel keep different indexes and stay apart.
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
        // The source is read from the store at this moment, not from the change, so the new tune
        // has to be in the store before send is called.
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
        // Points into the caller's list at the first change with this key, which is enough to
        // address the command.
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
    // Ranks -1, 0 and +1 as 0, 1 and 2. The stable sort below keeps commands of equal rank in the
    // order the changes were listed.
    auto rank = [](int volume) { return volume < 0 ? 0 : volume == 0 ? 1 : 2; };
    std::stable_sort(commands.begin(), commands.end(), [&](const Command &a, const Command &b) {
        return rank(a.volume) < rank(b.volume);
    });
    Result r;
    for (const Command &c : commands) {
        // Counts attempts, so failed commands are included in packets as well as in failed.
        ++r.packets;
        if (sendOne(service, *c.change))
            continue;
        ++r.failed;
        // The command remembers only one of its changes, so the list is searched again by key: if
        // an OutChnVol packet for volume and delay fails, both are reported lost.
        for (const TuneChange &x : changes)
            if (x.send != TuneChange::Send::None && keyOf(x) == c.key)
                r.lost.push_back(x);
    }
    return r;
}

void TuneSender::revert(const TuneChange &c, const TuneState &from, TuneState &to)
{
    using S = TuneChange::Send;
    // An out-of-range channel leaves both pointers null, so every case that uses them tests
    // `channel` first and otherwise does nothing.
    const bool channel = c.channel >= 0 && c.channel < kChannels;
    const gcsx_chn *x = channel ? &from.param.chn[c.channel] : nullptr;
    gcsx_chn *y = channel ? &to.param.chn[c.channel] : nullptr;
    const gcsx_param &p = from.param;
    gcsx_param &q = to.param;
    switch (c.send) {
    case S::None:
        break;
    case S::MainVolume:
        q.vol_output = p.vol_output;
        q.on_output = p.on_output;
        break;
    case S::InMainVolume:
        q.vol_input = p.vol_input;
        q.on_input = p.on_input;
        break;
    case S::Source:
        q.in_source = p.in_source;
        break;
    case S::RemoteMs:
        q.remote_ms = p.remote_ms;
        break;
    // All five fields go back, even if only the delay was listed as changed, because the failed
    // packet carried them together.
    case S::OutChnVol:
        if (channel) {
            y->volOut = x->volOut;
            y->delay = x->delay;
            y->phase = x->phase;
            y->enable = x->enable;
            y->eq_bypass = x->eq_bypass;
        }
        break;
    case S::InEnables:
        if (channel && c.source >= 0 && c.source < 2) {
            std::copy(std::begin(x->in[c.source].InEnables), std::end(x->in[c.source].InEnables),
                      std::begin(y->in[c.source].InEnables));
        } else if (channel && c.source >= 2 && c.source < 5) {
            y->in2[c.source - 2].enableL = x->in2[c.source - 2].enableL;
            y->in2[c.source - 2].enableR = x->in2[c.source - 2].enableR;
        }
        break;
    case S::InLevel:
        if (channel && c.source >= 0 && c.source < 2 && c.index >= 0 && c.index < kAnalogInputs)
            y->in[c.source].InLevels[c.index] = x->in[c.source].InLevels[c.index];
        else if (channel && c.source >= 2 && c.source < 5) {
            // The inverse of the numbering in channelChanges: source 3 with index 11 picks in2[1],
            // and the odd index its right side.
            const gcsx_in2 &held = x->in2[c.source - 2];
            digitalLevel(y->in2[c.source - 2], c.index & 1) =
                (c.index & 1) ? held.levelR : held.levelL;
        }
        break;
    case S::Peq:
    case S::Hpf:
    case S::Lpf:
        if (channel && c.index >= 0 && c.index < kFilters)
            y->filter[c.index] = x->filter[c.index];
        break;
    case S::NameId:
        if (channel) {
            y->name_type = x->name_type;
            y->name_ext = x->name_ext;
        }
        break;
    case S::SubRecord:
        to.subinfo.sub_on = from.subinfo.sub_on;
        to.subinfo.sub_source = from.subinfo.sub_source;
        to.subinfo.sub_gain = from.subinfo.sub_gain;
        break;
    case S::MicConf:
        to.subinfo.mic_on = from.subinfo.mic_on;
        to.subinfo.mic_vol = from.subinfo.mic_vol;
        to.subinfo.mic_echo = from.subinfo.mic_echo;
        to.subinfo.mic_treble = from.subinfo.mic_treble;
        to.subinfo.mic_bass = from.subinfo.mic_bass;
        break;
    case S::MicEq:
        if (c.index >= 0 && c.index < kMicBands)
            to.subinfo.mic_eq[c.index] = from.subinfo.mic_eq[c.index];
        break;
    }
}
