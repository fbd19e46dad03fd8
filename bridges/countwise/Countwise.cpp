// Our "CountwiseDLL": the usage-report library the editor tells of each launch. It sends
// nothing anywhere; it appends one line per launch to a file of the user's own, readable by the
// user alone:
//   $XDG_DATA_HOME/Qor Systems/Countwise/launches.txt   (XDG_DATA_HOME defaults to ~/.local/share)
// Each line: "launch<TAB>key=<product key><TAB>product=<name><TAB>version=<version>", UTF-8.
#include "settings/UsageReportRecord.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Texts longer than this are cut: a record from a confused caller cannot make us read far.
constexpr std::size_t kMaxChars = 512;

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Control characters would break the one-line-per-launch form.
char32_t Printable(char32_t c) {
    return c < 0x20 || c == 0x7F ? U'?' : c;
}

std::string FromUtf16(const char16_t* text) {
    std::string out;
    for (std::size_t i = 0; text && text[i] && i < kMaxChars; ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        AppendUtf8(out, Printable(c));
    }
    return out;
}

// Windows-1252: 0x80-0x9F carry the printable extras, the rest match Latin-1.
std::string From1252(const char* text) {
    static constexpr char16_t kHigh[32] = {
        0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    std::string out;
    for (std::size_t i = 0; text && text[i] && i < kMaxChars; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        AppendUtf8(out, Printable(b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : b));
    }
    return out;
}

std::string DataFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && *data == '/')
        return data;
    const char* home = std::getenv("HOME");
    if (!home || *home != '/')
        return {};
    return std::string(home) + "/.local/share";
}

bool MakeFolder(const std::string& path) {
    if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST)
        return true;
    std::fprintf(stderr, "countwise: error: cannot create %s: %s\n", path.c_str(),
                 std::strerror(errno));
    return false;
}

bool Valid(const UsageReportRecord* record) {
    return record && record->kind == kUsageReportKind && record->productKey &&
           record->productName && record->productVersion;
}

int RecordLaunch(const UsageReportRecord* record) {
    if (!Valid(record))
        return 0;
    const std::string base = DataFolder();
    if (base.empty())
        return 0;
    std::string folder = base + "/Qor Systems";
    if (!MakeFolder(base) || !MakeFolder(folder) || !MakeFolder(folder += "/Countwise"))
        return 0;
    const std::string path = folder + "/launches.txt";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        std::fprintf(stderr, "countwise: error: cannot open %s: %s\n", path.c_str(),
                     std::strerror(errno));
        return 0;
    }
    const std::string line = "launch\tkey=" + FromUtf16(record->productKey) +
                             "\tproduct=" + From1252(record->productName) +
                             "\tversion=" + From1252(record->productVersion) + "\n";
    const bool written = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    close(fd);
    return written ? 1 : 0;
}

} // namespace

extern "C" {

// Nothing is ever sent, so nothing is pending: the record is only checked.
__attribute__((visibility("default"))) int fnSendPendingPosts(const UsageReportRecord* record) {
    return Valid(record) ? 1 : 0;
}

__attribute__((visibility("default"))) int fnSendFirstLaunch(const UsageReportRecord* record) {
    return RecordLaunch(record);
}

} // extern "C"
