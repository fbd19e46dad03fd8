/*
 * Reads colour lookup tables from .3dl and .cube files into one flat float table, three values per
 * grid point. LoadLUTFile picks the parser by extension; the parsers clear the outputs at the
 * start and again on a format error, so a refused file leaves no partial table. Cube text is
 * scanned in memory for title, size and first data line, while a 3dl file is read line by line. An
 * unavailable file is logged, then goes to the calling thread's collector or, without one, to a
 * dialog on the main thread.
 */
#include "properties/LUTFileReader.h"

#include "platform/mfc/MainThreadCall.h"
#include "platform/mfc/TaskDialog.h"
#include "platform/win/Log.h"
#include "platform/win/RegularFile.h"
#include "platform/win/TextConversion.h"
#include "shell/MultiLanguage.h"
#include "shell/ProductName.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kLog = "lut";

// ECMAScript's \s in the C locale.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsLineEnd(char c) {
    return c == '\n' || c == '\r';
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// A regular file opened for reading without waiting on devices or pipes; null otherwise.
FilePtr OpenRegularFile(const std::wstring& path) {
    const std::string native = WideToUtf8(path);
    bool notRegular = false;
    const int fd = OpenRegularFileForReading(native, &notRegular);
    if (notRegular)
        LogWarning(kLog, "not a regular file, not read: %s", native.c_str());
    if (fd < 0)
        return nullptr;
    std::FILE* file = ::fdopen(fd, "rb");
    // After a successful fdopen the stream owns the descriptor and fclose closes it; on failure it
    // still has to be closed here.
    if (!file)
        ::close(fd);
    return FilePtr(file);
}

