/*
 * Opens media containers and their decoders through FFmpeg, reads display facts from streams, and
 * makes and sweeps working files. An open first asks the process-wide store of kept inputs;
 * failing that, it checks the path and has FFmpeg open and probe it. Maker and sweeper of working
 * files share two signs, the name pattern and an flock that lasts while the maker's descriptor is
 * open, so a change to either must be made on both sides. The stream helpers only read the
 * AVStream and settle on a default where its header says nothing usable.
 */
#include "engine/MediaFile.h"

#include "engine/KeptInputs.h"
#include "platform/win/Log.h"
#include "platform/win/TextConversion.h"

extern "C" {
#include <libavutil/display.h>
}

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QorVE::impl {
namespace {

// The log level is global to the process, so one call serves every later open; call_once also
// makes threads that open their first files together wait for it.
void QuietLibraries() {
    static std::once_flag once;
    // The libraries' own warnings about damaged input would flood the logs of a media bin
    // full of odd files; failures are reported through our return values instead.
    std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

} // namespace

int CreateFileBeside(const std::string& target, const char* tag, std::string* path) {
    const std::filesystem::path name(target);
    // A bare name such as "out.mp4" has an empty parent path, which would otherwise lose the
    // folder part.
    const std::filesystem::path folder =
        name.has_parent_path() ? name.parent_path() : std::filesystem::path(".");
    // Target "/v/out.mp4" with tag "part" gives "/v/.out.mp4.part-XXXXXX". IsWorkingFileName takes
    // this form apart again and must change with it.
    std::string pattern =
        (folder / ("." + name.filename().string() + "." + tag + "-XXXXXX")).string();
    // mkostemp writes the random characters over the X's in the buffer, so pattern holds the real
    // name afterwards. O_CLOEXEC keeps an exec'd child from inheriting the descriptor, which would
    // hold the lock on after the maker closed its own.
    const int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return fd;
    // Nobody else can hold it yet: the file is new and only its name is known.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        LogWarning("engine", "working file \"%s\": no lock (%s); a sweep may take it",
                   pattern.c_str(), std::strerror(errno));
    *path = pattern;
    return fd;
}

namespace {

// When this process began, as the clock of file times counts: a working file made since may
// belong to a produce that has not locked it yet.
const timespec kProcessStart = [] {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now;
}();

// Strictly earlier: a file stamped at the very instant of the process start does not count as
// older and is left in place.
bool Before(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// ".<name>.part-XXXXXX" or ".<name>.frames-XXXXXX", as CreateFileBeside makes them.
bool IsWorkingFileName(const std::string& name) {
    // The number of X's in CreateFileBeside's pattern.
    constexpr std::size_t kRandom = 6;
    if (name.size() < 2 + kRandom || name[0] != '.')
        return false;
    const std::string head = name.substr(0, name.size() - kRandom);
    for (const char* tag : {".part-", ".frames-"}) {
        const std::string suffix(tag);
        // Asks for at least one character between the leading dot and the tag: ".a.part-Ab12Cd"
        // passes, ".part-Ab12Cd" does not.
        if (head.size() > suffix.size() + 1 &&
            head.compare(head.size() - suffix.size(), suffix.size(), suffix) == 0)
            return std::all_of(name.end() - kRandom, name.end(), [](char c) {
                // Bytes of UTF-8 names can be negative as plain char, for which isalnum is
                // undefined; hence the cast.
                return std::isalnum(static_cast<unsigned char>(c)) != 0;
            });
    }
    return false;
}

} // namespace

int RemoveLeftoverFiles(const std::string& folder) {
    // With an error code, a missing or unreadable folder gives a count of 0 here instead of an
    // exception.
    std::error_code ec;
    std::filesystem::directory_iterator entries(folder, ec);
    if (ec)
        return 0;
    int removed = 0;
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (!IsWorkingFileName(name))
            continue;
        const std::string path = entry.path().string();
        struct stat seen {};
        // lstat does not follow links, so a symbolic link with a fitting name fails the
        // regular-file test and its target is not touched.
        if (lstat(path.c_str(), &seen) != 0 || !S_ISREG(seen.st_mode) || seen.st_uid != geteuid() ||
            !Before(seen.st_mtim, kProcessStart))
            continue;
        // The entry may have been replaced since lstat: O_NOFOLLOW refuses a link, and O_NONBLOCK
        // keeps the open from hanging on a FIFO.
        const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened {};
        // The same file as looked at, and nobody's: a running produce holds its lock.
        if (fstat(fd, &opened) == 0 && opened.st_ino == seen.st_ino &&
            opened.st_dev == seen.st_dev && flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // The descriptor, and so the lock, is still held while the name is removed.
            if (unlink(path.c_str()) == 0) {
                ++removed;
                LogWarning("engine", "removed the leftover working file \"%s\"", path.c_str());
            } else {
                LogWarning("engine", "leftover working file \"%s\" cannot be removed: %s",
                           path.c_str(), std::strerror(errno));
            }
        }
        // Closing also lets go of the lock, so a file that could not be removed is free for a
        // later sweep to try.
        close(fd);
    }
    return removed;
}

std::string AvErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    // A negative result means FFmpeg has no text of its own for the code; the number is then given
    // instead.
    if (av_strerror(code, text, sizeof text) < 0)
        return "error " + std::to_string(code);
    return text;
}

