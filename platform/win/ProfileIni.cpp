/*
 * Answers lookups in INI files, as text or as a number. Both public calls go through FindValue,
 * which gets the file's parsed map from one process-wide cache and looks up the section, then the
 * key, in upper case. The cache checks the file's status on each lookup and parses again when its
 * stamp differs or was too fresh to rely on. A missing file, section or key all end in the
 * caller's default.
 */
#include "platform/win/ProfileIni.h"

#include "platform/win/CaseMapping.h"
#include "platform/win/TextConversion.h"

#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unordered_map>
#include <unordered_set>

namespace {

// '\r' counts as blank because lines are split at '\n' alone, so a CRLF line still carries it.
bool IsBlank(wchar_t ch) {
    return ch == L' ' || ch == L'\t' || ch == L'\r';
}

std::wstring_view Trim(std::wstring_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// An empty file gives an empty text, not nullopt, so it is parsed and cached like others.
std::optional<std::wstring> ReadTextFile(LPCWSTR fileName) {
    if (fileName == nullptr)
        return std::nullopt;
    std::ifstream in(WideToUtf8(fileName), std::ios::binary);
    if (!in)
        return std::nullopt;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The byte order mark picks the decoding and is cut off, or it would stand before the first
    // '[' and hide that section. Without a mark the bytes are read as UTF-8.
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE')
        return Utf16LEBytesToWide(std::string_view(bytes).substr(2));
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        return Utf8ToWide(std::string_view(bytes).substr(3));
    return Utf8ToWide(bytes);
}

// Stored names and requested names must both pass through here, or the lookups in FindValue would
// miss.
std::wstring UpperInvariant(std::wstring_view text) {
    std::wstring upper(text);
    for (wchar_t& ch : upper)
        ch = ToUpperInvariant(ch);
    return upper;
}

// The values of a file as the Windows reader finds them: the first of each key in the first of
// each section, names compared without case.
using IniValues = std::unordered_map<std::wstring, std::unordered_map<std::wstring, std::wstring>>;

// current is the section being filled, or null before the first header and inside a repeated
// section, whose keys are dropped. The pointer stays valid as values grows, since an unordered_map
// does not move its elements.
IniValues ParseIni(const std::wstring& text) {
    IniValues values;
    std::unordered_set<std::wstring> seen;
    std::unordered_map<std::wstring, std::wstring>* current = nullptr;
    size_t start = 0;
    // A start equal to the size gives one last empty line. After it start is size + 1, which ends
    // the loop.
    while (start <= text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos)
            end = text.size();
        const std::wstring_view line = Trim(std::wstring_view(text).substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == L';')
            continue;
        if (line.front() == L'[') {
            // In "[Main] x" the bracket closes at 5, so 4 characters from 1 give "MAIN". Without a
            // ']' the rest of the line is the name.
            const size_t close = line.find(L']');
            std::wstring name = UpperInvariant(Trim(line.substr(
                1, close == std::wstring_view::npos ? std::wstring_view::npos : close - 1)));
            current = seen.insert(name).second ? &values[name] : nullptr;
            continue;
        }
        const size_t equals = line.find(L'=');
        if (!current || equals == std::wstring_view::npos)
            continue;
        // Only the first '=' splits, so "a=b=c" gives A the value "b=c".
        std::wstring_view value = Trim(line.substr(equals + 1));
        // Trimming came first, so blanks inside the quotes survive. One matching pair is removed,
        // and a lone quote character stays.
        if (value.size() >= 2 && (value.front() == L'"' || value.front() == L'\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        // try_emplace leaves an existing entry alone, which is how the first of several equal keys
        // wins.
        current->try_emplace(UpperInvariant(Trim(line.substr(0, equals))), value);
    }
    return values;
}

// Parsed files, as Windows keeps the profile files it read: a caption made per clip reads the
// language file once rather than once per clip. An entry serves while the file keeps its
// identity, size and modification time, and only when that time was well before the reading,
// since a rewrite within the clock's granularity keeps the time.
class IniCache {
public:
    // The lock is not held while reading and parsing, so two threads may parse the same file at
    // once and the later one's entry stays. Callers share ownership of the map, so it outlives its
    // cache entry.
    std::shared_ptr<const IniValues> Get(LPCWSTR fileName) {
        if (fileName == nullptr)
            return nullptr;
        const std::string path = WideToUtf8(fileName);
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0)
            return nullptr;
        // The stamp is taken before the reading. A file changed in between is stored under its old
        // stamp, and the next lookup reads it again.
        const Stamp stamp{info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec,
                          info.st_mtim.tv_nsec};
        {
            std::lock_guard guard(m_lock);
            const auto found = m_files.find(path);
            if (found != m_files.end() && found->second.stamp == stamp && found->second.settled)
                return found->second.values;
        }
        const auto text = ReadTextFile(fileName);
        if (!text)
            return nullptr;
        auto values = std::make_shared<const IniValues>(ParseIni(*text));
        // The age is in whole seconds and must exceed 2: a file of time 100 read at 102 is not
        // settled, at 103 it is. Unsettled entries are stored but not served.
        const bool settled = std::time(nullptr) - info.st_mtim.tv_sec > kSettledSeconds;
        std::lock_guard guard(m_lock);
        // A full cache is emptied at once, which bounds it without tracking use.
        if (m_files.size() >= kMaxFiles)
            m_files.clear();
        m_files[path] = Entry{stamp, values, settled};
        return values;
    }

private:
    static constexpr std::time_t kSettledSeconds = 2;
    static constexpr std::size_t kMaxFiles = 32;
    struct Stamp {
        dev_t device;
        ino_t inode;
        off_t size;
        std::time_t seconds;
        long nanoseconds;
        bool operator==(const Stamp&) const = default;
    };
    struct Entry {
        Stamp stamp;
        std::shared_ptr<const IniValues> values;
        bool settled;
    };
    std::mutex m_lock;
    std::unordered_map<std::string, Entry> m_files;
};

// Returns a copy of the value, so the result does not depend on the cached map.
std::optional<std::wstring> FindValue(LPCWSTR fileName, std::wstring_view section,
                                      std::wstring_view key) {
    static IniCache cache;
    const std::shared_ptr<const IniValues> values = cache.Get(fileName);
    if (!values)
        return std::nullopt;
    const auto inSection = values->find(UpperInvariant(Trim(section)));
    if (inSection == values->end())
        return std::nullopt;
    const auto value = inSection->second.find(UpperInvariant(Trim(key)));
    if (value == inSection->second.end())
        return std::nullopt;
    return value->second;
}

} // namespace

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultText, LPWSTR buffer,
                               DWORD size, LPCWSTR fileName) {
    if (buffer == nullptr || size == 0)
        return 0;
    std::optional<std::wstring> value;
    if (section != nullptr && key != nullptr) {
        value = FindValue(fileName, section, key);
    }
    if (!value) {
        std::wstring_view fallback = defaultText == nullptr ? std::wstring_view() : defaultText;
        // Only spaces at the end of the default are cut; tabs stay.
        while (!fallback.empty() && fallback.back() == L' ')
            fallback.remove_suffix(1);
        value = std::wstring(fallback);
    }
    // One place is kept for the terminator: "Hello" with size 4 writes "Hel" and returns 3. The
    // check for size 0 above keeps size - 1 from wrapping.
    const size_t count = std::min<size_t>(value->size(), size - 1);
    value->copy(buffer, count);
    buffer[count] = L'\0';
    return static_cast<DWORD>(count);
}

UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName) {
    if (section == nullptr || key == nullptr)
        return static_cast<UINT>(defaultValue);
    const auto value = FindValue(fileName, section, key);
    if (!value)
        return static_cast<UINT>(defaultValue);
    // The view points into value, which must live until the digits are read.
    std::wstring_view digits = *value;
    const bool negative = !digits.empty() && digits.front() == L'-';
    if (negative)
        digits.remove_prefix(1);
    // Reading stops at the first non-digit, so "12x" gives 12, and "abc" or an empty value gives
    // 0, not the default.
    UINT result = 0;
    for (const wchar_t ch : digits) {
        if (ch < L'0' || ch > L'9')
            break;
        // Wraps as the Windows reader's 32-bit arithmetic does.
        result = result * 10u + static_cast<UINT>(ch - L'0');
    }
    // A negative number comes back in two's complement: "-12" gives 4294967284, which is -12 when
    // cast to INT.
    return negative ? 0u - result : result;
}