// One line without its end; a CR LF pair ends a line like LF alone. False at the end.
bool ReadTextLine(std::FILE* file, std::string& line) {
    line.clear();
    // An int, so that EOF stays distinct from a byte 0xFF.
    int c;
    bool any = false;
    while ((c = std::fgetc(file)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        line.push_back(static_cast<char>(c));
    }
    // Only a CR directly before the LF goes; one at the end of a file without a final LF stays.
    if (c == '\n' && !line.empty() && line.back() == '\r')
        line.pop_back();
    return any;
}

std::string_view TrimLeft(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    return text.substr(i);
}

std::string_view Trim(std::string_view text) {
    text = TrimLeft(text);
    while (!text.empty() && IsSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// An unchanged position means there was no white space, which callers use as their test for one or
// more. Line ends count as white space.
std::size_t SkipSpaces(std::string_view text, std::size_t at) {
    while (at < text.size() && IsSpace(text[at]))
        ++at;
    return at;
}

std::size_t SkipDigits(std::string_view text, std::size_t at) {
    while (at < text.size() && IsDigit(text[at]))
        ++at;
    return at;
}

// "#\s*Description:(.*?)$" over the whole line: the text after the colon.
bool MatchDescription(std::string_view line, std::string_view& capture) {
    if (line.empty() || line[0] != '#')
        return false;
    const std::size_t at = SkipSpaces(line, 1);
    constexpr std::string_view kKey = "Description:";
    if (line.substr(at, kKey.size()) != kKey)
        return false;
    capture = line.substr(at + kKey.size());
    // The dot in the pattern matches no line end, so a stray CR in the text refuses the match.
    return capture.find_first_of("\r\n") == std::string_view::npos;
}

// "Mesh\s+(\d+)\s+(\d+)$" over the whole line.
bool MatchMeshLine(std::string_view line) {
    constexpr std::string_view kKey = "Mesh";
    if (line.substr(0, kKey.size()) != kKey)
        return false;
    std::size_t at = kKey.size();
    for (int number = 0; number < 2; ++number) {
        // Each pass takes one run of white space and one of digits. "Mesh 5 12" matches, "Mesh 5"
        // fails in the second pass, and "Mesh 5 12 " fails the length test below because of its
        // trailing blank.
        const std::size_t spaces = SkipSpaces(line, at);
        if (spaces == at)
            return false;
        at = SkipDigits(line, spaces);
        if (at == spaces)
            return false;
    }
    return at == line.size();
}

// The count of decimal integers the line starts with, as a stream would read them one by one;
// stops counting past `limit`.
int CountLeadingIntegers(std::string_view line, int limit) {
    int count = 0;
    std::size_t at = 0;
    // Runs one past the limit, so that a result of limit + 1 tells the caller there are too many.
    while (count <= limit) {
        at = SkipSpaces(line, at);
        std::size_t start = at;
        if (start < line.size() && (line[start] == '+' || line[start] == '-'))
            ++start;
        const std::size_t end = SkipDigits(line, start);
        if (end == start)
            break;
        int value = 0;
        // from_chars accepts no plus sign, so it is stepped over; a number too large for int ends
        // the count before it.
        if (std::from_chars(line.data() + at + (line[at] == '+'), line.data() + end, value).ec !=
            std::errc())
            break;
        ++count;
        at = end;
    }
    return count;
}

void Clear(std::vector<float>& table, LutDimensions& dimensions, CString& title) {
    table.clear();
    dimensions = {};
    title.Empty();
}

void Fail(std::vector<float>& table, LutDimensions& dimensions, CString& title,
          LutLoadResult& result) {
    Clear(table, dimensions, title);
    result = kLutInvalid;
}

// --- the ".cube" patterns, run over the text by hand: each is a single pass that neither
// --- recurses nor backtracks without bound, whatever the size of the file ------------------

// The text between the last two quotes after the first "TITLE" of a line that has them.
bool FindCubeTitle(std::string_view text, std::string& capture) {
    std::size_t lineStart = 0;
    while (lineStart <= text.size()) {
        std::size_t lineEnd = lineStart;
        while (lineEnd < text.size() && !IsLineEnd(text[lineEnd]))
            ++lineEnd;
        const std::string_view line = text.substr(lineStart, lineEnd - lineStart);
        // The key may stand anywhere in the line, and a line without two quotes after it is passed
        // over in favour of later ones.
        const std::size_t key = line.find("TITLE");
        if (key != std::string_view::npos) {
            const std::string_view rest = line.substr(key + 5);
            const std::size_t last = rest.rfind('"');
            // A quote at index 0 has none before it, and last - 1 would wrap around.
            if (last != std::string_view::npos && last > 0) {
                const std::size_t before = rest.rfind('"', last - 1);
                if (before != std::string_view::npos) {
                    // For TITLE "Warm" the quotes are at 1 and 6 of the rest, so four characters
                    // from index 2 are taken.
                    capture.assign(rest.substr(before + 1, last - before - 1));
                    return true;
                }
            }
        }
        if (lineEnd == text.size())
            break;
        lineStart = lineEnd + 1;
    }
    return false;
}

// "LUT_3D_SIZE\s+(\d+)": the first size, saturated at a value above every accepted one.
bool FindCubeSize(std::string_view text, std::int64_t& size) {
    constexpr std::string_view kKey = "LUT_3D_SIZE";
    std::size_t from = 0;
    while ((from = text.find(kKey, from)) != std::string_view::npos) {
        const std::size_t spaces = from + kKey.size();
        const std::size_t digits = SkipSpaces(text, spaces);
        const std::size_t end = SkipDigits(text, digits);
        if (digits > spaces && end > digits) {
            size = 0;
            // Clamping at each digit keeps the product small, so a long run of digits cannot
            // overflow; the caller then refuses kMaxLutGridSize + 1.
            for (std::size_t i = digits; i < end; ++i)
                size = std::min<std::int64_t>(size * 10 + (text[i] - '0'), kMaxLutGridSize + 1);
            return true;
        }
        from = spaces;
    }
    return false;
}

// The ends a number "\d+(?:.\d+)?" starting at `at` can have that are followed by white space
// or the end: the end of its first digit run, and the end of a second run one character on.
int NumberEnds(std::string_view text, std::size_t at, std::size_t ends[2]) {
    // The character before the second run may be anything but a line end, a space included. "0.5"
    // has one end, at 3; in "1 2 3" the first number can end at 1 or, with "1 2" taken as one
    // number, at 3, so both ends are offered.
    int count = 0;
    const std::size_t first = SkipDigits(text, at);
    if (first == at)
        return 0;
    if (first == text.size() || IsSpace(text[first]))
        ends[count++] = first;
    if (first < text.size() && !IsLineEnd(text[first])) {
        const std::size_t second = SkipDigits(text, first + 1);
        if (second > first + 1 && (second == text.size() || IsSpace(text[second])))
            ends[count++] = second;
    }
    return count;
}

// After the last number: "\s*$" with "$" before a line end or at the end of the text.
bool EndsLine(std::string_view text, std::size_t at) {
    for (; at < text.size(); ++at) {
        if (IsLineEnd(text[at]))
            return true;
        if (!IsSpace(text[at]))
            return false;
    }
    return true;
}

// The count in left includes the number at this position. With three numbers and at most two ends
// each, the recursion makes no more than seven calls.
bool MatchNumbersFrom(std::string_view text, std::size_t at, int left) {
    std::size_t ends[2];
    const int count = NumberEnds(text, at, ends);
    for (int i = 0; i < count; ++i) {
        if (left == 1) {
            if (EndsLine(text, ends[i]))
                return true;
            continue;
        }
        // At least one white-space character must separate two numbers; it may be a line end, so
        // the three numbers can stand on separate lines.
        const std::size_t next = SkipSpaces(text, ends[i]);
        if (next > ends[i] && MatchNumbersFrom(text, next, left - 1))
            return true;
    }
    return false;
}

// The first line start where "^\s*N\s+N\s+N\s*$" matches, or npos.
std::size_t FindCubeDataLine(std::string_view text) {
    std::size_t lineStart = 0;
    while (lineStart < text.size()) {
        // Blank lines are skipped along with the leading white space, and header lines that begin
        // with a letter then fail the digit test.
        const std::size_t landing = SkipSpaces(text, lineStart);
        if (landing < text.size() && IsDigit(text[landing]) && MatchNumbersFrom(text, landing, 3))
            return lineStart;
        // Every line start up to the landing point lands there too and fails alike.
        std::size_t next = landing;
        while (next < text.size() && !IsLineEnd(text[next]))
            ++next;
        lineStart = next + 1;
    }
    return std::string_view::npos;
}

// The next white-space separated number as a stream reads a float: an optional sign, digits,
// a fraction and an exponent; false for anything else or a value out of range.
bool ReadStreamFloat(std::string_view text, std::size_t& at, float& value) {
    at = SkipSpaces(text, at);
    std::size_t start = at;
    if (start < text.size() && text[start] == '+')
        ++start;
    // A minus counts only when no plus was skipped, so "+-1" is refused, and a word such as "abc"
    // never reaches from_chars.
    if (start >= text.size() ||
        !(IsDigit(text[start]) || text[start] == '.' || (text[start] == '-' && start == at)))
        return false;
    const char* begin = text.data() + start;
    const auto parsed =
        std::from_chars(begin, text.data() + text.size(), value, std::chars_format::general);
    if (parsed.ec != std::errc())
        return false;
    at = static_cast<std::size_t>(parsed.ptr - text.data());
    return true;
}

} // namespace

// An unreadable file and an empty one both give an empty string, which ParseCubeLutText takes as
// missing.
std::string ReadFileToString(const std::wstring& path) {
    const FilePtr file = OpenRegularFile(path);
    if (!file)
        return {};
    std::string bytes;
    char buffer[1 << 16];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), file.get())) > 0)
        bytes.append(buffer, got);
    // Text mode: each CR LF pair arrives as LF.
    std::size_t out = 0;
    // Compacts in place: out never passes in, so no byte is overwritten before it is read. A CR
    // without an LF after it is kept.
    for (std::size_t in = 0; in < bytes.size(); ++in) {
        if (bytes[in] == '\r' && in + 1 < bytes.size() && bytes[in + 1] == '\n')
            continue;
        bytes[out++] = bytes[in];
    }
    bytes.resize(out);
    return bytes;
}

