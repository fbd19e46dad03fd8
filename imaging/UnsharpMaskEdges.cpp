// The edge-masking stage of CUnsharpMask: the Sobel map of a slightly blurred gray copy, its
// weights, and the blend of the unsharpened and the sharpened image by them.
#include "imaging/Crop.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/DedicatedConverters.h"
#include "imaging/DevelopParams.h"
#include "imaging/GaussianBlur.h"
#include "imaging/Geometry.h"
#include "imaging/ImageGeometry.h"
#include "imaging/PixelConversion.h"
#include "imaging/PixelFormat.h"
#include "imaging/UnsharpMask.h"
#include "imaging/UnsharpMaskRows.h"
#include "platform/win/Log.h"

#include <cmath>
#include <cstring>

using namespace unsharp;

namespace {

bool SameSize(SIZE a, SIZE b) {
    return a.cx == b.cx && a.cy == b.cy;
}

CDIBPtr CropTo(const CDIBPtr& image, const RECT& rect) {
    CCrop crop;
    CCropParams params;
    params.cropRect = rect;
    return crop.Run(image, params);
}

// The gray copy the edges are found in: 8-bit gray from 24 or 32 bits, 16-bit gray from 64.
CDIBPtr GrayCopy(const CDIBPtr& source) {
    // Gray sources are returned as they are, not copied, so the result must only be read. A depth
    // not listed gives an empty pointer, which BuildEdgeMask reports.
    switch (source->GetBitCount()) {
    case 8:
    case 16:
        return source;
    case 24:
    case 32:
        return ConvertDIB(source, PF_GRAY8);
    case 64:
        return ConvertRGBA64ToGray16(source);
    default:
        return CDIBPtr();
    }
}

} // namespace

// With cropMaskToRect set, the flag and the rectangle must match and the reference size is not
// compared. Without it, the reference sizes must match and the map must have been built without
// the flag. A map stored with a reference width or height of 0 is refused in both cases, because
// that test comes first.
bool CUnsharpMask::IsEdgeMaskCached(const CDIBPtr& source, const CUnsharpMaskParams& params) const {
    if (!edgeMask || !source || !m_edgeSource.IsSame(source) ||
        !SameSize(m_edgeSourceSize, source->GetSize()) ||
        !SameSize(edgeMask->GetSize(), source->GetSize()) || edgeKeySize.cx == 0 ||
        edgeKeySize.cy == 0)
        return false;
    if (params.cropMaskToRect != 0)
        return params.cropMaskToRect == edgeKeyCrop && EqualRect(&params.maskRect, &edgeKeyRect);
    return SameSize(params.maskReferenceSize, edgeKeySize) && edgeKeyCrop == 0;
}

bool CUnsharpMask::BuildEdgeMask8(const CDIBPtr& source, const CUnsharpMaskParams& params) {
    return BuildEdgeMask<BYTE>(source, params);
}

bool CUnsharpMask::BuildEdgeMask16(const CDIBPtr& source, const CUnsharpMaskParams& params) {
    return BuildEdgeMask<WORD>(source, params);
}

