/*
 * Connects image decoder modules to the program by calling their exported entries by index. The
 * tables at the top name the entries and go to the PlugIn base class through kKind; the methods
 * pick an entry, cast it to its declared type and call it, mostly through CallEntry. Opening takes
 * its own path through the quarantine, which remembers the file behind each open handle until
 * CloseImage drops it. CompleteInfo adds the supported metadata to each format of a module's
 * information.
 */
#include "plugins/ID_PlugIn.h"

#include "platform/win/Log.h"
#include "platform/win/TextConversion.h"
#include "plugins/ModuleInterface.h"
#include "plugins/PlugInManager.h"
#include "plugins/PlugInQuarantine.h"

#include <cstring>

namespace {

// The order is binding: DecoderEntry, kDecoderRequired and kKind refer to these names by position,
// so a name inserted in the middle shifts those after it.
constexpr const char* kDecoderEntries[] = {"Init",
                                           "Free",
                                           "GetPlugInInfo",
                                           "ShowPlugInDialog",
                                           "GetError",
                                           "OpenImage",
                                           "OpenImageW",
                                           "CloseImage",
                                           "GetImageInfo",
                                           "GetPageInfo",
                                           "IsAutoRotated",
                                           "GetRAWRotateInfo",
                                           "PageDecode",
                                           "PageDecodeStart",
                                           "PageDecodeStep",
                                           "PageDecodeStop",
                                           "GetMetadata",
                                           "FreeMetadata",
                                           "GetEmbeddeddata",
                                           "FreeEmbeddeddata",
                                           "GetAudio",
                                           "GetColorProfile",
                                           "GetColorProfileW",
                                           "GetMetadataList",
                                           "GetSupportedMetadata",
                                           "Help",
                                           "CreateView",
                                           "PreTranslateMessage",
                                           "ErrorHandler"};
// Positions in kDecoderEntries for the entries called below, counted from 0: "OpenImage" is the
// sixth name and so 5.
enum DecoderEntry {
    kOpenImage = 5,
    kOpenImageW = 6,
    kCloseImage = 7,
    kGetImageInfo = 8,
    kGetPageInfo = 9,
    kIsAutoRotated = 10,
    kPageDecode = 12,
    kPageDecodeStart = 13,
    kPageDecodeStep = 14,
    kPageDecodeStop = 15,
    kGetSupportedMetadata = 24,
};
// Rows 0 and 2 are "Init" and "GetPlugInInfo". OpenImage is paired with OpenImageW because
// OpenImageRaw can open through either of them; kNoEntry marks a row without an alternative.
constexpr std::pair<int, int> kDecoderRequired[] = {{0, kNoEntry},
                                                    {2, kNoEntry},
                                                    {kOpenImage, kOpenImageW},
                                                    {kCloseImage, kNoEntry},
                                                    {kGetImageInfo, kNoEntry},
                                                    {kGetPageInfo, kNoEntry},
                                                    {kPageDecode, kNoEntry}};

using OpenImageWEntry = std::int32_t (*)(const ImageOpenParams*, std::uint64_t*);
using OpenImageEntry = std::int32_t (*)(const ImageOpenParamsA*, std::uint64_t*);
// Each entry is called through the type the modules declare it with: a call through another
// function type is undefined, whatever the records' layout.
using HandleEntry = std::int32_t (*)(std::uint64_t);
using ImageInfoEntry = std::int32_t (*)(std::uint64_t, PlugInImageInfo*);
using PageInfoEntry = std::int32_t (*)(std::uint64_t, std::int32_t, PlugInPageInfo*);
using DecodeEntry = std::int32_t (*)(std::uint64_t, const PlugInDecodeParams*, PlugInDecodeResult*);
using DecodeStartEntry = std::int32_t (*)(std::uint64_t, const PlugInDecodeParams*,
                                          PlugInStartInfo*);
using DecodeStepEntry = std::int32_t (*)(std::uint64_t, PlugInStepResult*);
using MetadataEntry = std::int32_t (*)(std::uint32_t, std::int32_t*, const void**);

} // namespace

