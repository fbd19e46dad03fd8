// The progress window's side of an upload, recorded: the percentages, the one result, a stop
// after so many progress reports, and a hook on every question whether to go on.
#pragma once

#include "produce/UploadResult.h"

#include <functional>
#include <vector>

namespace rf::test {

struct RecordingCallback final : IUploadFileCallback {
    std::vector<int> percents;
    // Stop once this many progress reports came (-1: never).
    int stopAfter = -1;
    // Called with the number of the question (1 for the first) before it is answered.
    std::function<void(int)> onContinue;
    int questions = 0;
    std::vector<CUploadResult> results;

    void OnUploadProgress(int percent) override { percents.push_back(percent); }
    bool ContinueUpload() override {
        if (onContinue)
            onContinue(++questions);
        return stopAfter < 0 || static_cast<int>(percents.size()) < stopAfter;
    }
    void OnUploadResult(CUploadResult* result) override { results.push_back(*result); }
};

} // namespace rf::test
