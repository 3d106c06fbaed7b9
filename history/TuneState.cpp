#include "TuneState.h"

#include "ParamStore.h"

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

bool TuneState::operator==(const TuneState &o) const
{
    return std::memcmp(this, &o, sizeof *this) == 0;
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