const PlugInKindDescription ID_PlugIn::kKind = {kDecoderKind,
                                                "IDP_",
                                                L"IDP",
                                                kDecoderEntries,
                                                kDecoderRequired,
                                                0,
                                                1,
                                                2,
                                                3,
                                                25,
                                                28,
                                                kNotAvailable,
                                                kEntryMissingCode,
                                                200,
                                                PlugInEntryLayout::Format,
                                                true};

ID_PlugIn::ID_PlugIn(CPlugInManager& manager) : PlugIn(manager, kKind) {}

// Asks for the module's information to be there, while CanBeProbed is content with the required
// entries.
bool ID_PlugIn::TakesPartInLookups() const {
    return IsEnabled() && GetInfo() != nullptr;
}

bool ID_PlugIn::CanBeProbed() const {
    return IsEnabled() && HasRequiredEntries();
}

// Prefers the wide entry, which takes the parameters as they are. The narrow one gets a copy with
// the path in Windows-1252, where characters outside that code page cannot be kept exactly.
std::int32_t ID_PlugIn::OpenImageRaw(const ImageOpenParams* params, std::uint64_t* handle) {
    if (const auto wide = reinterpret_cast<OpenImageWEntry>(Entry(kOpenImageW)))
        return wide(params, handle);
    const auto narrow = reinterpret_cast<OpenImageEntry>(Entry(kOpenImage));
    if (narrow == nullptr)
        return kEntryMissingCode;
    ImageOpenParamsA copy{};
    // Declared outside the block because copy.path points into it and must stay valid until the
    // narrow entry returns.
    std::string path;
    if (params != nullptr) {
        // Relies on both parameter records having the same layout apart from the type of the path.
        // The copied pointer still refers to wide text, so it is replaced right after.
        std::memcpy(&copy, params, sizeof copy);
        if (params->path != nullptr)
            path = WideToWindows1252(params->path);
        copy.path = params->path != nullptr ? path.c_str() : nullptr;
    }
    return narrow(params != nullptr ? &copy : nullptr, handle);
}

// Opens an image with the checks in a fixed order: the quarantine comes before loading, so a
// quarantined file does not cause a module to be loaded. The module is loaded here on first use.
std::int32_t ID_PlugIn::OpenImageGuarded(const ImageOpenParams* params, std::uint64_t* handle) {
    CPlugInQuarantine& quarantine = m_manager.Quarantine();
    if (quarantine.IsQuarantined(params))
        return kQuarantined;
    if (!IsEnabled())
        return kNotAvailable;
    if (!IsLoaded() && Load() != kLoaded)
        return kNotAvailable;
    // The quarantine needs the handle even when the caller passes null and does not want it.
    std::uint64_t local = 0;
    std::uint64_t* const out = handle != nullptr ? handle : &local;
    if (!HandleExceptions()) {
        const std::int32_t result = OpenImageRaw(params, out);
        // Only a successful open is registered, since a failed one leaves no handle to connect
        // with the file.
        if (result == 0)
            quarantine.RegisterOpenHandle(*out, params);
        return result;
    }
    // The code stands until the module's own result replaces it, which happens only if the call
    // returns.
    std::int32_t result = kCrashInOpen;
    if (RunUnderCrashGuard([&] { result = OpenImageRaw(params, out); }) !=
        CrashGuardOutcome::Completed) {
        LogCaughtFault();
        // Reports the path along with the crash, so the fault is tied to this file; the handle is
        // not registered.
        OnCrashWithFile(params != nullptr ? params->path : nullptr);
        return kCrashInOpen;
    }
    if (result == 0)
        quarantine.RegisterOpenHandle(*out, params);
    return result;
}

std::int32_t ID_PlugIn::CloseImage(std::uint64_t handle) {
    const std::int32_t result = CallEntry<HandleEntry>(kCloseImage, true, handle, false, handle);
    // The module itself might return the number that stands for a missing entry, so the entry is
    // looked up as well. The handle is kept only when there was nothing to call; a close that
    // fails still forgets it.
    if (result != kEntryMissingCode || Entry(kCloseImage) != nullptr)
        m_manager.Quarantine().ForgetHandle(handle);
    return result;
}