std::string WidePathToUtf8(LPCWSTR path) {
    return path ? WideToUtf8(path) : std::string();
}

std::wstring Utf8ToWideText(const char* text) {
    return text ? Utf8ToWide(text) : std::wstring();
}

bool IsReadableRegularFile(const std::string& path) {
    // stat follows links, so a symbolic link to a regular file is accepted here, unlike in the
    // sweep.
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return false;
    return S_ISREG(st.st_mode) && st.st_size > 0;
}

FormatInputPtr OpenMediaInput(const std::string& path) {
    QuietLibraries();
    // A kept input is already probed and skips all the checks below, which is why KeepMediaInput
    // asks for one that has not been read from or moved.
    if (FormatInputPtr kept = ProcessKeptInputs().Take(path))
        return kept;
    if (!IsReadableRegularFile(path)) {
        // The check above answers only yes or no, so the file is looked at again to name the cause
        // in the log.
        struct stat st {};
        const char* why = ::stat(path.c_str(), &st) != 0 ? std::strerror(errno)
                          : S_ISREG(st.st_mode)          ? "empty file"
                                                         : "not a regular file";
        LogError("engine", "open \"%s\": %s", path.c_str(), why);
        return nullptr;
    }
    // A null context makes avformat_open_input allocate one; on failure it frees it itself, so
    // that return has nothing to clean up.
    AVFormatContext* raw = nullptr;
    if (const int error = avformat_open_input(&raw, path.c_str(), nullptr, nullptr); error < 0) {
        LogError("engine", "open \"%s\": %s", path.c_str(), AvErrorText(error).c_str());
        return nullptr;
    }
    // The holder takes ownership before the probe, so a failed probe releases the context on
    // return.
    FormatInputPtr input(raw);
    if (const int error = avformat_find_stream_info(input.get(), nullptr); error < 0) {
        LogError("engine", "probe \"%s\": %s", path.c_str(), AvErrorText(error).c_str());
        return nullptr;
    }
    return input;
}

void KeepMediaInput(const std::string& path, FormatInputPtr input) {
    ProcessKeptInputs().Keep(path, std::move(input));
}

CodecContextPtr OpenStreamDecoder(const AVStream* stream, int threads, const std::string& path) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) {
        LogError("engine", "open the decoder of stream %d of \"%s\": no decoder for %s (tag 0x%x)",
                 stream->index, path.c_str(), avcodec_get_name(stream->codecpar->codec_id),
                 stream->codecpar->codec_tag);
        return nullptr;
    }
    CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context) {
        LogError("engine", "open decoder %s for \"%s\": out of memory", codec->name, path.c_str());
        return nullptr;
    }
    if (const int error = avcodec_parameters_to_context(context.get(), stream->codecpar);
        error < 0) {
        LogError("engine", "open decoder %s for \"%s\": %s", codec->name, path.c_str(),
                 AvErrorText(error).c_str());
        return nullptr;
    }
    // The time base and thread count have to be in place before avcodec_open2, which sets up the
    // decoder's threads. The time base tells the decoder the unit of the packets' timestamps. A
    // count of 0 leaves the number of threads to FFmpeg.
    context->pkt_timebase = stream->time_base;
    context->thread_count = threads;
    if (const int error = avcodec_open2(context.get(), codec, nullptr); error < 0) {
        LogError("engine", "open decoder %s for \"%s\": %s", codec->name, path.c_str(),
                 AvErrorText(error).c_str());
        return nullptr;
    }
    return context;
}

