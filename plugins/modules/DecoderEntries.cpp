// The exported decoder entries every module of ours has, forwarded to the module's own
// DecoderModule and information record.
#include "plugins/modules/DecoderModule.h"

using rfmod::ModuleDecoder;
using rfmod::ModuleDecoderInfo;

// The handle is written only when the result is kModuleOk, and it stays valid until IDP_CloseImage
// or IDP_Free.
RF_MODULE_EXPORT std::int32_t IDP_OpenImageW(const PlugInOpenParams* params,
                                             std::uint64_t* handle) {
    return ModuleDecoder().OpenImageW(params, handle);
}

RF_MODULE_EXPORT std::int32_t IDP_OpenImage(const ImageOpenParamsA* params, std::uint64_t* handle) {
    return ModuleDecoder().OpenImage(params, handle);
}

// A second close of the same handle gives kModuleBadHandle, since handles are not reused.
RF_MODULE_EXPORT std::int32_t IDP_CloseImage(std::uint64_t handle) {
    return ModuleDecoder().CloseImage(handle);
}

RF_MODULE_EXPORT std::int32_t IDP_GetImageInfo(std::uint64_t handle, PlugInImageInfo* info) {
    return ModuleDecoder().GetImageInfo(handle, info);
}

RF_MODULE_EXPORT std::int32_t IDP_GetPageInfo(std::uint64_t handle, std::int32_t page,
                                              PlugInPageInfo* info) {
    return ModuleDecoder().GetPageInfo(handle, page, info);
}

// On success the packed block in the result passes to the caller; null params mean page 0.
RF_MODULE_EXPORT std::int32_t IDP_PageDecode(std::uint64_t handle, const PlugInDecodeParams* params,
                                             PlugInDecodeResult* result) {
    return ModuleDecoder().PageDecode(handle, params, result);
}

// Must come before the first IDP_PageDecodeStep; starting again drops the earlier stepwise decode
// and begins at the top row.
RF_MODULE_EXPORT std::int32_t IDP_PageDecodeStart(std::uint64_t handle,
                                                  const PlugInDecodeParams* params,
                                                  PlugInStartInfo* start) {
    return ModuleDecoder().PageDecodeStart(handle, params, start);
}

// A row pointer it hands out must be used before the next call on the handle, because the line
// buffer may be reused.
RF_MODULE_EXPORT std::int32_t IDP_PageDecodeStep(std::uint64_t handle, PlugInStepResult* step) {
    return ModuleDecoder().PageDecodeStep(handle, step);
}

RF_MODULE_EXPORT std::int32_t IDP_PageDecodeStop(std::uint64_t handle) {
    return ModuleDecoder().PageDecodeStop(handle);
}

// Orientation is applied while decoding.
RF_MODULE_EXPORT std::int32_t IDP_IsAutoRotated(std::uint64_t) {
    return 0;
}

// Answers every request with an empty list, so both outputs are required even though no record is
// ever returned.
RF_MODULE_EXPORT std::int32_t IDP_GetSupportedMetadata(std::uint32_t, std::int32_t* count,
                                                       const void** records) {
    if (count == nullptr || records == nullptr)
        return kModuleBadArguments;
    *count = 0;
    *records = nullptr;
    return kModuleOk;
}

// Gives the same answer for any error and leaves its argument untouched.
RF_MODULE_EXPORT std::int32_t IDP_ErrorHandler(std::int32_t*) {
    return kCrashReport;
}

RF_MODULE_EXPORT std::int32_t IDP_Init(PlugInHostInfo* host) {
    return host != nullptr ? kModuleOk : kModuleBadArguments;
}

// Handles still open are dropped here, so later calls with them get kModuleBadHandle.
RF_MODULE_EXPORT std::int32_t IDP_Free() {
    ModuleDecoder().CloseAll();
    return kModuleOk;
}

// Hands out the address of the module's own record, which the caller must not free.
RF_MODULE_EXPORT std::int32_t IDP_GetPlugInInfo(const void** info) {
    if (info == nullptr)
        return kModuleBadArguments;
    *info = &ModuleDecoderInfo();
    return kModuleOk;
}
