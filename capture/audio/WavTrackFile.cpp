/*
 * Appends 16-bit samples through a file descriptor and keeps the two size fields of the header in
 * step with them. Create lays down the header of an empty track, Write appends at the file
 * position and counts frames, Truncate moves the end and the position back, and Close stores the
 * last sizes. The size fields are patched at fixed offsets without moving the append position.
 * Until Create has opened a file, m_fd is -1 and writes and cuts are refused.
 */
#include "capture/audio/WavTrackFile.h"

#include "platform/win/Log.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

void Put16(std::uint8_t* at, std::uint16_t v) {
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::uint8_t* at, std::uint32_t v) {
    Put16(at, static_cast<std::uint16_t>(v));
    Put16(at + 2, static_cast<std::uint16_t>(v >> 16));
}

// A negative at appends at the file position; otherwise pwrite writes at that offset and leaves
// the file position alone. It loops because one call may take only part of the bytes, and tries
// again after EINTR.
bool WriteAll(int fd, const void* data, std::size_t bytes, off_t at) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (bytes > 0) {
        const ssize_t n = at < 0 ? write(fd, p, bytes) : pwrite(fd, p, bytes, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        bytes -= static_cast<std::size_t>(n);
        if (at >= 0)
            at += n;
    }
    return true;
}

} // namespace

CWavTrackFile::CWavTrackFile(int samplesPerSecond, int channels)
    : m_rate(samplesPerSecond), m_channels(channels) {}

CWavTrackFile::~CWavTrackFile() {
    Close();
}

bool CWavTrackFile::Create(const std::string& path) {
    m_fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        // A name that is already taken fails without a log line; other errors are logged.
        if (errno != EEXIST)
            LogWarning("capture", "sound track %s cannot be made: %s", path.c_str(),
                       std::strerror(errno));
        return false;
    }
    m_path = path;
    std::array<std::uint8_t, kHeaderBytes> header{};
    const int blockAlign = m_channels * 2;
    std::memcpy(header.data(), "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36 for a track without sound.
    Put32(header.data() + 4, 36);
    std::memcpy(header.data() + 8, "WAVEfmt ", 8);
    Put32(header.data() + 16, 16);
    Put16(header.data() + 20, 1); // PCM
    Put16(header.data() + 22, static_cast<std::uint16_t>(m_channels));
    Put32(header.data() + 24, static_cast<std::uint32_t>(m_rate));
    // Bytes per second: 48000 stereo frames of 4 bytes give 192000.
    Put32(header.data() + 28, static_cast<std::uint32_t>(m_rate * blockAlign));
    Put16(header.data() + 32, static_cast<std::uint16_t>(blockAlign));
    Put16(header.data() + 34, 16);
    std::memcpy(header.data() + 36, "data", 4);
    Put32(header.data() + 40, 0);
    if (!WriteAll(m_fd, header.data(), header.size(), 0)) {
        LogWarning("capture", "sound track %s: the header cannot be written: %s", path.c_str(),
                   std::strerror(errno));
        return false;
    }
    // The header went out through pwrite, so the position is still 0 and the first append would
    // overwrite it.
    lseek(m_fd, kHeaderBytes, SEEK_SET);
    return true;
}

bool CWavTrackFile::Write(const std::int16_t* frames, std::size_t count) {
    if (m_fd < 0)
        return false;
    if (!WriteAll(m_fd, frames, count * static_cast<std::size_t>(m_channels) * 2, -1)) {
        // Once per track: a full disk fails every write after the first.
        if (!m_writeFailed)
            LogWarning("capture", "sound track %s: writing failed: %s", m_path.c_str(),
                       std::strerror(errno));
        m_writeFailed = true;
        return false;
    }
    m_frames += static_cast<std::int64_t>(count);
    if (m_frames - m_framesAtSizes >= m_rate / 2)
        return WriteSizes();
    return true;
}

bool CWavTrackFile::Truncate(std::int64_t frames) {
    if (m_fd < 0 || frames >= m_frames)
        return m_fd >= 0;
    const off_t end = static_cast<off_t>(kHeaderBytes + frames * m_channels * 2);
    // ftruncate does not move the position; without the seek the next append would leave a gap of
    // zeros. 1000 stereo frames end at 44 + 4000 = 4044.
    if (ftruncate(m_fd, end) != 0 || lseek(m_fd, end, SEEK_SET) < 0) {
        LogWarning("capture", "sound track %s cannot be cut: %s", m_path.c_str(),
                   std::strerror(errno));
        return false;
    }
    m_frames = frames;
    return WriteSizes();
}

bool CWavTrackFile::WriteSizes() {
    // The sizes of the RIFF format are 32 bits: past 4 GiB (six hours) they stay at their
    // largest, which readers take as "to the end of the file".
    const std::int64_t data = m_frames * m_channels * 2;
    const auto clamp = [](std::int64_t v) {
        return static_cast<std::uint32_t>(std::min<std::int64_t>(v, 0xFFFFFFFFll));
    };
    std::uint8_t riff[4];
    std::uint8_t dataSize[4];
    Put32(riff, clamp(data + 36));
    Put32(dataSize, clamp(data));
    m_framesAtSizes = m_frames;
    if (!WriteAll(m_fd, riff, 4, 4) || !WriteAll(m_fd, dataSize, 4, 40)) {
        LogWarning("capture", "sound track %s: its sizes cannot be written: %s", m_path.c_str(),
                   std::strerror(errno));
        return false;
    }
    return true;
}

bool CWavTrackFile::Close() {
    // A second call does nothing, so the destructor may follow an explicit Close.
    if (m_fd < 0)
        return true;
    const bool sizes = WriteSizes();
    const bool closed = close(m_fd) == 0;
    m_fd = -1;
    return sizes && closed;
}
