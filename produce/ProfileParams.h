// CProfileParamList and CProfileParams: the choices of one output format as its profile lists
// them, and which of them is the default and which is chosen. Plain records, copied by value.
#pragma once

#include "platform/win/String.h"

#include <vector>

// One choice list: its entries as the profile writes them, the profile's default and the chosen
// entry (indexes into `values`; -1 for a size of one's own in the size list).
struct CProfileParamList {
    int current = 0;
    int defaultIndex = 0;
    std::vector<CString> values;

    // One empty entry, both indexes 0.
    void Reset() {
        current = 0;
        defaultIndex = 0;
        values.assign(1, CString());
    }
};

struct CProfileParams {
    CString fileExt; // the output's file extension and container name, without a dot
    CProfileParamList audioCodecs;
    CProfileParamList audioChannels;
    CProfileParamList audioBitrates;
    CProfileParamList audioSampleRates;
    CProfileParamList videoCodecs;
    CProfileParamList videoBitrates;
    CProfileParamList frameRates;
    CProfileParamList frameSizes;
    int loopCount = 0; // of an animated GIF, from the produce options; 0 loops forever

    // Every list to one empty entry with both indexes 0.
    void ResetLists() {
        for (CProfileParamList* list :
             {&audioCodecs, &audioChannels, &audioBitrates, &audioSampleRates, &videoCodecs,
              &videoBitrates, &frameRates, &frameSizes})
            list->Reset();
    }
};