std::int32_t ID_PlugIn::GetImageInfo(std::uint64_t handle, void* imageInfo) {
    // The handle is passed twice, once for CallEntry itself and once as the module's argument. The
    // untyped pointer must refer to a PlugInImageInfo, as nothing checks it before the cast.
    return CallEntry<ImageInfoEntry>(kGetImageInfo, true, handle, false, handle,
                                     static_cast<PlugInImageInfo*>(imageInfo));
}

std::int32_t ID_PlugIn::GetPageInfo(std::uint64_t handle, std::int32_t page, void* pageInfo) {
    return CallEntry<PageInfoEntry>(kGetPageInfo, true, handle, false, handle, page,
                                    static_cast<PlugInPageInfo*>(pageInfo));
}

std::int32_t ID_PlugIn::PageDecode(std::uint64_t handle, void* params, void* output) {
    return CallEntry<DecodeEntry>(kPageDecode, true, handle, false, handle,
                                  static_cast<const PlugInDecodeParams*>(params),
                                  static_cast<PlugInDecodeResult*>(output));
}

// Decoding in steps, with Start, Step and Stop working on the same handle. Unlike PageDecode these
// entries are not in kDecoderRequired, so a module may lack them and a caller must expect
// kEntryMissingCode.
std::int32_t ID_PlugIn::PageDecodeStart(std::uint64_t handle, void* params, void* output) {
    return CallEntry<DecodeStartEntry>(kPageDecodeStart, true, handle, false, handle,
                                       static_cast<const PlugInDecodeParams*>(params),
                                       static_cast<PlugInStartInfo*>(output));
}

std::int32_t ID_PlugIn::PageDecodeStep(std::uint64_t handle, void* progress) {
    return CallEntry<DecodeStepEntry>(kPageDecodeStep, true, handle, false, handle,
                                      static_cast<PlugInStepResult*>(progress));
}

std::int32_t ID_PlugIn::PageDecodeStop(std::uint64_t handle) {
    return CallEntry<HandleEntry>(kPageDecodeStop, true, handle, false, handle);
}

std::int32_t ID_PlugIn::IsAutoRotated(std::uint64_t handle) {
    // The entry is optional: -1 tells that the module does not export it, in place of the general
    // code for a missing entry.
    if (Entry(kIsAutoRotated) == nullptr)
        return -1;
    return CallEntry<HandleEntry>(kIsAutoRotated, true, handle, false, handle);
}

std::int32_t ID_PlugIn::GetSupportedMetadata(std::uint32_t formatCode, std::int32_t* count,
                                             const void** records, bool duringLoad) {
    // There is no open image behind this call, hence false and 0 where the other methods pass
    // their handle.
    return CallEntry<MetadataEntry>(kGetSupportedMetadata, false, 0, duringLoad, formatCode, count,
                                    records);
}

// Fills in the metadata of each format while the module is still loading. A module without the
// entry counts as success; the first format that fails ends the loop with its code, and the
// formats before it keep their lists.
std::int32_t ID_PlugIn::CompleteInfo(CPlugInInfoCopy& info) {
    if (Entry(kGetSupportedMetadata) == nullptr)
        return 0;
    for (ImageFormatCopy& format : info.formats) {
        std::int32_t count = 0;
        const void* records = nullptr;
        const std::int32_t result = GetSupportedMetadata(format.formatCode, &count, &records, true);
        if (result != 0)
            return result;
        // A count of 0 or a null pointer leaves the format's list as it was.
        if (count > 0 && records != nullptr) {
            const auto* first = static_cast<const MetadataRecord*>(records);
            // Copies the records, so the list does not depend on memory owned by the module. With
            // a count of 3 the range covers records 0 to 2.
            format.metadata.assign(first, first + count);
        }
    }
    return 0;
}
