// The process-wide working copies: the one parameter set every panel edits and every send
// reads from, plus the device information, the model name and the link groups.
#pragma once

#include "gcsx_param.h"

struct ParamStore {
    gcsx_param param;
    gcsx_subinfo subinfo;
    gcsx_devinfo devinfo;
    bool devinfoLoaded;
    char modelName[kModelNameBytes];
    bool modelNameLoaded;
    int32_t linkX[kChannels];
    int32_t linkEQ[kChannels];
    int32_t btlPair[kChannels];
    // The channel counts the window lays itself out for (12 and 8 until a unit says otherwise).
    int outputCount;
    int inputCount;
};

// Fills the store with the defaults; the entry point calls it once before any window exists.
void initParamStore();

// The store lives for the whole process. It is zero until initParamStore() runs.
ParamStore &paramStore();

// The working copy of the parameter set every panel edits and every send reads.
inline gcsx_param &working()
{
    return paramStore().param;
}

// How many outputs the panels show: the output count, kept within 1-12 whatever wrote it.
int shownOutputs();
