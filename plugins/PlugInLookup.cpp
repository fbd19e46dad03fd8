// Which format an extension belongs to, which decoder handles a format, and the decoder that
// opens a file.
#include "platform/win/FileSystem.h"
#include "platform/win/ShellPath.h"
#include "platform/win/StringNoCase.h"
#include "platform/win/TextConversion.h"
#include "plugins/PlugInManager.h"

#include <algorithm>
#include <cwchar>
#include <vector>

namespace {

// Compares whole extensions without their dot and ignoring case: "JPG" matches a listed "jpg" but
// not "jpeg". The first matching format supplies the code; without a match formatCode is left as
// it was.
bool ListsExtension(const ID_PlugIn& decoder, const std::string& extension,
                    std::uint32_t* formatCode = nullptr) {
    const auto info = decoder.GetInfo();
    // A decoder without information lists nothing.
    if (!info)
        return false;
    for (const ImageFormatCopy& format : info->formats) {
        for (const std::string& listed : format.extensions) {
            if (lstrcmpiA(listed.c_str(), extension.c_str()) == 0) {
                if (formatCode != nullptr)
                    *formatCode = format.formatCode;
                return true;
            }
        }
    }
    return false;
}

} // namespace

std::uint32_t CPlugInManager::GetFormatIdForExtension(const wchar_t* path) {
    const wchar_t* extension = PathFindExtensionW(path);
    // PathFindExtensionW points at the closing zero when there is no extension. Otherwise it
    // points at the dot, which the +1 below skips: "a.CR2" is looked up as "CR2".
    if (extension == nullptr || *extension == L'\0')
        return kNoFormat;
    return GetFormatIdForExtensionText(extension + 1);
}

std::uint32_t CPlugInManager::GetFormatIdForExtensionText(const wchar_t* extension) {
    const std::string narrow = WideToWindows1252(extension != nullptr ? extension : L"");
    // A sorted snapshot that does not own its decoders, so they outlive it. The first decoder in
    // plug-in order that lists the extension wins.
    STable<ID_PlugIn> decoders;
    CollectDecoders(decoders);
    for (int i = 0; i < decoders.GetCount(); ++i) {
        std::uint32_t code = kNoFormat;
        if (decoders[i]->TakesPartInLookups() && ListsExtension(*decoders[i], narrow, &code))
            return code;
    }
    return kNoFormat;
}

// Asks for IsEnabled, while the extension lookups ask for TakesPartInLookups. On success index
// receives the entry's place in that decoder's own format list, not the decoder's place in the
// table; on failure it is not written.
ID_PlugIn* CPlugInManager::FindDecoderForFormat(std::uint32_t formatCode, int* index) {
    STable<ID_PlugIn> decoders;
    CollectDecoders(decoders);
    for (int i = 0; i < decoders.GetCount(); ++i) {
        const auto info = decoders[i]->GetInfo();
        if (!info || !decoders[i]->IsEnabled())
            continue;
        for (std::size_t entry = 0; entry < info->formats.size(); ++entry) {
            if (info->formats[entry].formatCode == formatCode) {
                if (index != nullptr)
                    *index = static_cast<int>(entry);
                return decoders[i];
            }
        }
    }
    return nullptr;
}

// Tries the preferred decoder, then those listing the extension, then a last group chosen by
// strict. The returned decoder stays owned by the manager, and the handle belongs to that decoder.
ID_PlugIn* CPlugInManager::OpenImage(const ImageOpenParams* params, ID_PlugIn* preferred,
                                     std::uint64_t* handle, int strict) {
    if (handle != nullptr)
        *handle = 0;
    std::wstring extension;
    if (params != nullptr && params->path != nullptr) {
        const wchar_t* dot = PathFindExtensionW(PathFindFileNameW(params->path));
        if (dot != nullptr && *dot == L'.')
            extension = dot + 1;
    }
    // The substring test catches "tif" and "tiff" in any case. As Canon RAW 2 is TIFF-based, its
    // decoder gets the first look and replaces the caller's choice; if there is none, preferred
    // becomes null and that step is skipped.
    if (!extension.empty() && StrStrIW(extension.c_str(), L"tif") != nullptr)
        preferred = FindDecoderForFormat(kCanonRaw2Format);

    // Remembers who was tried, so that the probing steps below do not ask the same decoder again.
    std::vector<ID_PlugIn*> candidates;
    const auto tryOpen = [&](ID_PlugIn* decoder) {
        std::uint64_t opened = 0;
        // Zero means opened; any other result moves on to the next decoder.
        if (decoder->OpenImageGuarded(params, &opened) != 0)
            return false;
        // A caller without a handle only wants to know who can open the file, so the image is
        // closed at once.
        if (handle != nullptr)
            *handle = opened;
        else
            decoder->CloseImage(opened);
        return true;
    };
    const auto isCandidate = [&](ID_PlugIn* decoder) {
        return std::find(candidates.begin(), candidates.end(), decoder) != candidates.end();
    };
    if (preferred != nullptr) {
        candidates.push_back(preferred);
        if (tryOpen(preferred))
            return preferred;
    }
    STable<ID_PlugIn> decoders;
    CollectDecoders(decoders);
    if (!extension.empty()) {
        const std::string narrow = WideToWindows1252(extension);
        std::vector<ID_PlugIn*> listing;
        for (int i = 0; i < decoders.GetCount(); ++i)
            if (decoders[i]->TakesPartInLookups() && ListsExtension(*decoders[i], narrow))
                listing.push_back(decoders[i]);
        for (ID_PlugIn* decoder : listing) {
            candidates.push_back(decoder);
            if (tryOpen(decoder))
                return decoder;
        }
    }
    // Not strict: the extension may be wrong, so the remaining decoders that allow probing are
    // asked in plug-in order.
    if (strict == 0) {
        std::vector<ID_PlugIn*> probes;
        for (int i = 0; i < decoders.GetCount(); ++i)
            if (decoders[i]->CanBeProbed() && !isCandidate(decoders[i]))
                probes.push_back(decoders[i]);
        for (ID_PlugIn* decoder : probes) {
            candidates.push_back(decoder);
            if (tryOpen(decoder))
                return decoder;
        }
        return nullptr;
    }
    // Strict: past this point only the standard decoder may still be asked, and only when the
    // IgnoreFileExtension setting is on and the path names an existing file.
    if (GetIgnoreFileExtension() == 0 || params == nullptr || params->path == nullptr)
        return nullptr;
    const DWORD attributes = GetFileAttributesW(params->path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return nullptr;
    for (int i = 0; i < decoders.GetCount(); ++i) {
        ID_PlugIn* decoder = decoders[i];
        // Matched exactly: file names are case-sensitive here.
        if (std::wcscmp(decoder->GetFileName(), kStandardDecoderFile) == 0 &&
            decoder->CanBeProbed() && !isCandidate(decoder))
            return tryOpen(decoder) ? decoder : nullptr;
    }
    return nullptr;
}
