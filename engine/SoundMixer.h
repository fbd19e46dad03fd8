// The mixed sound of a graph: every sound-bearing cell decoded at the graph's rate, passed
// through its gain and summed. Cells that play the same file from the same second in a block
// share one read of it.
#pragma once

#include "engine/AudioDecoder.h"
#include "engine/GraphSpec.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

namespace QorVE::impl {

// The sound of one cell's file, read forwards and seeking only when the wanted time jumps.
class CellSoundReader {
public:
    CellSoundReader(const std::string& path, int sampleRate, int channels);
    // count sample frames from the source second on; silence where the file has none.
    std::vector<int16_t> Read(double sourceSeconds, int count);
    // True when Read(sourceSeconds, ...) reads on without a seek.
    bool ReadsOnTo(double sourceSeconds) const;

private:
    // Decodes on until fifo_ holds wanted values; false once the sound has ended.
    bool Fill(size_t wanted);

    AudioDecoder decoder_;
    int rate_;
    int channels_;
    bool open_ = false;
    bool ended_ = false;
    double position_ = -1; // source second of the next sample in fifo_
    std::deque<int16_t> fifo_;
};

// Sums of 16-bit samples brought back into 16 bits, clipped at the ends of the range.
std::vector<int16_t> Saturated(const std::vector<int32_t>& sums);

class SoundMixer {
public:
    SoundMixer(std::vector<LayerSpec> layers, int sampleRate, int channels);
    int SampleRate() const { return rate_; }
    int Channels() const { return channels_; }
    // count sample frames of the mix starting at timeline sample frame first (interleaved).
    std::vector<int16_t> Mix(int64_t first, int count);
    // Readers opened since the start (tests).
    size_t OpenedCount() const { return opened_; }

private:
    struct Reader {
        std::unique_ptr<CellSoundReader> reader;
        bool used = false;
    };
    // A reader of the file for the source second that no other read of this block took: one
    // that reads on without a seek where there is one.
    CellSoundReader& ReaderFor(const std::string& path, double source);

    std::vector<std::shared_ptr<const CellSpec>> cells_;
    int rate_;
    int channels_;
    std::map<std::string, std::vector<Reader>> readers_;
    size_t opened_ = 0;
};

} // namespace QorVE::impl