// The header runs up to the first line that is neither blank, a comment nor a mesh line. The
// number of integers on that line, not their values, is the grid size per axis; size cubed rows of
// three integers must follow.
void Parse3dlLut(const std::wstring& path, std::vector<float>& table, LutDimensions& dimensions,
                 CString& title, LutLoadResult& result) {
    Clear(table, dimensions, title);
    const FilePtr file = OpenRegularFile(path);
    if (!file) {
        result = kLutFileMissing;
        return;
    }
    std::string raw;
    std::int64_t size = 0;
    while (ReadTextLine(file.get(), raw)) {
        const std::string_view line = TrimLeft(raw);
        if (line.empty())
            continue;
        if (line[0] == '#') {
            std::string_view description;
            if (MatchDescription(line, description))
                title = CString(Windows1252ToWide(Trim(description)));
            continue;
        }
        if (line == "3DMESH" || MatchMeshLine(line))
            continue;
        // Seventeen range values mean a 17 by 17 by 17 grid, so 4913 rows.
        const int count = CountLeadingIntegers(line, kMax3dlRangeValues);
        if (count > kMax3dlRangeValues || count > kMaxLutGridSize) {
            LogWarning(kLog, "%s: %d input range values, more than allowed",
                       WideToUtf8(path).c_str(), count);
            return Fail(table, dimensions, title, result);
        }
        size = count;
        break;
    }
    const std::int64_t entries = size * size * size;
    dimensions = {static_cast<std::int32_t>(size), static_cast<std::int32_t>(size),
                  static_cast<std::int32_t>(size)};
    // Every entry takes at least a line of six bytes, so a short file reserves little.
    struct stat info {};
    const std::int64_t fileBytes =
        ::fstat(::fileno(file.get()), &info) == 0 ? static_cast<std::int64_t>(info.st_size) : 0;
    // Only a reservation, so a failed fstat costs no more than regrowth. When a 600 byte file
    // claims 4913 entries, room for 100 entries, or 300 floats, is set aside.
    table.reserve(static_cast<std::size_t>(std::min(entries, fileBytes / 6) * 3));
    std::int64_t taken = 0;
    while (taken < entries) {
        if (!ReadTextLine(file.get(), raw)) {
            LogWarning(kLog, "%s: %lld of %lld entries", WideToUtf8(path).c_str(),
                       static_cast<long long>(taken), static_cast<long long>(entries));
            return Fail(table, dimensions, title, result);
        }
        const std::string_view line = TrimLeft(raw);
        if (line.empty() || line[0] == '#')
            continue;
        unsigned r = 0, g = 0, b = 0;
        // The first three integers count; the rest of the line is ignored.
        if (std::sscanf(raw.c_str(), " %u %u %u", &r, &g, &b) != 3) {
            LogWarning(kLog, "%s: entry %lld is no three integers", WideToUtf8(path).c_str(),
                       static_cast<long long>(taken));
            return Fail(table, dimensions, title, result);
        }
        // 4095 becomes 1.0, and larger values exceed 1 as nothing clamps them. Rows are stored in
        // file order, without the reordering a cube file needs.
        for (const unsigned value : {r, g, b})
            table.push_back(static_cast<float>(value) / 4095.0f);
        ++taken;
    }
    result = kLutLoaded;
}

