// The pictures of the engine layers at timeline times: which cell covers the time, which source
// picture that is, turned and fitted into the graph's frame box; and the picture of the cell's
// attached mask cell.
#pragma once

#include "engine/GraphSpec.h"
#include "engine/MediaSample.h"
#include "engine/PictureOps.h"
#include "engine/VideoDecoder.h"

#include <atomic>
#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace QorVE::impl {

// How a graph decodes its cells: each decoder's thread count (at least 1), and whether the
// pictures keep their decoded planes for the encoder (a produce, which may encode a picture
// nothing drew into from those planes; a preview would only hold them longer).
struct CellDecoding {
    int threads = 1;
    bool keepPlanes = false;
};

// Pictures of one cell's file, read forwards and seeking only when the wanted time jumps.
class CellPictureReader {
public:
    CellPictureReader(const CellSpec& cell, PictureSize box, CellDecoding decoding = {});
    bool IsOpen() const { return open_; }
    // True when At(sourceSeconds) reads on from the held picture without a seek.
    bool ReadsOnTo(double sourceSeconds) const;
    // The held picture's source second; below every time before the first picture.
    double Position() const;
    // The picture whose time span holds the source second, the last picture past the end;
    // null when the file has none.
    ComPtr<PictureSample> At(double sourceSeconds);

private:
    ComPtr<PictureSample> Turned();

    VideoDecoder decoder_;
    int rotation_ = 0;
    bool still_ = false;
    bool open_ = false;
    bool ended_ = false;
    double slack_ = 0;
    ComPtr<PictureSample> current_;
    ComPtr<PictureSample> pending_; // the picture after current_, once decoded
    ComPtr<PictureSample> rotated_;
    const PictureSample* rotatedFrom_ = nullptr;
};

struct LayerPictures {
    ComPtr<QorVEMediaSample> image;
    ComPtr<QorVEMediaSample> mask;
};

// One picture a layer asks for: the cell and the source second (a still's in-point).
struct CellRequest {
    const CellSpec* cell = nullptr;
    double source = 0;
};

// What one layer shows at timeline second t: its picture's cell (the first in track order that
// covers t and has a picture) and that cell's attached mask cell where it covers t; no cell
// where none covers t.
struct LayerRequest {
    CellRequest image;
    CellRequest mask;
};
LayerRequest LayerRequestAt(const LayerSpec& layer, double t);

// The cell readers of a graph, shared by its layers: the requests of one frame that ask for the
// same picture (same file, same turn, same source second) share one decode, and each decode
// reads on with the reader that needs no seek for it where there is one.
//
// Threads: Plan and the destructor belong to one thread; after a Plan the decodes may run at
// once, each on one thread (they use distinct readers), until the next Plan.
class SharedCellReaders {
public:
    SharedCellReaders(PictureSize box, CellDecoding decoding);
    // Gives each request (one frame's) its decode: the index of a decode, -1 for a request
    // without a cell. Readers that no decode of this frame uses are let go.
    std::vector<int> Plan(const std::vector<CellRequest>& requests);
    // Plan in steps, for a frame whose later requests depend on earlier pictures: BeginFrame,
    // then PlanMore as often as needed (a request for a picture planned before shares its
    // decode; new decodes take the next indexes), then LetGoUnused.
    void BeginFrame();
    std::vector<int> PlanMore(const std::vector<CellRequest>& requests);
    void LetGoUnused();
    size_t PlannedCount() const { return planned_.size(); }
    // Runs decode i of the last Plan, opening its reader on first use.
    ComPtr<PictureSample> Decode(size_t i);
    // Pictures decoded since the start, and readers opened (tests).
    uint64_t DecodedCount() const { return decoded_.load(); }
    uint64_t OpenedCount() const { return opened_.load(); }

private:
    struct ReaderKey {
        std::string path;
        bool still = false;
        int rotation = 0;
        auto operator<=>(const ReaderKey&) const = default;
    };
    struct Reader {
        std::unique_ptr<CellPictureReader> reader; // null until its first decode
        bool used = false;
    };
    struct Planned {
        const CellSpec* cell = nullptr;
        double source = 0;
        Reader* reader = nullptr;
    };
    Reader& ReaderFor(const ReaderKey& key, double source);

    PictureSize box_;
    CellDecoding decoding_;
    std::map<ReaderKey, std::vector<std::unique_ptr<Reader>>> readers_;
    std::vector<Planned> planned_;
    // The frame's decodes by picture: a picture is the same for the same reader key and source
    // second; a still has one.
    std::map<std::pair<ReaderKey, double>, int> frameDecodes_;
    std::atomic<uint64_t> decoded_{0};
    std::atomic<uint64_t> opened_{0};
};

} // namespace QorVE::impl
