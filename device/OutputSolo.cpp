#include "OutputSolo.h"

#include "ChangeJournal.h"
#include "ParamLimits.h"
#include "ParamStore.h"
#include "dspctrlservice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

OutputSolo::OutputSolo(dspctrlservice &service, int outputs, int input)
    : m_service(service), m_outputs(std::clamp(outputs, 0, kChannels)),
      m_input(std::clamp(input, 1, kAnalogInputs)),
      m_source(std::clamp(int(working().in_source), 0, 1))
{
    for (int ci = 0; ci < kChannels; ++ci)
        m_before[size_t(ci)] = {working().chn[ci].enable, working().chn[ci].in[m_source]};
}

OutputSolo::~OutputSolo()
{
    restore();
}

bool OutputSolo::sendEnable(int ci, float enable, bool force)
{
    if (!force && working().chn[ci].enable == enable)
        return true;
    // What the output had is on disk before the amplifier hears of the change.
    if (!ChangeJournal::hold(m_service, ci, ChangeJournal::Solo, m_source, nullptr))
        return false;
    const float was = working().chn[ci].enable;
    working().chn[ci].enable = enable;
    m_changed[size_t(ci)] = true;
    if (m_service.SenOutChnVol(ci))
        return true;
    // Not taken: the working copy keeps saying what the amplifier was last told to hold, but a
    // lost reply may have carried it out: restore() sends this output whatever it seems.
    working().chn[ci].enable = was;
    m_unsure[size_t(ci)] = true;
    return false;
}

bool OutputSolo::sendRouting(int ci, const gcsx_insrc &to, bool force)
{
    gcsx_insrc &now = working().chn[ci].in[m_source];
    const gcsx_insrc was = now;
    if (std::memcmp(&now, &to, sizeof now) != 0 &&
        !ChangeJournal::hold(m_service, ci, ChangeJournal::Solo, m_source, nullptr))
        return false;
    if (force || std::memcmp(&now.InEnables, &to.InEnables, sizeof to.InEnables) != 0) {
        std::memcpy(now.InEnables, to.InEnables, sizeof to.InEnables);
        m_changed[size_t(ci)] = true;
        if (!m_service.SendInEnables(ci, m_source)) {
            now = was;
            m_unsure[size_t(ci)] = true;
            return false;
        }
    }
    for (int i = 0; i < kAnalogInputs; ++i) {
        if (!force && now.InLevels[i] == to.InLevels[i])
            continue;
        const float level = now.InLevels[i];
        now.InLevels[i] = to.InLevels[i];
        m_changed[size_t(ci)] = true;
        if (!m_service.SendInLevel(ci, i, m_source)) {
            now.InLevels[i] = level;
            m_unsure[size_t(ci)] = true;
            return false;
        }
    }
    return true;
}

bool OutputSolo::solo(int ci)
{
    bool ok = true;
    for (int i = 0; i < m_outputs && ok; ++i) {
        if (i == ci)
            continue;
        ok = sendEnable(i, 0.0f);
        // An output measured before hears its own inputs again before it is muted for good.
        if (ok && m_changed[size_t(i)])
            ok = sendRouting(i, m_before[size_t(i)].inputs);
    }
    if (!ok || ci < 0 || ci >= m_outputs)
        return false;
    gcsx_insrc alone = working().chn[ci].in[m_source];
    for (int i = 0; i < kAnalogInputs; ++i)
        alone.InEnables[i] = i == m_input - 1 ? 1.0f : 0.0f;
    alone.InLevels[m_input - 1] = 0.0f;
    return sendRouting(ci, alone) && sendEnable(ci, 1.0f);
}

double OutputSolo::togetherLevelDb(const gcsx_insrc &in)
{
    const double gain = mixGainDb(in);
    return std::isfinite(gain)
               ? double(limits::kInputLevel.clamp(float(std::round(gain * 10.0) / 10.0)))
               : gain;
}

bool OutputSolo::together(const QList<int> &outputs)
{
    bool ok = true;
    for (int i = 0; i < m_outputs && ok; ++i) {
        const Held &was = m_before[size_t(i)];
        if (!outputs.contains(i)) {
            ok = sendEnable(i, 0.0f);
            continue;
        }
        const double gain = togetherLevelDb(was.inputs);
        const bool hears = std::isfinite(gain);
        gcsx_insrc alone = was.inputs;
        for (int in = 0; in < kAnalogInputs; ++in)
            alone.InEnables[in] = in == m_input - 1 && hears ? 1.0f : 0.0f;
        if (hears)
            alone.InLevels[m_input - 1] = float(gain);
        // Muted while its routing changes, then as the installer left it.
        ok = sendEnable(i, 0.0f) && sendRouting(i, alone) && sendEnable(i, was.enable);
    }
    return ok;
}

bool OutputSolo::same(int ci) const
{
    const gcsx_chn &c = working().chn[ci];
    return c.enable == m_before[size_t(ci)].enable &&
           std::memcmp(&c.in[m_source], &m_before[size_t(ci)].inputs, sizeof(gcsx_insrc)) == 0;
}

bool OutputSolo::restore()
{
    bool ok = true;
    for (int i = 0; i < m_outputs; ++i) {
        if (!m_changed[size_t(i)])
            continue;
        // Mute first, routing next, the mute as it was last: nothing plays in between that
        // should not. An output a command may have reached unseen is sent whatever it seems.
        const bool force = m_unsure[size_t(i)];
        const bool done =
            (!force && same(i)) ||
            (sendEnable(i, 0.0f, force) && sendRouting(i, m_before[size_t(i)].inputs, force) &&
             sendEnable(i, m_before[size_t(i)].enable, force));
        if (done) {
            m_changed[size_t(i)] = false;
            m_unsure[size_t(i)] = false;
            ChangeJournal::release(m_service, i, ChangeJournal::Solo);
        } else
            ok = false;
    }
    return ok;
}

QList<int> OutputSolo::owed() const
{
    QList<int> out;
    for (int i = 0; i < m_outputs; ++i)
        if (m_changed[size_t(i)] && (m_unsure[size_t(i)] || !same(i)))
            out << i;
    return out;
}
