// A 16-bit PCM wave file written as it grows: its RIFF sizes are rewritten every half second of
// sound, so that the file of a killed recording reads whole up to then.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Where a track's frames go.
class ITrackOutput {
public:
    virtual ~ITrackOutput() = default;
    // Interleaved frames of the track's channels.
    virtual bool Write(const std::int16_t* frames, std::size_t count) = 0;
    // Cuts the track to its first `frames`.
    virtual bool Truncate(std::int64_t frames) = 0;
    virtual std::int64_t Frames() const = 0;
};

class CWavTrackFile : public ITrackOutput {
public:
    CWavTrackFile(int samplesPerSecond, int channels);
    ~CWavTrackFile() override;
    CWavTrackFile(const CWavTrackFile&) = delete;
    CWavTrackFile& operator=(const CWavTrackFile&) = delete;

    // Makes a new file (never an existing one), mode 0600; false (logged) when it cannot.
    bool Create(const std::string& path);
    bool Write(const std::int16_t* frames, std::size_t count) override;
    bool Truncate(std::int64_t frames) override;
    std::int64_t Frames() const override { return m_frames; }
    // Writes the final sizes and closes the file.
    bool Close();

    static constexpr std::int64_t kHeaderBytes = 44;

private:
    bool WriteSizes();

    int m_rate;
    int m_channels;
    int m_fd = -1;
    std::string m_path;
    std::int64_t m_frames = 0;
    std::int64_t m_framesAtSizes = 0;
    bool m_writeFailed = false;
};