// r_frame_rate is the lowest rate that represents every timestamp: a variable-rate file reports
// its time base there (90000/1) or a multiple of its rates, so an implausible value (above 480,
// the time base, or half as much again as the average) gives way to the average rate.
double PlausibleFrameRate(const AVStream* st) {
    constexpr double kMostFramesPerSecond = 480;
    const auto valid = [](AVRational r) { return r.num > 0 && r.den > 0; };
    const double real = valid(st->r_frame_rate) ? av_q2d(st->r_frame_rate) : 0;
    const double average = valid(st->avg_frame_rate) ? av_q2d(st->avg_frame_rate) : 0;
    // Equality with the inverse time base proves nothing at low rates: a 25 fps file may well
    // count in 1/25 s. It is taken as a sign of a variable rate only above 480 / 4 = 120.
    const bool timeBase = valid(st->time_base) && valid(st->r_frame_rate) &&
                          av_cmp_q(st->r_frame_rate, av_inv_q(st->time_base)) == 0 &&
                          real > kMostFramesPerSecond / 4;
    // With an average of 30, a reported 60 exceeds 45 and gives way to 30; with an average of 25,
    // a reported 30 stays below 37.5 and is kept.
    const bool farAboveAverage = average > 0 && real > 1.5 * average;
    if (real > 0 && real <= kMostFramesPerSecond && !timeBase && !farAboveAverage)
        return real;
    // Without a usable average the reported rate is returned even though it looked implausible; it
    // is 0 if that was unknown too.
    return average > 0 && average <= kMostFramesPerSecond ? average : real;
}

AVRational StreamSampleAspect(const AVStream* st) {
    // FFmpeg writes an unknown aspect as 0/1, so a numerator of 0 passes the question on to the
    // codec's value.
    AVRational sar = st->sample_aspect_ratio.num > 0 ? st->sample_aspect_ratio
                                                     : st->codecpar->sample_aspect_ratio;
    if (sar.num <= 0 || sar.den <= 0)
        sar = AVRational{1, 1};
    return sar;
}

void DisplaySizeOf(int width, int height, AVRational sar, int* displayWidth, int* displayHeight) {
    // Rounds odd values up: 853 becomes 854, and 854 stays.
    const auto even = [](int64_t v) { return static_cast<int>((v + 1) & ~int64_t(1)); };
    *displayWidth = width;
    *displayHeight = height;
    if (sar.num <= 0 || sar.den <= 0 || sar.num == sar.den)
        return;
    // One side grows and the other is kept, so neither falls below its coded size. 720x480 at
    // 32:27 gives 853, then 854x480; at 8:9 it gives 720x540.
    if (sar.num > sar.den)
        *displayWidth = even(av_rescale(width, sar.num, sar.den));
    else
        *displayHeight = even(av_rescale(height, sar.den, sar.num));
}

int StreamRotation(const AVStream* stream) {
    const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    double degrees = 0;
    if (matrix) {
        // The display matrix gives the counter-clockwise turn; display wants clockwise.
        degrees = -av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    } else if (const AVDictionaryEntry* tag = av_dict_get(stream->metadata, "rotate", nullptr, 0)) {
        degrees = std::atof(tag->value);
    }
    // FFmpeg answers NaN for a matrix it cannot turn into an angle, and lround has no defined
    // result for that.
    if (std::isnan(degrees))
        return 0;
    // Rounds to the nearest quarter turn and wraps: 450 degrees is 5 quarters, then 1, so 90; -90
    // is -1, then 3, so 270.
    int quarter = static_cast<int>(std::lround(degrees / 90.0)) % 4;
    if (quarter < 0)
        quarter += 4;
    return quarter * 90;
}

} // namespace QorVE::impl
