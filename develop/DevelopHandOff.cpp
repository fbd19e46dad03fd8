/*
 * Turns a picture and its settings text into a developed picture by preparing a parameter set and
 * a render request and running one develop processor on them. The settings are read first, then
 * masks and, for RAW input, sensor data and camera curves are added before the run. A missing
 * processor or a caught standard exception reaches the caller as a null picture, while unreadable
 * settings or curves don't stop the development. The curve reader can also be called alone; its
 * outcome travels in the request's CameraCurvesValid.
 */
#include "develop/DevelopHandOff.h"

#include "develop/DevelopProcessor.h"
#include "imaging/DIB.h"
#include "imaging/DevelopGroupMask.h"
#include "imaging/DevelopParams.h"
#include "imaging/DevelopSettingsText.h"
#include "imaging/EITCCXMLParser.h"
#include "imaging/PixelFormat.h"
#include "platform/win/DebugOutput.h"
#include "platform/win/Log.h"
#include "platform/win/ParallelRows.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <new>

namespace {

// The most nodes one camera curve can take; a larger count ends the reading before any node is
// stored.
constexpr int kMaxCurveNodes = 256;

// The camera curves in the order of their count and node keys.
struct CurveKeys {
    // The count key is used as it is; x and y are formats whose %d takes the node index, starting
    // at 0.
    const wchar_t* count;
    const wchar_t* x;
    const wchar_t* y;
};
constexpr CurveKeys kCurveKeys[4] = {
    {L"NumRGBNodesEx", L"RGBNodesExX%d", L"RGBNodesExY%d"},
    {L"NumRedNodesEx", L"RedNodesExX%d", L"RedNodesExY%d"},
    {L"NumGreenNodesEx", L"GreenNodesExX%d", L"GreenNodesExY%d"},
    {L"NumBlueNodesEx", L"BlueNodesExX%d", L"BlueNodesExY%d"},
};

// format must hold exactly one %d. The longest key, a green one with a three-digit index, takes 16
// characters and fits the buffer easily.
bool ReadNodeCoordinate(CEITCCXMLParser& parser, const wchar_t* format, int node, int* value) {
    wchar_t key[32];
    std::swprintf(key, std::size(key), format, node);
    return parser.GetInt(key, value);
}

// The masks handed in go to the entries of the list with their tag.
void AttachListMasks(CDevelopParams& params, const DevelopListMasks& masks,
                     int masksNeedOrientation) {
    for (LocalAdjustmentList* list :
         {&params.TuningBrushes, &params.TuningGradients, &params.TuningRadialGradients,
          &params.DetailBrushes, &params.DetailGradients, &params.DetailRadialGradients}) {
        // Lists are matched by their group and list kind together. One without an entry in masks
        // keeps both its own masks and its own tag.
        const auto found = masks.find({list->GroupKind, list->ListKind});
        if (found == masks.end())
            continue;
        // Every entry is overwritten, so a null mask handed in clears the one that was there.
        for (int i = 0; i < LocalAdjustmentList::kEntryCount; ++i)
            list->Entries[std::size_t(i)].Mask = found->second[std::size_t(i)];
        list->MasksNeedOrientation = masksNeedOrientation;
    }
}

// Every alpha sample of a four-sample 16-bit image at full, in bands of rows on the row pool.
void MakeOpaque(const CDIBPtr& image) {
    const int width = image->GetWidth();
    // Each call writes to its own row only, so the bands can run at the same time without locking.
    rfpar::ForEach(0, image->GetHeight(), 16, [&](int row) {
        auto* samples = reinterpret_cast<WORD*>(image->GetRow(row));
        for (int x = 0; x < width; ++x)
            samples[4 * x + 3] = 0xFFFF;
    });
}

CDIBPtr Develop(CDIBPtr image, int rawFlag, const float* rawFactors, const RawImageInfo& info,
                const wchar_t* rawDevelopText, const wchar_t* developText, double scale,
                ImageProgressCallback progress, void* progressUser, int baseWord, int convertTo8Bit,
                const DevelopListMasks& masks, int masksNeedOrientation) {
    CDevelopParams params(rawFlag != 0 ? 1 : 0);
    if (developText != nullptr && *developText != 0) {
        DevelopGroupMask scratch;
        if (!ReadDevelopSettings(developText, params, scratch))
            LogWarning("develop", "develop: the settings text was not read; the defaults stand");
    }
    DevelopRenderRequest request;
    // This has to come after the settings are read, since the text may leave the profile off. A
    // RAW picture is thus developed with the profile step on and no profile named.
    if (rawFlag != 0 && params.ColorProfile->Active == 0) {
        params.ColorProfile->Active = 1;
        params.ColorProfile->ProfileName.fill(L'\0');
    }
    // Attached after the text has been read, so that nothing the reading sets up replaces the
    // masks handed in.
    AttachListMasks(params, masks, masksNeedOrientation);
    request.RunMode = 0;
    request.Scale = scale;
    request.ConvertTo8Bit = convertTo8Bit;
    request.IsRaw = rawFlag;
    if (rawFlag != 0) {
        // rawFactors must point to at least four values; null keeps the request's own multipliers.
        if (rawFactors != nullptr)
            std::copy(rawFactors, rawFactors + 4, request.AsShotMultipliers.begin());
        request.RawInfo = info;
        request.DemosaicEnabled = 1;
        // The return value can be ignored because CameraCurvesValid holds the same answer; without
        // valid curves the development still goes on.
        ReadRawCameraCurves(rawDevelopText != nullptr ? rawDevelopText : L"", request);
    }
    std::unique_ptr<CDevelopProcessor> processor = CreateDevelopProcessor();
    if (!processor)
        return CDIBPtr();
    processor->SetRunRequest(request);
    params.progress = progress;
    params.progressUser = progressUser;
    params.inPlace = baseWord;
    CDIBPtr result = processor->Run(image, params);
    // Only a RAW result with four 16-bit samples gets its alpha filled; MakeOpaque would step
    // wrongly through any other layout.
    if (result && rawFlag != 0 && result->GetPixelFormat() == PF_RGBA64)
        MakeOpaque(result);
    return result;
}

} // namespace

