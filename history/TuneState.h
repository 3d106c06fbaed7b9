// A whole tune as the window holds it: the parameter set, the sub and microphone record, and
// the link groups and bridges. Plain data, compared and copied bytewise.
#pragma once

#include "gcsx_param.h"

#include <QByteArray>

struct TuneState {
    gcsx_param param;
    gcsx_subinfo subinfo;
    int32_t linkX[kChannels];
    int32_t linkEQ[kChannels];
    int32_t btlPair[kChannels];

    // The window's working copy and link groups.
    static TuneState fromStore();
    // Puts the tune into the working copy; what describes the unit rather than the tune
    // (firmware version, model code, the scene index and mask) stays the store's.
    void toStore() const;

    bool operator==(const TuneState &o) const;
    bool operator!=(const TuneState &o) const { return !(*this == o); }

    // A byte image for the user settings, and back; false for an image of another size.
    QByteArray toBytes() const;
    static bool fromBytes(const QByteArray &bytes, TuneState *out);
};
