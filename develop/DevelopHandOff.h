// The RAW develop hand-off: the one entry through which a decoded picture is developed. It
// builds the develop settings (the built-in and stored defaults, then the settings text), fills
// the render request from what the RAW decoder reported about the shot, runs a fresh develop
// processor once and hands the developed picture back.
#pragma once

#include "develop/DevelopRenderRequest.h"
#include "develop/RawImageInfo.h"
#include "imaging/DIBPtr.h"
#include "imaging/ImageProgress.h"

#include <array>
#include <map>
#include <utility>

// Mask images for the local-adjustment lists, by (GroupKind, ListKind), seven per list.
using DevelopListMasks = std::map<std::pair<int, int>, std::array<CDIBPtr, 7>>;

// Develops image (taken over and released) into out and returns out: an empty handle, with the
// debug line "ApplyDevelopProcessing: Failed!", when the develop fails or is cancelled.
// rawFactors (four, or null) are the as-shot white balance of the colour planes; rawDevelopText
// is read for the camera curves only, developText as develop settings; scale is the decoded
// size against the full picture. baseWord lets the develop write into the image it was given
// (callers pass 1); convertTo8Bit brings the result to 8 bits per channel.
CDIBPtr& ApplyDevelopProcessing(CDIBPtr& out, CDIBPtr image, int rawFlag, const float* rawFactors,
                                const RawImageInfo& info, const wchar_t* rawDevelopText,
                                const wchar_t* developText, double scale,
                                ImageProgressCallback progress, void* progressUser, int baseWord,
                                int convertTo8Bit, const DevelopListMasks& masks,
                                int masksNeedOrientation);

// The camera's tone curves out of the RAW decoder's develop text into the request. False, and
// the curves invalid, for a text that does not parse, a curve area under 1 x 1, a curve of fewer
// than 2 or more than 256 nodes, or a node whose coordinate is missing.
bool ReadRawCameraCurves(const wchar_t* text, DevelopRenderRequest& request);
