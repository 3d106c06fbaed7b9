// The channel-link rules: a change made on one output channel is carried to the channels
// linked to it (Link X for volume and crossovers, Link EQ for EQ bands and bypass, a bridged
// pair for both), in the working copy and on the amplifier. The edit routing calls these; the EQ
// graph follows the working copy by itself, and channelChanged tells a strip to show it again.
#pragma once

#include <QObject>
#include <cstdint>

class dspctrlservice;

class ChannelLinker : public QObject
{
    Q_OBJECT
public:
    explicit ChannelLinker(dspctrlservice *service, QObject *parent = nullptr);

    // a and b (a != b) hold the same positive group number.
    static bool sameGroup(const int32_t *groups, int a, int b);
    static bool linkedX(int a, int b);  // by Link X or by a bridge
    static bool linkedEQ(int a, int b); // by Link EQ or by a bridge

    // Slope index and frequency of both crossovers for a speaker position (0-24; others as 0).
    struct CrossoverPreset {
        int hpfSlope;
        float hpfFreq;
        int lpfSlope;
        float lpfFreq;
    };
    static CrossoverPreset crossoverPreset(int nameType);

    void linkxVolume(int ci, float delta);
    void linkxCrossover(int ci, int fi);
    void linkeqFilter(int ci, int fi);
    void eqBypass(int c, bool set);
    // The lowest channel other than ci that shares its Link EQ group or bridge, or -1.
    static int firstLinkedEQ(int ci);
    void speakerPosition(int ci);
    // The data side of bridging pair idx: bridge numbers set or cleared, link groups of both
    // channels cleared.
    void bridge(int idx, bool binded);

signals:
    void channelChanged(int ci);

private:
    int outputs() const;
    void copyCrossover(int from, int to, int fi);

    dspctrlservice *m_service;
};
