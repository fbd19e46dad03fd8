// The pictures of one engine layer at timeline times: which cell covers the time, which source
// picture that is, turned and fitted into the graph's frame box; and the picture of the cell's
// attached mask cell.
#pragma once

#include "engine/GraphSpec.h"
#include "engine/MediaSample.h"
#include "engine/PictureOps.h"
#include "engine/VideoDecoder.h"

#include <map>
#include <memory>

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

class LayerPictureSource {
public:
    LayerPictureSource(LayerSpec layer, PictureSize box, CellDecoding decoding = {});
    // What the layer shows at timeline second t; both null where no cell with a picture
    // covers it.
    LayerPictures At(double t);

private:
    ComPtr<PictureSample> PictureOf(const std::shared_ptr<const CellSpec>& cell, double t);

    LayerSpec layer_;
    PictureSize box_;
    CellDecoding decoding_;
    // Readers of the cells met so far; a cell left behind drops its reader.
    std::map<const CellSpec*, std::unique_ptr<CellPictureReader>> readers_;
};

} // namespace QorVE::impl
