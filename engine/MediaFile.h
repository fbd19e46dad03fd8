// Opening media files for reading, refusing anything that is not a regular file.
#pragma once

#include "engine/FfmpegHolders.h"
#include "platform/win/WinTypes.h"

#include <string>

namespace QorVE::impl {

// The path as UTF-8 for the C libraries (wide text is UTF-32 here).
std::string WidePathToUtf8(LPCWSTR path);
std::wstring Utf8ToWideText(const char* text);

// True for an existing, non-empty regular file (not a directory, FIFO, socket or device).
// Devices and pipes would make the demuxer block or read for ever.
bool IsReadableRegularFile(const std::string& path);

// Makes a new private file "." + name + "." + tag + "-XXXXXX" in the folder of target (the
// current folder for a bare name), exclusively, so that nothing else is overwritten. Its
// descriptor, with the path in *path; -1 with errno set when it cannot be made. The descriptor
// holds an exclusive lock (flock) on the file: while it stays open the file is its maker's, and
// RemoveLeftoverFiles leaves it alone.
int CreateFileBeside(const std::string& target, const char* tag, std::string* path);

// Removes from the folder the working files of produces that ended without cleaning up (killed
// part-way): names ".<name>.part-XXXXXX" and ".<name>.frames-XXXXXX" of regular files of this
// user, older than this process, whose lock nobody holds. Each removal leaves a log line; the
// count removed.
int RemoveLeftoverFiles(const std::string& folder);

// FFmpeg's text for one of its error codes ("Invalid data found when processing input").
std::string AvErrorText(int code);

// Opens and probes the container; null for anything but a regular file the demuxer reads.
// A failure leaves one log line with the path and the cause.
// The next opener of the same file may be handed an input kept by KeepMediaInput.
FormatInputPtr OpenMediaInput(const std::string& path);
// Hands an input from OpenMediaInput on to the next open of path (see KeptInputs): only one
// whose stream facts alone were read, no packet read and no seek made.
void KeepMediaInput(const std::string& path, FormatInputPtr input);

// A decoder opened for one stream of the input; null when there is none for its codec. The
// path only names the file in the log line a failure leaves.
CodecContextPtr OpenStreamDecoder(const AVStream* stream, int threads, const std::string& path);

// Sound rates the engine reads: anything else is a damaged or hostile header, whose
// resampling would take minutes for one decode.
constexpr int kMinSoundRate = 1000;
constexpr int kMaxSoundRate = 384000;
constexpr bool IsUsableSoundRate(int rate) {
    return rate >= kMinSoundRate && rate <= kMaxSoundRate;
}

// The stream's frame rate: r_frame_rate unless that is implausible (above 480, the time base
// of a variable-rate file, or 1.5 times the average), then the average; 0 when neither is known.
double PlausibleFrameRate(const AVStream* stream);

// The stream's pixel aspect (the stream's, else the codec's), 1:1 when neither is known.
AVRational StreamSampleAspect(const AVStream* stream);
// The coded size as players show it: widened by a pixel aspect above 1, heightened by one
// below, to even numbers.
void DisplaySizeOf(int width, int height, AVRational sampleAspect, int* displayWidth,
                   int* displayHeight);

// Rotation for display, clockwise degrees in 0, 90, 180, 270.
int StreamRotation(const AVStream* stream);

} // namespace QorVE::impl