// The valid flag is cleared first and set only after the last node, so a false return can leave
// counts and some nodes behind that must not be used.
bool ReadRawCameraCurves(const wchar_t* text, DevelopRenderRequest& request) {
    request.CameraCurvesValid = 0;
    CEITCCXMLParser parser;
    if (text == nullptr || !parser.Parse(text))
        return false;
    int width = 0, height = 0;
    parser.GetInt(L"CurveControlWidthEx", &width);
    parser.GetInt(L"CurveControlHeightEx", &height);
    // A missing key leaves its 0 in place and is refused here, which also keeps the divisions
    // below from dividing by zero.
    if (width < 1 || height < 1)
        return false;
    int counts[4] = {};
    for (int c = 0; c < 4; ++c) {
        request.CameraCurves[std::size_t(c)].NodeCount = 0;
        parser.GetInt(kCurveKeys[c].count, &counts[c]);
        request.CameraCurves[std::size_t(c)].NodeCount = counts[c];
    }
    // All four counts are checked before any node is read. A curve needs at least two nodes, and
    // one poor curve rejects the whole set.
    for (int c = 0; c < 4; ++c) {
        if (counts[c] < 2)
            return false;
        if (counts[c] > kMaxCurveNodes) {
            LogWarning("develop", "camera curves: %d nodes in curve %d, at most %d fit", counts[c],
                       c, kMaxCurveNodes);
            // The count is capped so that the request never states more nodes than fit, though the
            // set is still refused.
            request.CameraCurves[std::size_t(c)].NodeCount = kMaxCurveNodes;
            return false;
        }
    }
    for (int c = 0; c < 4; ++c) {
        CameraToneCurve& curve = request.CameraCurves[std::size_t(c)];
        for (int i = 0; i < counts[c]; ++i) {
            int x = 0, y = 0;
            if (!ReadNodeCoordinate(parser, kCurveKeys[c].x, i, &x) ||
                !ReadNodeCoordinate(parser, kCurveKeys[c].y, i, &y)) {
                LogWarning("develop", "camera curves: node %d of curve %d has no coordinates", i,
                           c);
                return false;
            }
            // Positions become shares of the curve control, and y is turned over because it counts
            // down from the top: in a control of 256 by 256, the node 128, 64 becomes 0.5, 0.75.
            curve.X[std::size_t(i)] = double(x) / width;
            curve.Y[std::size_t(i)] = 1.0 - double(y) / height;
        }
    }
    request.CameraCurvesValid = 1;
    return true;
}

// out is replaced on failure too, with null, so a caller can't mistake an earlier picture for the
// result. The returned reference is out itself. Only exceptions derived from std::exception are
// caught; others pass through and leave out untouched.
CDIBPtr& ApplyDevelopProcessing(CDIBPtr& out, CDIBPtr image, int rawFlag, const float* rawFactors,
                                const RawImageInfo& info, const wchar_t* rawDevelopText,
                                const wchar_t* developText, double scale,
                                ImageProgressCallback progress, void* progressUser, int baseWord,
                                int convertTo8Bit, const DevelopListMasks& masks,
                                int masksNeedOrientation) {
    CDIBPtr result;
    try {
        result =
            Develop(std::move(image), rawFlag, rawFactors, info, rawDevelopText, developText, scale,
                    progress, progressUser, baseWord, convertTo8Bit, masks, masksNeedOrientation);
    } catch (const std::exception& error) {
        LogError("develop", "develop: stopped by %s", error.what());
        result.Reset();
    }
    if (!result)
        OutputDebugStringW(L"ApplyDevelopProcessing: Failed!\n");
    out = result;
    return out;
}
