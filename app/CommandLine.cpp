/*
 * Sorts the program's arguments into one project and a list of media files, going by existence and
 * extension. Parsing first gathers the usable paths in order and then takes the project out of
 * them, so what remains is the media list. The queries at the end work on the filled record alone
 * and do not look at the disk again.
 */
#include "app/CommandLine.h"

#include "platform/win/FileSystem.h"
#include "platform/win/Paths.h"
#include "platform/win/Process.h"
#include "shell/PathHelpers.h"

namespace {

// Searched in this order; each classic list is followed by what the media bin takes besides
// (pictures of the standard plug-in, the containers and sound formats the engine reads).
constexpr const wchar_t* kMediaExtensionLists[] = {
    L"JPG;JPEG;PNG;BMP;GIF;HEIC",
    L"TIF;TIFF;WEBP",
    // camera RAW pictures, developed by the still-image source
    (L"DNG;CR2;CR3;CRW;NEF;NRW;ARW;SRF;SR2;ORF;RW2;RAF;PEF;SRW;ERF;MRW;DCR;KDC;3FR;IIQ;MOS;MEF;RWL;"
     L"X3F"),
    L"WMA;MP3;WAV;AAC;AC3;OGG;M4A",
    L"FLAC;OPUS;OGA;MKA",
    L"AVI;MP4;MPG;MPEG;WMV;FLV;MOV;TS;MTS;M2TS;ASF;M4V",
    L"MKV;WEBM;OGV",
};

constexpr const wchar_t* kProjectExtension = L".rfpjx";
constexpr const wchar_t* kLegacyProjectExtension = L".rfpj";

// Expects the dot and lower case, since the comparison is exact; callers pass the result of
// LowerExtension.
bool IsProjectExtension(const CString& lowerExtension) {
    return lowerExtension == kProjectExtension || lowerExtension == kLegacyProjectExtension;
}

bool Exists(const CString& path) {
    return !path.IsEmpty() && GetFileStatus(path.view()).has_value();
}

bool NamesProject(const CommandLineFiles& files) {
    // Media beside the project are allowed here, unlike in IsProjectOnly, which wants the project
    // bit alone.
    return files.hasFiles == 1 &&
           ((files.kinds == kCommandLineKindProject && !files.projectPath.IsEmpty()) ||
            files.kinds == (kCommandLineKindProject | kCommandLineKindMedia));
}

} // namespace

bool CommandLineFiles::IsProjectOnly() const {
    return hasFiles == 1 && kinds == kCommandLineKindProject && !projectPath.IsEmpty();
}

bool IsSupportedMediaExtension(const CString& extension) {
    if (extension.IsEmpty())
        return false;
    for (const wchar_t* list : kMediaExtensionLists) {
        const CString extensions(list);
        int start = 0;
        // Tokenize sets start to -1 once no token is left, so the last entry of a list is still
        // compared before the loop ends.
        for (CString token = extensions.Tokenize(L";", start); start >= 0;
             token = extensions.Tokenize(L";", start))
            if (token.CompareNoCase(extension) == 0)
                return true;
    }
    return false;
}

bool ParseAppCommandLine(CommandLineFiles& files, const std::vector<std::wstring>& arguments) {
    files = CommandLineFiles{};
    if (arguments.size() < 2)
        return false;

    std::vector<CString> found;
    bool projectFound = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const CString path(arguments[i]);
        // Checked before the extension, so a missing project file does not use up the single
        // project place and a later existing one can still take it.
        if (!Exists(path))
            continue;
        const CString extension = LowerExtension(path);
        if (IsProjectExtension(extension)) {
            if (!projectFound) {
                projectFound = true;
                files.kinds |= kCommandLineKindProject;
                found.push_back(path);
            }
            // Further projects are dropped here and do not reach the media test.
            continue;
        }
        // The list entries have no dot, so it is cut off; a name with no extension, or with a bare
        // dot, is passed over.
        if (extension.GetLength() > 1 && IsSupportedMediaExtension(extension.Mid(1))) {
            files.kinds |= kCommandLineKindMedia;
            found.push_back(path);
        }
    }
    if (found.empty())
        return false;

    files.hasFiles = 1;
    // For a.mp4, b.rfpjx, c.rfpj, d.png the first loop keeps a.mp4, b.rfpjx and d.png, with kinds
    // 1 | 2 = 3. This one moves b.rfpjx to projectPath and leaves a.mp4 and d.png.
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (IsProjectExtension(LowerExtension(found[i]))) {
            files.projectPath = found[i];
            found.erase(found.begin() + static_cast<std::ptrdiff_t>(i));
            // At most one project was gathered, and the erase has shifted the later elements, so
            // the search ends here.
            break;
        }
    }
    files.mediaPaths = std::move(found);
    return true;
}

bool ParseAppCommandLine(CommandLineFiles& files) {
    return ParseAppCommandLine(files, GetProgramArgumentsW());
}

bool CommandLineHasProject(const CommandLineFiles& files) {
    return NamesProject(files) && LowerExtension(files.projectPath) == kProjectExtension;
}

bool CommandLineHasLegacyProject(const CommandLineFiles& files) {
    return NamesProject(files) && LowerExtension(files.projectPath) == kLegacyProjectExtension;
}
