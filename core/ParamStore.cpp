/*
 * Keeps the store in a function-local static and refills every field with defaults on each
 * initParamStore() call.
 */
#include "ParamStore.h"

#include <algorithm>
#include <cstring>

ParamStore &paramStore()
{
    static ParamStore store{};
    return store;
}

void initParamStore()
{
    ParamStore &s = paramStore();
    s.param = defaultParam();
    s.subinfo = defaultSubinfo();
    s.devinfo = defaultDevinfo();
    s.devinfoLoaded = false;
    std::memset(s.modelName, 0, sizeof s.modelName);
    s.modelNameLoaded = false;
    std::memset(s.linkX, 0, sizeof s.linkX);
    std::memset(s.linkEQ, 0, sizeof s.linkEQ);
    std::memset(s.btlPair, 0, sizeof s.btlPair);
    s.outputCount = kChannels;
    s.inputCount = 8;
}

// Clamps on reading, not on writing: a stored 0 shows 1 output, 20 shows 12.
int shownOutputs()
{
    return std::clamp(paramStore().outputCount, 1, kChannels);
}
