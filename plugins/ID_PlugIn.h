// ID_PlugIn: an image decoder. Its calls are what the still-image source drives page by page;
// each follows the guarded call pattern with -14 (not available) and -4 (entry missing), and a
// fault inside one offers the image's file to the quarantine.
#pragma once

#include "plugins/PlugIn.h"

class ID_PlugIn : public PlugIn {
public:
    static constexpr std::int32_t kNotAvailable = -14;
    static constexpr std::int32_t kEntryMissingCode = -4;
    static constexpr std::int32_t kQuarantined = -7;
    static constexpr std::int32_t kCrashInOpen = -12;

    explicit ID_PlugIn(CPlugInManager& manager);
    static const PlugInKindDescription kKind;

    std::int32_t OpenImageGuarded(const ImageOpenParams* params, std::uint64_t* handle);
    std::int32_t CloseImage(std::uint64_t handle);
    std::int32_t GetImageInfo(std::uint64_t handle, void* imageInfo);
    std::int32_t GetPageInfo(std::uint64_t handle, std::int32_t page, void* pageInfo);
    std::int32_t PageDecode(std::uint64_t handle, void* params, void* output);
    std::int32_t PageDecodeStart(std::uint64_t handle, void* params, void* output);
    std::int32_t PageDecodeStep(std::uint64_t handle, void* progress);
    std::int32_t PageDecodeStop(std::uint64_t handle);
    std::int32_t IsAutoRotated(std::uint64_t handle);
    std::int32_t GetSupportedMetadata(std::uint32_t formatCode, std::int32_t* count,
                                      const void** records, bool duringLoad);

    // Enabled, holding information: takes part in the extension and format lookups.
    bool TakesPartInLookups() const;
    // Enabled with the required entries bound: may be probed.
    bool CanBeProbed() const;

protected:
    std::int32_t CompleteInfo(CPlugInInfoCopy& info) override;

private:
    std::int32_t OpenImageRaw(const ImageOpenParams* params, std::uint64_t* handle);
};
