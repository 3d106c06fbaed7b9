// One output alone for a measurement: every other output is muted through the amplifier for
// the duration, and the measured output hears the measurement's analog input alone at 0 dB (so
// every output is measured from the same reference, whatever its own mix). Each output gets
// back exactly the mute, input switches and level it had, on every way out (done, cancelled,
// an error, the object going away). Not a tune change: nothing here is an undo step.
#pragma once

#include "gcsx_param.h"

#include <QList>
#include <QString>
#include <array>

class dspctrlservice;

class OutputSolo
{
public:
    // `outputs`: how many outputs the amplifier has; `input`: the analog input (from 1) the
    // sweep is played into. Remembers the outputs' mutes and routing as they are now.
    OutputSolo(dspctrlservice &service, int outputs, int input);
    ~OutputSolo();
    OutputSolo(const OutputSolo &) = delete;
    OutputSolo &operator=(const OutputSolo &) = delete;

    // The current source must be an analog one for a sweep into an analog input to be heard.
    static bool analogSource(const gcsx_param &p) { return p.in_source == 0 || p.in_source == 1; }

    // Output ci (from 0) plays the input alone, every other output is muted; only what differs
    // is sent. False when the amplifier did not take it (what it did take is given back by
    // restore()).
    bool solo(int ci);
    // The outputs in `outputs` (from 0) play the input alone, each at the gain a mono
    // programme reaches it with through its own router (its inputs' levels added up, at most
    // 0 dB) and with its own mute; every other output is muted. For a take of the whole
    // system as it plays music, whatever input each output listens to.
    bool together(const QList<int> &outputs);
    // The level (dB) the input plays at through an output routed as `in` in such a take: what
    // a mono programme reaches it with, in the editor's steps; -inf when it hears no input.
    static double togetherLevelDb(const gcsx_insrc &in);
    // Every output as it was. False when the amplifier did not take it all; the rest stays
    // owed, and the next restore() tries again.
    bool restore();
    // The outputs (from 0) the amplifier has not got back yet.
    QList<int> owed() const;
    // Gives nothing back any more (the service is going away before this object).
    void forget()
    {
        m_changed.fill(false);
        m_unsure.fill(false);
    }

private:
    struct Held {
        float enable;
        gcsx_insrc inputs; // of the current source set
    };
    // `force`: sent even where the working copy already says so.
    bool sendEnable(int ci, float enable, bool force = false);
    bool sendRouting(int ci, const gcsx_insrc &to, bool force = false);
    bool same(int ci) const;

    dspctrlservice &m_service;
    int m_outputs, m_input, m_source;
    std::array<Held, kChannels> m_before{};
    std::array<bool, kChannels> m_changed{};
    std::array<bool, kChannels> m_unsure{}; // a command to it was not answered
};
