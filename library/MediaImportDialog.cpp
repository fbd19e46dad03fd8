/*
 * Lets the user pick media files and hands back only those worth importing. MediaImportFilter
 * builds the type list, and ChooseNewMediaFiles opens the dialog in the import folder from the
 * options, then drops files that are missing, repeated or already in the bin. The bin is only
 * asked, not changed; importing is left to the caller.
 */
#include "library/MediaImportDialog.h"

#include "document/MediaInfoManager.h"
#include "platform/mfc/CommonDialogs.h"
#include "platform/win/NativePath.h"
#include "settings/AdvancedOptions.h"
#include "settings/Options.h"
#include "shell/MultiLanguage.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

CString Text(const wchar_t* section, const wchar_t* id, const wchar_t* english) {
    return GetMultiLanguage()->GetString(section, id, english);
}

// With the error code overload a failed lookup does not throw and counts as not existing.
bool FileExists(const CString& path) {
    std::error_code error;
    return std::filesystem::exists(NativePath(path.GetString()), error);
}

} // namespace

CString MediaImportFilter() {
    static constexpr const wchar_t* kVideo =
        L"*.avi;*.mp4;*.mpg;*.mpeg;*.wmv;*.flv;*.mov;*.ts;*.mts;*.m2ts;*.asf;*.m4v;*.mkv;*.webm;"
        L"*.ogv;";
    static constexpr const wchar_t* kAudio =
        L"*.wma;*.mp3;*.wav;*.aac;*.ac3;*.ogg;*.m4a;*.flac;*.opus;*.oga;*.mka";
    // Camera RAW pictures come after the others; the still-image source develops them.
    static constexpr const wchar_t* kImage =
        L"*.jpg;*.jpeg;*.png;*.bmp;*.gif;*.heic;*.tif;*.tiff;*.webp;*.dng;*.cr2;*.cr3;*.crw;"
        L"*.nef;*.nrw;*.arw;"
        L"*.srf;*.sr2;*.orf;*.rw2;*.raf;*.pef;*.srw;*.erf;*.mrw;*.dcr;*.kdc;*.3fr;*.iiq;*.mos;"
        L"*.mef;*.rwl;*.x3f";
    // The video list already ends in a semicolon and the audio list does not, so only the second
    // join adds one. Keep this in mind when extending either list.
    const CString all = CString(kVideo) + kAudio + L";" + kImage;
    const struct {
        const wchar_t* id;
        const wchar_t* english;
        CString pattern;
    } entries[] = {
        {L"IDS_COMMON_DLG_SUPPORT_ALL_FORMATS", L"All Supported Formats", all},
        {L"IDS_COMMON_DLG_SUPPORT_VIDEO_FORMATS", L"Supported Video Formats", kVideo},
        {L"IDS_COMMON_DLG_SUPPORT_AUDIO_FORMATS", L"Supported Audio Formats", kAudio},
        {L"IDS_COMMON_DLG_SUPPORT_IMAGE_FORMATS", L"Supported Image Formats", kImage},
        // Files of other names are looked at on import.
        {L"IDS_COMMON_DLG_ALL_FILES", L"All Files", L"*.*"},
    };
    // Each entry becomes a shown name and a pattern, both closed by a bar, as in "All Files
    // (*.*)|*.*|".
    CString filter;
    for (const auto& e : entries)
        filter +=
            Text(L"CommonDialog", e.id, e.english) + L" (" + e.pattern + L")|" + e.pattern + L"|";
    return filter;
}

// The bin may be null, in which case no file counts as already present. An empty result means
// cancelled or nothing new.
std::vector<CString> ChooseNewMediaFiles(CWnd* parent, const CMediaInfoManager* bin,
                                         DWORD extraFlags) {
    const CString filter = MediaImportFilter();
    CFileDialog dialog(TRUE, nullptr, nullptr,
                       OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT | OFN_PATHMUSTEXIST |
                           OFN_FILEMUSTEXIST | OFN_NODEREFERENCELINKS | extraFlags,
                       filter, parent, 0, TRUE);
    CString folder;
    WithOptionsGroup<CAdvancedOptions>(&COptions::GetAdvancedOptions, [&](CAdvancedOptions& a) {
        folder = a.GetImportMediaFolder();
    });
    const CString title =
        Text(L"LibrarayMedia", L"IDS_LIBRARY_MEDIA_MEDIA_ADD_FILES", L"Add Media Files");
    // The dialog structure keeps bare pointers to these strings, so folder and title must outlive
    // DoModal.
    dialog.m_ofn.lpstrInitialDir = folder;
    dialog.m_ofn.lpstrTitle = title;
    std::vector<CString> chosen;
    if (dialog.DoModal() != IDOK)
        return chosen;
    // GetNextPathName moves p on and sets it to null after the last file, which ends the loop.
    for (POSITION p = dialog.GetStartPosition(); p;) {
        const CString path = dialog.GetNextPathName(p);
        // Vanished files and those already in the bin are left out without a word.
        if (FileExists(path) && !(bin && bin->ContainsFile(path)) &&
            std::find(chosen.begin(), chosen.end(), path) == chosen.end())
            chosen.push_back(path);
    }
    return chosen;
}