// The title is optional, the size is not. Values are gathered in file order and moved to table
// order once their number is known to be right.
void ParseCubeLutText(const std::string& text, std::vector<float>& table, LutDimensions& dimensions,
                      CString& title, LutLoadResult& result) {
    Clear(table, dimensions, title);
    if (text.empty()) {
        result = kLutFileMissing;
        return;
    }
    std::string capture;
    if (FindCubeTitle(text, capture))
        title = CString(Windows1252ToWide(capture));
    std::int64_t size = 0;
    if (!FindCubeSize(text, size) || size > kMaxLutGridSize) {
        LogWarning(kLog, "cube file without an accepted LUT_3D_SIZE");
        return Fail(table, dimensions, title, result);
    }
    dimensions = {static_cast<std::int32_t>(size), static_cast<std::int32_t>(size),
                  static_cast<std::int32_t>(size)};
    const std::int64_t entries = size * size * size;
    std::vector<float> values;
    // Every value takes at least two bytes of text, so a short file reserves little.
    values.reserve(static_cast<std::size_t>(
        std::min<std::int64_t>(entries * 3, static_cast<std::int64_t>(text.size() / 2))));
    const std::size_t data = FindCubeDataLine(text);
    if (data != std::string_view::npos) {
        std::size_t at = data;
        // From the data line on, line breaks are mere white space, and whatever follows the last
        // needed value is not read.
        while (static_cast<std::int64_t>(values.size()) < entries * 3) {
            float value = 0.0f;
            if (!ReadStreamFloat(text, at, value) || value < 0.0f) {
                if (SkipSpaces(text, at) == text.size())
                    break; // too few entries: refused below
                LogWarning(kLog, "cube file: value %zu unreadable or negative", values.size());
                return Fail(table, dimensions, title, result);
            }
            values.push_back(value);
        }
    }
    if (static_cast<std::int64_t>(values.size()) != entries * 3) {
        LogWarning(kLog, "cube file: %zu of %lld values", values.size(),
                   static_cast<long long>(entries * 3));
        return Fail(table, dimensions, title, result);
    }
    // The file has red fastest; the table has blue fastest.
    const std::size_t n = static_cast<std::size_t>(size);
    table.resize(values.size());
    std::size_t from = 0;
    // The loops run in file order while the index puts blue last. With n = 2 the second file
    // entry, r = 1, g = 0, b = 0, goes to ((1 * 2 + 0) * 2 + 0) * 3 = 12, the start of the fifth
    // table entry.
    for (std::size_t b = 0; b < n; ++b)
        for (std::size_t g = 0; g < n; ++g)
            for (std::size_t r = 0; r < n; ++r, from += 3)
                std::memcpy(&table[((r * n + g) * n + b) * 3], &values[from], 3 * sizeof(float));
    result = kLutLoaded;
}

