#include "document/StillImageProber.h"

#include "controls/DpiScale.h"
#include "develop/Image.h"
#include "develop/SharedImage.h"
#include "platform/win/Log.h"
#include "settings/ImageFileHelpers.h"

bool CStillImageProber::Probe(const CMediaInfo& item, CMediaProbeResult& out) {
    const auto* still = dynamic_cast<const CImageInfo*>(&item);
    if (still == nullptr || !still->GetImageSource())
        return false;
    const CString& path = item.GetPath();
    if (!OpensAsRegularFile(path.GetString())) {
        LogError("document", "probe \"%s\": no readable regular file", path.ToUtf8().c_str());
        return false;
    }
    CMediaProbeResult result;
    {
        const std::shared_ptr<Image> facts = MakeSharedImageFromFile(path.GetString());
        result.width = facts->GetWidth(-1);
        result.height = facts->GetHeight(-1);
        result.bitDepth = facts->GetBitDepth(-1);
    }
    if (result.width == 0 || result.height == 0) {
        LogError("document", "probe \"%s\": no image plug-in reads it", path.ToUtf8().c_str());
        return false;
    }
    result.duration = CImageInfo::kStillDuration;

    Image& source = *still->GetImageSource();
    CDIBPtr picture;
    const bool decoded = LoadImageFileToDib(still->GetImageSource(), picture);
    SIZE box{CDpiScale::ScaleXByStep(120), CDpiScale::ScaleYByStep(70)};
    CDIBPtr thumbnail;
    const bool fitted = decoded && FitImageWithin(std::move(picture), thumbnail, box);
    // Only the thumbnail stays in memory.
    source.ReleasePageImages(-1);
    if (!fitted) {
        LogError("document", "probe \"%s\": the picture did not decode (%dx%d)",
                 path.ToUtf8().c_str(), result.width, result.height);
        return false;
    }
    result.thumbnail = std::move(thumbnail);
    out = std::move(result);
    return true;
}
