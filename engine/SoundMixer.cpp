#include "engine/SoundMixer.h"

#include "engine/TimeTolerance.h"
#include "engine_api/SampleRates.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace QorVE::impl {
namespace {

// Two reads further apart than this are a jump (a seek, a trim); closer ones are the
// container's rounding and are read on.
constexpr double kJumpSeconds = 0.05;

} // namespace

std::vector<int16_t> Saturated(const std::vector<int32_t>& sums) {
    std::vector<int16_t> out(sums.size());
    for (size_t i = 0; i < sums.size(); ++i)
        out[i] = static_cast<int16_t>(std::clamp<int32_t>(sums[i], -32768, 32767));
    return out;
}

CellSoundReader::CellSoundReader(const std::string& path, int sampleRate, int channels)
    : rate_(sampleRate), channels_(channels) {
    open_ = decoder_.Open(path, sampleRate, channels, 30);
}

std::vector<int16_t> CellSoundReader::Read(double sourceSeconds, int count) {
    std::vector<int16_t> out(static_cast<size_t>(count) * channels_, 0);
    if (!open_ || count <= 0)
        return out;
    if (position_ < 0 || std::abs(sourceSeconds - position_) > kJumpSeconds) {
        fifo_.clear();
        ended_ = !decoder_.Seek(sourceSeconds);
        position_ = sourceSeconds;
    }
    const size_t wanted = out.size();
    if (!ended_)
        ended_ = !Fill(wanted);
    const size_t have = std::min(wanted, fifo_.size());
    std::copy_n(fifo_.begin(), have, out.begin());
    fifo_.erase(fifo_.begin(), fifo_.begin() + static_cast<std::ptrdiff_t>(have));
    position_ += static_cast<double>(count) / rate_;
    return out;
}

bool CellSoundReader::ReadsOnTo(double sourceSeconds) const {
    return open_ && position_ >= 0 && std::abs(sourceSeconds - position_) <= kJumpSeconds;
}

bool CellSoundReader::Fill(size_t wanted) {
    while (fifo_.size() < wanted) {
        const ComPtr<SoundSample> sound = decoder_.Next();
        if (!sound)
            return false;
        const auto* data = reinterpret_cast<const int16_t*>(sound->Data());
        const size_t length = sound->Length() / 2;
        // Placed by its time: silence up to a late start, the overlap of an early one dropped.
        const double end = position_ + static_cast<double>(fifo_.size() / channels_) / rate_;
        const auto lead = static_cast<int64_t>(std::lround((sound->TimeSeconds() - end) * rate_));
        const size_t leadValues = static_cast<size_t>(std::abs(lead)) * channels_;
        if (lead > 0)
            fifo_.insert(fifo_.end(), leadValues, 0);
        const size_t dropped = lead < 0 ? std::min(leadValues, length) : 0;
        fifo_.insert(fifo_.end(), data + dropped, data + length);
    }
    return true;
}

SoundMixer::SoundMixer(std::vector<LayerSpec> layers, int sampleRate, int channels)
    : rate_(sampleRate > 0 ? sampleRate : kDefaultSampleRate), channels_(channels == 1 ? 1 : 2) {
    for (const LayerSpec& l : layers) {
        for (const auto& cell : l.cells) {
            if (cell->HasSound())
                cells_.push_back(cell);
        }
    }
}

CellSoundReader& SoundMixer::ReaderFor(const std::string& path, double source) {
    std::vector<Reader>& readers = readers_[path];
    Reader* best = nullptr;
    for (Reader& r : readers)
        if (!r.used && r.reader->ReadsOnTo(source))
            best = &r;
    // Else a reader this block leaves free seeks, rather than the file being opened again.
    for (Reader& r : readers)
        if (!best && !r.used)
            best = &r;
    if (!best) {
        readers.push_back({std::make_unique<CellSoundReader>(path, rate_, channels_)});
        ++opened_;
        best = &readers.back();
    }
    best->used = true;
    return *best->reader;
}

std::vector<int16_t> SoundMixer::Mix(int64_t first, int count) {
    std::vector<int32_t> sum(static_cast<size_t>(std::max(0, count)) * channels_, 0);
    const double rate = rate_;
    for (auto& [path, readers] : readers_)
        for (Reader& r : readers)
            r.used = false;
    // The reads of this block: the same file from the same second for as long is read once.
    std::map<std::tuple<std::string, double, int>, std::vector<int16_t>> reads;
    std::map<std::string, size_t> ahead; // cells of each file not yet over
    for (const auto& cell : cells_) {
        // The part of the block that the cell covers, in whole sample frames.
        const auto cellFirst = static_cast<int64_t>(std::ceil(cell->begin * rate - kEdge));
        const auto cellEnd =
            static_cast<int64_t>(std::ceil((cell->begin + cell->duration) * rate - kEdge));
        const int64_t a = std::max(first, cellFirst);
        const int64_t b = std::min(first + count, cellEnd);
        if (cellEnd > first)
            ++ahead[cell->path];
        if (a >= b)
            continue;
        const double t = static_cast<double>(a) / rate;
        const std::optional<double> source = cell->SourceTime(t);
        if (!source)
            continue; // a held picture is silent
        const int n = static_cast<int>(b - a);
        const int m = std::max(1, static_cast<int>(std::lround(n * cell->speed)));
        auto [read, added] = reads.try_emplace({cell->path, *source, m});
        if (added)
            read->second = ReaderFor(cell->path, *source).Read(*source, m);
        const std::vector<int16_t>& in = read->second;
        const float gain = cell->cell ? cell->cell->GainAt(TimeStampFromSeconds(t, 30)) : 1.0f;
        if (!(gain > 0))
            continue; // silent, and a NaN from a callback counts as silent too
        const size_t offset = static_cast<size_t>(a - first) * channels_;
        for (int i = 0; i < n; ++i) {
            // A clip played faster or slower takes every m/n-th sample: the pitch follows the
            // speed, as when a tape is played at another speed.
            const size_t src = static_cast<size_t>(static_cast<int64_t>(i) * m / n) * channels_;
            for (int c = 0; c < channels_; ++c)
                sum[offset + static_cast<size_t>(i) * channels_ + c] +=
                    static_cast<int32_t>(std::lround(in[src + c] * gain));
        }
    }
    // A file's readers are kept while cells of it are to come (a held picture's silence reads
    // nothing, and the reader reads on after it), no more of them than such cells.
    for (auto it = readers_.begin(); it != readers_.end();) {
        const auto left = ahead.find(it->first);
        const size_t keep = left == ahead.end() ? 0 : left->second;
        std::vector<Reader>& readers = it->second;
        for (auto r = readers.begin(); readers.size() > keep && r != readers.end();)
            r = r->used ? std::next(r) : readers.erase(r);
        it = readers.empty() ? readers_.erase(it) : std::next(it);
    }
    return Saturated(sum);
}

} // namespace QorVE::impl