void ParseCubeLut(const std::wstring& path, std::vector<float>& table, LutDimensions& dimensions,
                  CString& title, LutLoadResult& result) {
    ParseCubeLutText(ReadFileToString(path), table, dimensions, title, result);
}

bool LoadLUTFile(const std::wstring& path, std::vector<float>& table, LutDimensions& dimensions,
                 CString& title, std::int32_t& removeFromList) {
    // A dot in a folder name makes no extension: "/a.b/file" has none.
    const std::size_t nameStart = path.find_last_of(L"/\\");
    const std::size_t dot = path.rfind(L'.');
    CString extension;
    if (dot != std::wstring::npos && (nameStart == std::wstring::npos || dot > nameStart))
        extension = CString(path.substr(dot));
    extension.MakeUpper();
    // Stays so for other extensions, and table, dimensions and title are then left untouched.
    LutLoadResult result = kLutUnsupportedExtension;
    if (extension == CString(L".3DL"))
        Parse3dlLut(path, table, dimensions, title, result);
    else if (extension == CString(L".CUBE"))
        ParseCubeLut(path, table, dimensions, title, result);
    if (result == kLutFileMissing) {
        LogWarning(kLog, "LUT file unavailable: %s", WideToUtf8(path).c_str());
        // A collector takes precedence, so its user gets no dialogs during the load.
        // removeFromList is written only when the dialog is shown, so the caller must give it a
        // starting value.
        if (CMissingLUTCollector* collector = CMissingLUTCollector::Current())
            collector->Add(path);
        else if (IsMainThread())
            removeFromList = ShowMissingLUTDialog(path);
    }
    return result == kLutLoaded;
}

// --- missing files ---------------------------------------------------------------------------

namespace {
// One pointer per thread, so loads on one thread do not report to another thread's collector, and
// reading it needs no lock.
thread_local CMissingLUTCollector* t_collector = nullptr;
}

// Collectors nest: each remembers the one before it and its destructor puts that one back. They
// must therefore end in reverse order of creation, on the thread that created them.
CMissingLUTCollector::CMissingLUTCollector() : m_outer(t_collector) {
    t_collector = this;
}

CMissingLUTCollector::~CMissingLUTCollector() {
    t_collector = m_outer;
}

// A path is kept once, in the order first reported; the comparison is exact, so two spellings of
// one file count as two.
void CMissingLUTCollector::Add(const std::wstring& path) {
    if (std::find(m_paths.begin(), m_paths.end(), path) == m_paths.end())
        m_paths.push_back(path);
}

CMissingLUTCollector* CMissingLUTCollector::Current() {
    return t_collector;
}

std::int32_t ShowMissingLUTDialog(const std::wstring& path) {
    const auto language = GetMultiLanguage();
    const CString text =
        language->GetString(L"LibraryFilter", L"IDS_LUT_MISSING",
                            L"This LUT file is unavailable. It was originally located at %s.");
    CTaskDialog dialog;
    dialog.SetWindowTitle(kProductName);
    dialog.SetContent(FillTextPlaceholders(text, {CString(path)}));
    dialog.SetVerificationText(language->GetString(L"LibraryFilter", L"IDS_LUT_REMOVE_FILE",
                                                   L"Remove LUT file from the list."));
    // The box starts checked, so a user who leaves it alone gets the result 1.
    dialog.SetVerifyCheckState(TRUE);
    dialog.DoModal();
    return dialog.IsVerificationChecked() ? 1 : 0;
}

// The dialogs are modal and come one at a time, each waiting until the one before it is closed.
void ReportMissingLUTFiles(const std::vector<std::wstring>& paths) {
    for (const std::wstring& path : paths)
        ShowMissingLUTDialog(path);
}
