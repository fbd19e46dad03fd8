// The colour LUT file readers: ".cube" and ".3dl" files into one table of red, green and blue
// entries, and the report of LUT files that could not be found.
#pragma once

#include "platform/win/String.h"

#include <cstdint>
#include <string>
#include <vector>

// The grid points per colour axis; the readers set all three alike.
struct LutDimensions {
    std::int32_t red = 0;
    std::int32_t green = 0;
    std::int32_t blue = 0;
};

enum LutLoadResult : int {
    kLutLoaded = 0,
    kLutFileMissing = 1, // missing or unreadable (also an empty ".cube" file)
    kLutInvalid = 2,
    kLutUnsupportedExtension = 3,
};

// The largest grid accepted per axis; a bigger one is refused as invalid before anything is
// reserved.
constexpr std::int64_t kMaxLutGridSize = 256;
// Input-range values a ".3dl" header may hold.
constexpr int kMax3dlRangeValues = 512;

// Reads the file by its extension (".cube" or ".3dl", any case). On success the table holds
// 3 x N^3 floats, entry (r, g, b) at (r * N + g) * N + b, blue fastest. A missing file shows the
// missing-file dialog (main thread) and sets removeFromList to its check box, or, while a
// CMissingLUTCollector is active on this thread, is only collected; off the main thread
// nothing is ever shown. Any thread.
bool LoadLUTFile(const std::wstring& path, std::vector<float>& table, LutDimensions& dimensions,
                 CString& title, std::int32_t& removeFromList);
// The colour LUT page's read of a chosen file.
inline bool ReadLUTFile(const std::wstring& path, std::vector<float>& table,
                        LutDimensions& dimensions, CString& title, std::int32_t& removeFromList) {
    return LoadLUTFile(path, table, dimensions, title, removeFromList);
}

// The readers behind LoadLUTFile; both empty the outputs first and again on kLutInvalid.
void Parse3dlLut(const std::wstring& path, std::vector<float>& table, LutDimensions& dimensions,
                 CString& title, LutLoadResult& result);
void ParseCubeLut(const std::wstring& path, std::vector<float>& table, LutDimensions& dimensions,
                  CString& title, LutLoadResult& result);
// The same on text already read (CR LF as LF); what ParseCubeLut runs after reading.
void ParseCubeLutText(const std::string& text, std::vector<float>& table, LutDimensions& dimensions,
                      CString& title, LutLoadResult& result);

// The file's bytes with each CR LF pair as LF; empty when it cannot be opened or is no
// regular file. Never blocks on a device or a pipe.
std::string ReadFileToString(const std::wstring& path);

// While alive, LoadLUTFile on this thread collects the paths of missing files instead of
// telling the user: the project loader holds one, and the main thread reports the paths after
// loading. Collectors nest; the innermost collects.
class CMissingLUTCollector {
public:
    CMissingLUTCollector();
    ~CMissingLUTCollector();
    CMissingLUTCollector(const CMissingLUTCollector&) = delete;
    CMissingLUTCollector& operator=(const CMissingLUTCollector&) = delete;

    // The paths in the order they were met, each once.
    const std::vector<std::wstring>& GetPaths() const { return m_paths; }
    void Add(const std::wstring& path);
    // The innermost collector of this thread, or null.
    static CMissingLUTCollector* Current();

private:
    CMissingLUTCollector* m_outer;
    std::vector<std::wstring> m_paths;
};

// The missing-file dialog for one path: "Kestra Reelforge 4", a warning, the text with the path,
// the "Remove LUT file from the list." box ticked at first and OK. Returns 1 when the box was
// left ticked. Main thread only.
std::int32_t ShowMissingLUTDialog(const std::wstring& path);
// One dialog per path, in order, after a project has loaded; the answers are not used. Main
// thread only.
void ReportMissingLUTFiles(const std::vector<std::wstring>& paths);
