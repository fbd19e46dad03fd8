/*
 * Fills a probe result for a still picture in two depths. Both entry points first read the facts
 * through a temporary source; ReadHeader stops there, while Probe goes on to decode the item's own
 * source into a thumbnail. Each builds a local result and moves it to the caller only on success,
 * so a failed probe leaves the caller's result as it was.
 */
#include "document/StillImageProber.h"

#include "controls/DpiScale.h"
#include "develop/Image.h"
#include "develop/SharedImage.h"
#include "platform/win/Log.h"
#include "settings/ImageFileHelpers.h"

namespace {

// The facts of the file through a source of its own, released at once.
bool ReadStillFacts(const CString& path, CMediaProbeResult& result) {
    if (!OpensAsRegularFile(path.GetString())) {
        LogError("document", "probe \"%s\": no readable regular file", path.ToUtf8().c_str());
        return false;
    }
    {
        const std::shared_ptr<Image> facts = MakeSharedImageFromFile(path.GetString());
        result.width = facts->GetWidth(-1);
        result.height = facts->GetHeight(-1);
        result.bitDepth = facts->GetBitDepth(-1);
    }
    // A zero dimension is the sign that the file could not be read as a picture, so no duration or
    // format is set for it.
    if (result.width == 0 || result.height == 0) {
        LogError("document", "probe \"%s\": no image plug-in reads it", path.ToUtf8().c_str());
        return false;
    }
    result.duration = CImageInfo::kStillDuration;
    result.format = ImageFormatText(path);
    return true;
}

} // namespace

bool CStillImageProber::ReadHeader(const CMediaInfo& item, CMediaProbeResult& out) {
    CMediaProbeResult result;
    if (dynamic_cast<const CImageInfo*>(&item) == nullptr ||
        !ReadStillFacts(item.GetPath(), result))
        return false;
    out = std::move(result);
    return true;
}

bool CStillImageProber::Probe(const CMediaInfo& item, CMediaProbeResult& out) {
    const auto* still = dynamic_cast<const CImageInfo*>(&item);
    if (still == nullptr || !still->GetImageSource())
        return false;
    const CString& path = item.GetPath();
    CMediaProbeResult result;
    if (!ReadStillFacts(path, result))
        return false;

    Image& source = *still->GetImageSource();
    CDIBPtr picture;
    const bool decoded = LoadImageFileToDib(still->GetImageSource(), picture);
    SIZE box{CDpiScale::ScaleXByStep(120), CDpiScale::ScaleYByStep(70)};
    CDIBPtr thumbnail;
    // The full picture is handed over by move and is not usable afterwards; a failed decode skips
    // the fitting.
    const bool fitted = decoded && FitImageWithin(std::move(picture), thumbnail, box);
    // Only the thumbnail stays in memory.
    if (source.IsPageDecoded(-1))
        source.ReleasePageData(0);
    if (!fitted) {
        LogError("document", "probe \"%s\": the picture did not decode (%dx%d)",
                 path.ToUtf8().c_str(), result.width, result.height);
        return false;
    }
    result.thumbnail = std::move(thumbnail);
    out = std::move(result);
    return true;
}
