// The peers every CPU filter benchmark is measured against, set up so that the ratio measures
// the code and nothing else:
//  - libvips in this process: it reads our image's own pixels (wrapped in place, no copy, no
//    file), its operation cache is off, it runs on as many threads as our pool, and each result
//    is forced, every pixel written into a new block from our pixel allocator, so that vips'
//    laziness hides no work and neither side gains by how its memory is mapped;
//  - GraphicsMagick in this process, over a copy of our pixels made outside the timing, with
//    the same thread limit;
//  - ffmpeg as a whole process, through PeerRun.h.
// Each figure is the median of alternated runs (ours, the peer's, ours, ...), so that a change
// in the machine's load touches both sides alike.
#pragma once

#include "PeerRun.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/PixelMemory.h"
#include "platform/win/ParallelRows.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <time.h>
#include <utility>
#include <vector>

#if RF_BENCH_HAVE_VIPS
#include <vips/vips.h>
#endif
#if RF_BENCH_HAVE_GRAPHICSMAGICK
#include <magick/api.h>
#endif

namespace rfbench {

struct ImagingFactory {
    ImagingFactory() { CreateDIBFactory(); }
    ~ImagingFactory() { DestroyDIBFactory(); }
};

// Every byte noise (alpha included), from a fixed seed.
inline CDIBPtr NoiseImage(int width, int height, int bits, std::uint32_t seed) {
    CDIBPtr dib = GetDIBFactory()->GetDIB(width, height, bits, 0, nullptr, nullptr, FALSE, 0);
    if (!dib)
        return dib;
    BYTE* p = dib->GetBits();
    for (UINT i = 0; i < dib->GetImageSize(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        p[i] = static_cast<BYTE>(seed >> 24);
    }
    return dib;
}

// `frames` raw 1920 x 1080 frames of seeded noise, written once for the whole-process
// comparisons: as B,G,R rows for us and as G, B, R planes for ffmpeg; false when a file could not
// be written.
// A 32-bit image's pixels as BGRA bytes, top row first (as ffmpeg takes a frame).
inline std::vector<unsigned char> TopDownBgra(const CDIBPtr& dib) {
    const int w = dib->GetWidth(), h = dib->GetHeight();
    std::vector<unsigned char> bytes(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        std::memcpy(bytes.data() + std::size_t(y) * w * 4, dib->GetRow(h - 1 - y),
                    std::size_t(w) * 4);
    return bytes;
}

inline bool WriteRawFrames(const std::string& bgr, const std::string& planar, int frames,
                           std::uint32_t seed) {
    const int w = 1920, h = 1080;
    std::vector<BYTE> pixels(std::size_t(w) * h * 3), planes(pixels.size());
    for (BYTE& b : pixels) {
        seed = seed * 1664525u + 1013904223u;
        b = BYTE(seed >> 24);
    }
    const std::size_t n = std::size_t(w) * h;
    for (std::size_t i = 0; i < n; ++i) {
        planes[i] = pixels[3 * i + 1];         // G
        planes[n + i] = pixels[3 * i];         // B
        planes[2 * n + i] = pixels[3 * i + 2]; // R
    }
    std::FILE* a = std::fopen(bgr.c_str(), "wb");
    std::FILE* b = std::fopen(planar.c_str(), "wb");
    bool ok = a && b;
    for (int f = 0; ok && f < frames; ++f)
        ok = std::fwrite(pixels.data(), 1, pixels.size(), a) == pixels.size() &&
             std::fwrite(planes.data(), 1, planes.size(), b) == planes.size();
    if (a)
        std::fclose(a);
    if (b)
        std::fclose(b);
    return ok;
}

inline double Seconds(const std::function<bool()>& run) {
    const auto start = std::chrono::steady_clock::now();
    if (!run())
        return 0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A side's wall time and the CPU time of the whole process (every thread) while it ran.
struct SideTimes {
    double wall = 0;
    double cpu = 0;
};

// User and system time of every thread of the process so far.
inline double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Median wall and CPU seconds of each side, alternated after one untimed run of each (the
// pools' threads start and the code is paged in); zeros for a side that failed once.
inline std::vector<SideTimes>
AlternatedInProcessTimes(const std::vector<std::function<bool()>>& sides, int rounds) {
    for (const auto& side : sides)
        side();
    std::vector<std::vector<double>> walls(sides.size()), cpus(sides.size());
    std::vector<bool> failed(sides.size(), false);
    for (int r = 0; r < rounds; ++r)
        for (std::size_t s = 0; s < sides.size(); ++s) {
            const double cpu = ProcessCpuSeconds();
            const double t = Seconds(sides[s]);
            cpus[s].push_back(ProcessCpuSeconds() - cpu);
            failed[s] = failed[s] || t <= 0;
            walls[s].push_back(t);
        }
    std::vector<SideTimes> medians;
    for (std::size_t s = 0; s < sides.size(); ++s)
        medians.push_back(failed[s] ? SideTimes{} : SideTimes{Median(walls[s]), Median(cpus[s])});
    return medians;
}

// Median seconds of each side, as AlternatedInProcessTimes; 0 for a side that failed once.
inline std::vector<double> AlternatedInProcess(const std::vector<std::function<bool()>>& sides,
                                               int rounds) {
    std::vector<double> medians;
    for (const SideTimes& t : AlternatedInProcessTimes(sides, rounds))
        medians.push_back(t.wall);
    return medians;
}

// The thread counts every comparison is made at: 1, 2 and every usable core.
inline std::vector<int> ThreadCounts() {
    std::vector<int> counts = {1, 2, rfpar::UsableCores()};
    if (counts.back() <= 2)
        counts.pop_back();
    return counts;
}

// The head of a comparison table: what is measured, the machine's load and the columns.
inline void PrintRatioHeader(const char* subject, int rounds) {
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("%s, median of %d alternated runs, load %.1f %.1f %.1f; ratio = ours / the other "
                "side (below 1: ours is faster)\n",
                subject, rounds, load[0], load[1], load[2]);
    std::printf("%-40s %7s %9s %9s %7s\n", "operation", "threads", "ours ms", "other ms", "ratio");
}

// One line of a comparison table: our and the other side's milliseconds and their ratio.
inline void PrintRatio(const char* name, int threads, double ours, double theirs,
                       const char* peer) {
    if (ours <= 0 || theirs <= 0) {
        std::printf("%-40s %7d %9s %9s %7s\n", name, threads, ours > 0 ? "" : "failed",
                    theirs > 0 ? "" : "failed", peer);
        return;
    }
    std::printf("%-40s %7d %9.1f %9.1f %7.2f  (%s)\n", name, threads, ours * 1e3, theirs * 1e3,
                ours / theirs, peer);
    std::fflush(stdout);
}

#if RF_BENCH_HAVE_VIPS

// Starts vips with its operation cache off; false (with the reason printed) when it cannot.
inline bool StartVips(const char* argv0) {
    if (VIPS_INIT(argv0) != 0) {
        std::fprintf(stderr, "vips does not start: %s\n", vips_error_buffer());
        return false;
    }
    vips_cache_set_max(0);
    vips_cache_set_max_mem(0);
    vips_cache_set_max_files(0);
    return true;
}

// Our image's pixels as a vips image of `bands` 8-bit bands, or null when its rows are padded
// (vips would then read other bytes than ours).
inline VipsImage* WrapForVips(const CDIBPtr& dib, int bands) {
    const std::size_t bytes = std::size_t(dib->GetWidth()) * dib->GetHeight() * bands;
    if (dib->GetImageSize() != bytes)
        return nullptr;
    return vips_image_new_from_memory(dib->GetBits(), bytes, dib->GetWidth(), dib->GetHeight(),
                                      bands, VIPS_FORMAT_UCHAR);
}

// Unreferences the images of one vips run (a deque, so that earlier slots stay put).
struct VipsImages {
    std::deque<VipsImage*> held;
    ~VipsImages() {
        for (VipsImage* image : held)
            if (image)
                g_object_unref(image);
    }
    VipsImage** Next() {
        held.push_back(nullptr);
        return &held.back();
    }
};

// Computes every pixel of the vips pipeline ending in `image` into a new block from our pixel
// allocator; false when vips failed.
inline bool ForceVips(VipsImage* image) {
    const std::size_t bytes = VIPS_IMAGE_SIZEOF_IMAGE(image);
    BYTE* const pixels = AllocatePixelMemory(bytes);
    if (!pixels)
        return false;
    VipsImage* target = vips_image_new_from_memory(pixels, bytes, image->Xsize, image->Ysize,
                                                   image->Bands, image->BandFmt);
    const bool written = target && vips_image_write(image, target) == 0;
    if (target)
        g_object_unref(target);
    FreePixelMemory(pixels);
    return written;
}

// A vips side: build(source, images) makes the pipeline's last image, which is forced.
template <class Build>
std::function<bool()> VipsSide(VipsImage* source, Build build) {
    return [source, build] {
        VipsImages images;
        VipsImage* last = build(source, images);
        return last && ForceVips(last);
    };
}

// Our pool and vips on the same number of threads.
inline void SetVipsAndOurThreads(int threads) {
    rfpar::SetThreadLimit(threads);
    vips_concurrency_set(threads);
}

// One vips operation op(&out) whose result is forced into new memory.
template <class Op>
bool RunVipsForced(Op op) {
    VipsImages images;
    VipsImage** out = images.Next();
    return op(out) == 0 && ForceVips(*out);
}

// Ours and vips alternated in this process on `threads` threads, printed as one ratio row;
// 1 when a side failed.
inline int CompareWithVips(const char* name, int threads, const std::function<bool()>& ours,
                           const std::function<bool()>& theirs, const char* peer, int rounds) {
    SetVipsAndOurThreads(threads);
    const std::vector<double> m = AlternatedInProcess({ours, theirs}, rounds);
    PrintRatio(name, threads, m[0], m[1], peer);
    return m[0] <= 0 || m[1] <= 0;
}

#endif

#if RF_BENCH_HAVE_GRAPHICSMAGICK

// GraphicsMagick started once for the process, on at most `threads` threads.
inline void StartGraphicsMagick(const char* argv0, int threads) {
    InitializeMagick(argv0);
    SetMagickResourceLimit(ThreadsResource, threads);
}

// Holds a GraphicsMagick image and destroys it.
struct MagickImage {
    Image* image = nullptr;
    explicit MagickImage(Image* adopted) : image(adopted) {}
    ~MagickImage() {
        if (image)
            DestroyImage(image);
    }
    MagickImage(const MagickImage&) = delete;
    MagickImage& operator=(const MagickImage&) = delete;
};

// A GraphicsMagick copy of a 24-bit image (rows top first, as it stores them); null on failure.
inline Image* MagickCopyOf(const CDIBPtr& bgr) {
    const int w = bgr->GetWidth(), h = bgr->GetHeight();
    std::vector<BYTE> packed(std::size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        std::memcpy(&packed[std::size_t(y) * w * 3], bgr->GetRow(h - 1 - y), std::size_t(w) * 3);
    ExceptionInfo exception;
    GetExceptionInfo(&exception);
    Image* image = ConstituteImage(w, h, "BGR", CharPixel, packed.data(), &exception);
    DestroyExceptionInfo(&exception);
    return image;
}

#endif

} // namespace rfbench
