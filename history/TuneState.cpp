#include "TuneState.h"

#include "ParamStore.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

static_assert(std::is_trivially_copyable_v<TuneState>);

TuneState TuneState::fromStore()
{
    const ParamStore &s = paramStore();
    TuneState t;
    t.param = s.param;
    t.subinfo = s.subinfo;
    std::memcpy(t.linkX, s.linkX, sizeof t.linkX);
    std::memcpy(t.linkEQ, s.linkEQ, sizeof t.linkEQ);
    std::memcpy(t.btlPair, s.btlPair, sizeof t.btlPair);
    return t;
}

void TuneState::toStore() const
{
    ParamStore &s = paramStore();
    gcsx_param p = param;
    p.scene_index = s.param.scene_index;
    p.scene_mask = s.param.scene_mask;
    p.model_code = s.param.model_code;
    p.version = s.param.version;
    s.param = p;
    // The record's layout marker and presence belong to the unit, too.
    gcsx_subinfo sub = subinfo;
    sub.present = s.subinfo.present;
    sub.sub_tag = s.subinfo.sub_tag;
    s.subinfo = sub;
    std::memcpy(s.linkX, linkX, sizeof linkX);
    std::memcpy(s.linkEQ, linkEQ, sizeof linkEQ);
    std::memcpy(s.btlPair, btlPair, sizeof btlPair);
}

// Only what the user can change: the scene index and mask, model code and firmware version,
// and the sub record's presence and layout tag are the unit's, and a sync that brings other
// values for them is no change to the tune.
bool TuneState::operator==(const TuneState &o) const
{
    constexpr size_t tuneBytes = offsetof(gcsx_param, scene_index);
    constexpr size_t tagAt = offsetof(gcsx_subinfo, sub_tag);
    const auto *a = reinterpret_cast<const char *>(&subinfo);
    const auto *b = reinterpret_cast<const char *>(&o.subinfo);
    return std::memcmp(&param, &o.param, tuneBytes) == 0 &&
           std::memcmp(a + 4, b + 4, tagAt - 4) == 0 &&
           std::memcmp(a + tagAt + 4, b + tagAt + 4, sizeof subinfo - tagAt - 4) == 0 &&
           std::memcmp(linkX, o.linkX, sizeof linkX) == 0 &&
           std::memcmp(linkEQ, o.linkEQ, sizeof linkEQ) == 0 &&
           std::memcmp(btlPair, o.btlPair, sizeof btlPair) == 0;
}

QByteArray TuneState::toBytes() const
{
    return QByteArray(reinterpret_cast<const char *>(this), int(sizeof *this));
}

bool TuneState::fromBytes(const QByteArray &bytes, TuneState *out)
{
    if (bytes.size() != int(sizeof(TuneState)))
        return false;
    std::memcpy(out, bytes.constData(), sizeof(TuneState));
    return true;
}