template <typename Sample>
bool CUnsharpMask::BuildEdgeMask(const CDIBPtr& source, const CUnsharpMaskParams& params) {
    constexpr int maxSample = sizeof(Sample) == 2 ? 65535 : 255;
    if (!source)
        return false;
    if (IsEdgeMaskCached(source, params))
        return true;
    // With m_edgeSource emptied before the work starts, a failure further down leaves nothing for
    // IsEdgeMaskCached to match, and the next call builds again.
    edgeMask.DropRef();
    m_edgeSource.DropRef();

    const CDIBPtr gray = GrayCopy(source);
    // The rows below are read as Sample, so the gray copy must have exactly that width per pixel.
    if (!gray || gray->GetBitCount() != int(8 * sizeof(Sample))) {
        LogWarning("imaging", "unsharp mask: no gray copy of a %d-bit edge source",
                   source->GetBitCount());
        return false;
    }
    const CDIB& g = gray.Deref();
    const std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
    if (factory)
        edgeMask = factory->GetDIB(g.GetWidth(), g.GetHeight(), g.GetBitCount(), g.GetPaletteSize(),
                                   g.GetPalette(), nullptr,
                                   g.GetPixelFormat() == PF_GRAY16 ? TRUE : FALSE, 0);
    if (!edgeMask) {
        LogWarning("imaging", "unsharp mask: no edge map of %d x %d", g.GetWidth(), g.GetHeight());
        return false;
    }
    // The Sobel loop skips the outermost rows and columns, so their zeros come from here. With a
    // positive mask amount, a zero in the map gets weight 0.
    std::memset(edgeMask->GetBits(), 0, edgeMask->GetImageSize());

    CGaussianBlur blur;
    CGaussianBlurParams blurParams;
    // Blurring before the differences are taken makes single-pixel grain count less as an edge.
    blurParams.radius = 1.0f;
    const CDIBPtr blurred = blur.Run(gray, blurParams);
    // The blur and the map are indexed with the same rows and columns, so their sizes must agree.
    if (!blurred || !blurred->HasSameSize(gray)) {
        LogWarning("imaging", "unsharp mask: the edge source's blur failed");
        return false;
    }

    const CDIB& b = blurred.Deref();
    const CDIB& map = edgeMask.Deref();
    const int w = b.GetWidth(), h = b.GetHeight();
    const StageProgress stage{params.progress, params.progressUser, progressPoints[4],
                              progressPoints[5]};
    // The rows above and below are read as well, so the first and last rows are left out. At
    // height 3 only row 1 is processed; at height 1 or 2 the max makes the range empty.
    const bool done =
        RunStageRows(1, std::max(h - 1, 1), h, stage, MakeNoState, [&](NoState, int i) {
            const Sample* a = RowOf<Sample>(b, i - 1);
            const Sample* m = RowOf<Sample>(b, i);
            const Sample* d = RowOf<Sample>(b, i + 1);
            Sample* out = RowOf<Sample>(map, i);
            for (int x = 1; x < w - 1; ++x) {
                // Neighbours are weighted 1, 2, 1: gy is the upper row minus the lower, gx the
                // left column minus the right. With 100 down the left column, 120 down the right
                // and an even middle column, gy is 0, gx is -40 - 40 = -80 and the map gets 80.
                const int gy = 2 * (a[x] - d[x]) + a[x - 1] + a[x + 1] - d[x - 1] - d[x + 1];
                const int gx =
                    2 * (m[x - 1] - m[x + 1]) + a[x - 1] + d[x - 1] - a[x + 1] - d[x + 1];
                // A 16-bit gradient can reach 4 * 65535 = 262140, whose square does not fit in an
                // int, so the squares are taken in float.
                const float fx = float(gx), fy = float(gy);
                const float magnitude = std::nearbyint(std::sqrt(fx * fx + fy * fy));
                // The cap has to come before the cast: a full 8-bit step from 0 to 255 gives 1020
                // and is stored as 255.
                out[x] = Sample(std::min(magnitude, float(maxSample)));
            }
        });
    if (!done) {
        edgeMask.DropRef();
        return false;
    }
    // The key is written last, so that only a finished map can be matched by it.
    edgeKeySize = params.maskReferenceSize;
    edgeKeyRect = params.maskRect;
    edgeKeyCrop = params.cropMaskToRect;
    m_edgeSource = source;
    m_edgeSourceSize = source->GetSize();
    return true;
}

bool CUnsharpMask::BlendWithEdgeMask8(const CDIBPtr& unsharpened, CDIBPtr& sharpened,
                                      const CDIBPtr& map, const CUnsharpMaskParams& params) {
    return BlendWithEdgeMask<BYTE>(unsharpened, sharpened, map, params);
}

bool CUnsharpMask::BlendWithEdgeMask16(const CDIBPtr& unsharpened, CDIBPtr& sharpened,
                                       const CDIBPtr& map, const CUnsharpMaskParams& params) {
    return BlendWithEdgeMask<WORD>(unsharpened, sharpened, map, params);
}

template <typename Sample>
bool CUnsharpMask::BlendWithEdgeMask(const CDIBPtr& unsharpened, CDIBPtr& sharpened,
                                     const CDIBPtr& map, const CUnsharpMaskParams& params) {
    constexpr int sampleBits = 8 * sizeof(Sample);
    constexpr int maxSample = sizeof(Sample) == 2 ? 65535 : 255;
    if (!unsharpened || !sharpened || !map)
        return false;
    const CDIB &N = unsharpened.Deref(), &O = sharpened.Deref(), &K = map.Deref();
    // One pair of coordinates indexes all three images, so their sizes must be equal, and a pixel
    // must hold a whole number of samples.
    if (N.GetBitCount() != O.GetBitCount() || !SameSize(N.GetSize(), O.GetSize()) ||
        !SameSize(K.GetSize(), O.GetSize()) || O.GetBitCount() % sampleBits != 0) {
        LogWarning("imaging", "unsharp mask: the edge blend's images do not match");
        return false;
    }
    // A map of the other sample width would be read with a step of zero or half a sample.
    if (K.GetBitCount() != sampleBits) {
        LogWarning("imaging", "unsharp mask: a %d-bit edge map for %d-bit samples", K.GetBitCount(),
                   sampleBits);
        return false;
    }
    // Pixels of 32 bits in BYTE samples or 64 bits in WORD samples have a step of 4 but 3
    // channels, which leaves out alpha.
    const int step = O.GetBitCount() / sampleBits;
    const int channels = step == 1 ? 1 : 3;
    const double t = params.maskAmount * 0.01;
    // Holds one weight per possible map value, so the exponential is not computed per pixel. With
    // maskAmount 50, t is 0.5: map values up to 18 of 255 give weight 0, 64 gives about 0.39, and
    // values from 206 give 1. A larger amount demands stronger edges. An amount of 0 or less gives
    // weight 1 throughout and avoids dividing by zero.
    std::vector<double> weight(std::size_t(maxSample) + 1);
    for (int k = 0; k <= maxSample; ++k)
        weight[std::size_t(k)] =
            t <= 0.0 ? 1.0
                     : std::clamp(1.3 - 1.5 * std::exp(-(k / double(maxSample)) / t), 0.0, 1.0);

    const bool show = params.showMask != 0;
    const int w = O.GetWidth(), h = O.GetHeight();
    const StageProgress stage{params.progress, params.progressUser, progressPoints[5],
                              progressPoints[6]};
    const bool done = RunStageRows(0, h, h, stage, MakeNoState, [&](NoState, int y) {
        const Sample* n = RowOf<Sample>(N, y);
        Sample* o = RowOf<Sample>(O, y);
        const Sample* k = RowOf<Sample>(K, y);
        if (!show) {
            BlendRow(n, o, k, weight.data(), w, step, channels);
            return;
        }
        for (int x = 0; x < w; ++x, o += step) {
            // Shows the weight as a gray level: a weight of 0.392 in an 8-bit image is written as
            // 100 to each colour channel.
            const Sample value =
                Sample(std::clamp<long>(std::lround(weight[k[x]] * maxSample), 0, maxSample));
            for (int c = 0; c < channels; ++c)
                o[c] = value;
        }
    });
    if (!done) {
        // The parameter is a reference to the caller's pointer, so a cancel here also empties the
        // output that Apply would return.
        sharpened.DropRef();
        return false;
    }
    return true;
}

void CUnsharpMask::RunEdgeMasking(const CDIBPtr& input, CDIBPtr& output,
                                  const CUnsharpMaskParams& params) {
    // A separate edge source counts only while the mask is not being shown; the display is built
    // from the input itself.
    const CDIBPtr& source = params.edgeSource && params.showMask == 0 ? params.edgeSource : input;
    if (source) {
        const int bits = source->GetBitCount();
        if (bits == 64 || bits == 16)
            BuildEdgeMask16(source, params);
        else
            BuildEdgeMask8(source, params);
    }
    // Without a map the stage ends here and the output stays as sharpened.
    if (!edgeMask)
        return;

    // Resizing and cropping replace this local pointer only. edgeMask must keep the source's size,
    // or IsEdgeMaskCached would refuse it on the next run.
    CDIBPtr map = edgeMask;
    const SIZE reference = params.maskReferenceSize;
    // A reference width or height of 0 means that no resize is done; otherwise the map is brought
    // to the target size if the two differ.
    if (reference.cx != 0 && reference.cy != 0 && !SameSize(reference, params.maskTargetSize)) {
        map = ResizeDIB(map, params.maskTargetSize, 2, nullptr, nullptr, 5, 1);
        if (!map) {
            LogWarning("imaging", "unsharp mask: the edge map's resize to %d x %d failed",
                       int(params.maskTargetSize.cx), int(params.maskTargetSize.cy));
            return;
        }
    }
    if ((params.cropMaskToRect != 0 && map->GetWidth() != input->GetWidth()) ||
        map->GetHeight() != input->GetHeight())
        map = CropTo(map, params.maskRect);

    const auto blend = [&](const CDIBPtr& unsharpened, const CDIBPtr& weights) {
        const int bits = output->GetBitCount();
        if (bits == 64 || bits == 16)
            BlendWithEdgeMask16(unsharpened, output, weights, params);
        else
            BlendWithEdgeMask8(unsharpened, output, weights, params);
    };
    const CDevelopParams* develop = params.developSettings;
    // Without a develop region Apply makes the output as large as the input, so the input needs no
    // crop.
    if (!develop || IsRectEmpty(&develop->renderRegion)) {
        blend(input, map);
        return;
    }
    RECT region{};
    RectRelativeTo(params.maskRect, develop->renderRegion, &region);
    // The output may have the region's size or the input's, so input and map are cropped only
    // where they differ from it. If either crop yields nothing, the blend is skipped and the
    // output stays sharpened throughout.
    const CDIBPtr unsharpened = input->HasSameSize(output) ? input : CropTo(input, region);
    const CDIBPtr weights = map && map->HasSameSize(output) ? map : CropTo(map, region);
    if (unsharpened && weights)
        blend(unsharpened, weights);
}
