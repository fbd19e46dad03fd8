// bench_denoise [rounds [name part]]: the image pyramid and both noise removals on 6000 x 4000
// pictures (24-bit colour, and 8- and 16-bit gray planes) beside the nearest peers, in this process
// on the same number of threads (1, 2 and every core). None of the peers computes the same filter;
// each line names what ran on the other side:
//  - pyramid build and collapse (five levels) beside four vips_reduce halvings and four
//    vips_resize doublings with the cubic kernel (4 taps; ours has 5), the same count of
//    reductions and expansions;
//  - pyramid noise removal beside vips_median 5 x 5 (the window of its hybrid median) and, on a
//    1500 x 1000 piece (both sides), GraphicsMagick's ReduceNoiseImage of radius 2;
//  - hybrid noise removal (window 10, radius 5 first) beside vips_median and vips_rank 11 x 11 and,
//    on the piece, ReduceNoiseImage of radius 5;
// and, as whole processes over ten raw 1920 x 1080 frames, both noise removals beside ffmpeg's
// spatial hqdn3d (ffmpeg converts B,G,R to its planar YUV, as ours converts to Y, Cb, Cr).
// Ratios are ours / the peer's (below 1: ours is faster). Each in-process row also gives both
// sides' CPU time (every thread of the process) and their speed-up over the same row on one
// thread; the whole process is held to as many cores as the row has threads (the first of the
// cores it started on). With a name part, only the in-process comparisons whose name or peer
// holds it run, and no frames.
#include "DenoiseSettings.h"
#include "FilterPeers.h"
#include "bench/Stated.h"
#include "imaging/ImagePyramid.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <map>
#include <sched.h>
#include <string>
#include <unistd.h>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kPieceWidth = 1500;
constexpr int kPieceHeight = 1000;

CDIBPtr GrayNoise(int bits, std::uint32_t seed) {
    CDIBPtr p = bits == 8
                    ? GetDIBFactory()->GetGrayDIB(kWidth, kHeight, nullptr)
                    : GetDIBFactory()->GetDIB(kWidth, kHeight, 16, 0, nullptr, nullptr, TRUE, 0);
    if (!p)
        return p;
    for (int y = 0; y < kHeight; ++y) {
        BYTE* row = p->GetRow(y);
        for (int i = 0; i < kWidth * bits / 8; ++i) {
            seed = seed * 1664525u + 1013904223u;
            row[i] = BYTE(seed >> 24);
        }
    }
    return p;
}

VipsImage* WrapPlane(const CDIBPtr& p) {
    const VipsBandFormat format = p->GetBitCount() == 16 ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR;
    return vips_image_new_from_memory(p->GetBits(), p->GetImageSize(), kWidth, kHeight, 1, format);
}

template <class Op>
std::function<bool()> VipsSide(Op op) {
    return [op] {
        rfbench::VipsImages images;
        VipsImage* last = op(images);
        return last && rfbench::ForceVips(last);
    };
}

// Four halvings and four doublings of the plane.
std::function<bool()> VipsReduceAndExpand(VipsImage* source) {
    return VipsSide([source](rfbench::VipsImages& images) -> VipsImage* {
        VipsImage* at = source;
        for (int k = 0; k < 4; ++k) {
            VipsImage** next = images.Next();
            if (vips_reduce(at, next, 2.0, 2.0, "kernel", VIPS_KERNEL_CUBIC, nullptr) != 0)
                return nullptr;
            at = *next;
        }
        for (int k = 0; k < 4; ++k) {
            VipsImage** next = images.Next();
            if (vips_resize(at, next, 2.0, "kernel", VIPS_KERNEL_CUBIC, nullptr) != 0)
                return nullptr;
            at = *next;
        }
        return at;
    });
}

std::function<bool()> VipsMedian(VipsImage* source, int size) {
    return VipsSide([source, size](rfbench::VipsImages& images) -> VipsImage* {
        VipsImage** out = images.Next();
        return vips_median(source, out, size, nullptr) == 0 ? *out : nullptr;
    });
}

std::function<bool()> VipsRank(VipsImage* source, int size) {
    return VipsSide([source, size](rfbench::VipsImages& images) -> VipsImage* {
        VipsImage** out = images.Next();
        return vips_rank(source, out, size, size, size * size / 2, nullptr) == 0 ? *out : nullptr;
    });
}

// A fresh filter run on the image with the benchmark's settings, through the framework's Run or
// (for gray planes, which Run would turn into colour) straight through Apply.
template <class Filter, class Params>
std::function<bool()> Denoise(const CDIBPtr& in, Params (*settings)(), bool throughRun) {
    return [=] {
        Params p = settings();
        Filter filter;
        return bool(throughRun ? filter.Run(in, p) : filter.Apply(in, p));
    };
}

// Ten raw B,G,R frames of 1920 x 1080 noise in a file.
bool WriteFrames(const std::string& path, int frames) {
    std::vector<BYTE> pixels(std::size_t(1920) * 1080 * 3);
    std::uint32_t seed = 9;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f != nullptr;
    for (int i = 0; ok && i < frames; ++i) {
        for (BYTE& b : pixels) {
            seed = seed * 1664525u + 1013904223u;
            b = BYTE(seed >> 24);
        }
        ok = std::fwrite(pixels.data(), 1, pixels.size(), f) == pixels.size();
    }
    if (f)
        ok = std::fclose(f) == 0 && ok;
    return ok;
}

// Every thread of this process, and those it starts later, onto the first `cores` of `start`;
// the cores taken, as a list.
std::string PinProcess(const cpu_set_t& start, int cores) {
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    std::string list;
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu)
        if (CPU_ISSET(cpu, &start)) {
            CPU_SET(cpu, &chosen);
            list += (taken++ ? "," : "") + std::to_string(cpu);
        }
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* task = readdir(tasks))
            if (task->d_name[0] != '.')
                sched_setaffinity(pid_t(std::atoi(task->d_name)), sizeof(chosen), &chosen);
        closedir(tasks);
    }
    return list;
}

// The rows of the in-process comparisons: both sides' wall and CPU milliseconds and their
// speed-up over the row's one-thread wall time.
class ScalingTable {
public:
    static void PrintHeader(const char* subject, int rounds) {
        double load[3] = {0, 0, 0};
        getloadavg(load, 3);
        std::printf("%s, median of %d alternated runs, load %.1f %.1f %.1f; ratio = ours / the "
                    "other side's wall time (below 1: ours is faster); x1 = speed-up over the "
                    "row on one thread; cpu = CPU time of every thread\n",
                    subject, rounds, load[0], load[1], load[2]);
        std::printf("%-38s %3s %8s %8s %5s %8s %8s %5s %6s\n", "operation", "thr", "ours ms",
                    "cpu ms", "x1", "other ms", "cpu ms", "x1", "ratio");
    }

    void Print(const char* name, const char* peer, int threads, const rfbench::SideTimes& ours,
               const rfbench::SideTimes& theirs) {
        const std::string key = std::string(name) + "|" + peer;
        if (threads == 1)
            m_oneThread[key] = {ours.wall, theirs.wall};
        if (ours.wall <= 0 || theirs.wall <= 0) {
            std::printf("%-38s %3d %8s %8s %5s %8s  (%s)\n", name, threads,
                        ours.wall > 0 ? "" : "failed", "", "", theirs.wall > 0 ? "" : "failed",
                        peer);
            return;
        }
        const auto found = m_oneThread.find(key);
        const auto speedUp = [](double one, double now) { return one > 0 ? one / now : 0; };
        const double oursUp =
            found == m_oneThread.end() ? 0 : speedUp(found->second.first, ours.wall);
        const double theirsUp =
            found == m_oneThread.end() ? 0 : speedUp(found->second.second, theirs.wall);
        std::printf("%-38s %3d %8.1f %8.1f %5.2f %8.1f %8.1f %5.2f %6.2f  (%s)\n", name, threads,
                    ours.wall * 1e3, ours.cpu * 1e3, oursUp, theirs.wall * 1e3, theirs.cpu * 1e3,
                    theirsUp, ours.wall / theirs.wall, peer);
        std::fflush(stdout);
    }

private:
    std::map<std::string, std::pair<double, double>> m_oneThread;
};

} // namespace

int main(int argc, char** argv) {
    // GraphicsMagick's OpenMP threads spin after each of its loops on the cores ours then run
    // on; asked to wait asleep instead, which the library reads as it loads: the program starts
    // again with the setting made.
    if (!std::getenv("OMP_WAIT_POLICY")) {
        setenv("OMP_WAIT_POLICY", "PASSIVE", 1);
        execv("/proc/self/exe", argv);
    }
    rfbench::PrintStated(
        "denoise",
        "libvips (reduce/resize, median, rank) and GraphicsMagick ReduceNoiseImage in this "
        "process; ffmpeg's hqdn3d as a whole process on the same raw frames",
        "6000x4000 24-bit and 8/16-bit gray; 1, 2 and every core on both sides; nearest peers, not "
        "the same filters (each line names its peer); medians of alternated rounds");
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const char* only = argc > 2 ? argv[2] : "";
    if (!rfbench::StartVips(argv[0]))
        return 1;
    rfbench::StartGraphicsMagick(argv[0], rfpar::UsableCores());
    rfbench::ImagingFactory factory;
    const CDIBPtr colour = rfbench::NoiseImage(kWidth, kHeight, 24, 4);
    const CDIBPtr gray8 = GrayNoise(8, 5), gray16 = GrayNoise(16, 6);
    VipsImage* vColour = colour ? rfbench::WrapForVips(colour, 3) : nullptr;
    VipsImage* v8 = gray8 ? WrapPlane(gray8) : nullptr;
    VipsImage* v16 = gray16 ? WrapPlane(gray16) : nullptr;
    if (!vColour || !v8 || !v16) {
        std::fprintf(stderr, "the sources could not be made or their rows are padded\n");
        return 1;
    }
    // GraphicsMagick's noise reduction takes minutes a run over the whole picture (about a minute
    // at radius 2 on one thread, several at radius 5): both sides of its rows work on a
    // 1500 x 1000 piece of it.
    const CDIBPtr piece = rfbench::NoiseImage(kPieceWidth, kPieceHeight, 24, 4);
    rfbench::MagickImage magickColour(rfbench::MagickCopyOf(piece));
    const auto reduceNoise = [&](double radius) {
        return [&, radius] {
            ExceptionInfo exception;
            GetExceptionInfo(&exception);
            rfbench::MagickImage out(ReduceNoiseImage(magickColour.image, radius, &exception));
            DestroyExceptionInfo(&exception);
            return out.image != nullptr;
        };
    };
    // The pyramid works in place over the plane; a round trip leaves it as it was.
    const auto pyramidRoundTrip = [](const CDIBPtr& work) {
        return [work] {
            CImagePyramid pyramid;
            return pyramid.Build(work->GetBitmapInfo()->bmiHeader, work->GetBits(), 5, nullptr,
                                 nullptr, 0, 1) &&
                   bool(pyramid.Collapse(nullptr, nullptr, 0, 1));
        };
    };
    const auto pyramid24 =
        Denoise<CPyramidNoiseRemoval>(colour, rfbench::BenchPyramidSettings, true);
    const auto pyramid16 =
        Denoise<CPyramidNoiseRemoval>(gray16, rfbench::BenchPyramidSettings, false);
    const auto hybrid24 = Denoise<CHybridNoiseRemoval>(colour, rfbench::BenchHybridSettings, true);
    const auto pyramidPiece =
        Denoise<CPyramidNoiseRemoval>(piece, rfbench::BenchPyramidSettings, true);
    const auto hybridPiece =
        Denoise<CHybridNoiseRemoval>(piece, rfbench::BenchHybridSettings, true);
    const auto hybrid16 = Denoise<CHybridNoiseRemoval>(gray16, rfbench::BenchHybridSettings, false);

    cpu_set_t startCores;
    CPU_ZERO(&startCores);
    sched_getaffinity(0, sizeof(startCores), &startCores);
    ScalingTable::PrintHeader("6000 x 4000", rounds);
    ScalingTable table;
    int failures = 0;
    for (const int threads : rfbench::ThreadCounts()) {
        rfbench::SetVipsAndOurThreads(threads);
        std::printf("-- %d thread%s on cores %s\n", threads, threads == 1 ? "" : "s",
                    PinProcess(startCores, threads).c_str());
        const auto compare = [&](const char* name, const std::function<bool()>& ours,
                                 const std::function<bool()>& theirs, const char* peer) {
            if (!std::strstr(name, only) && !std::strstr(peer, only))
                return;
            const std::vector<rfbench::SideTimes> m =
                rfbench::AlternatedInProcessTimes({ours, theirs}, rounds);
            table.Print(name, peer, threads, m[0], m[1]);
            failures += m[0].wall <= 0 || m[1].wall <= 0;
        };
        compare("pyramid build+collapse, 8-bit plane", pyramidRoundTrip(gray8),
                VipsReduceAndExpand(v8), "4 vips_reduce + 4 vips_resize, cubic");
        compare("pyramid build+collapse, 16-bit plane", pyramidRoundTrip(gray16),
                VipsReduceAndExpand(v16), "4 vips_reduce + 4 vips_resize, cubic");
        compare("pyramid noise removal, 24-bit", pyramid24, VipsMedian(vColour, 5),
                "vips_median 5, not the same filter");
        compare("pyramid noise removal, 1500x1000", pyramidPiece, reduceNoise(2),
                "GM ReduceNoiseImage 2, not the same filter");
        compare("pyramid noise removal, 16-bit plane", pyramid16, VipsMedian(v16, 5),
                "vips_median 5, not the same filter");
        compare("hybrid noise removal, 24-bit", hybrid24, VipsMedian(vColour, 11),
                "vips_median 11, not the same filter");
        compare("hybrid noise removal, 24-bit", hybrid24, VipsRank(vColour, 11),
                "vips_rank 11, not the same filter");
        compare("hybrid noise removal, 1500x1000", hybridPiece, reduceNoise(5),
                "GM ReduceNoiseImage 5, not the same filter");
        compare("hybrid noise removal, 16-bit plane", hybrid16, VipsMedian(v16, 11),
                "vips_median 11, not the same filter");
    }
    PinProcess(startCores, CPU_COUNT(&startCores));
    g_object_unref(vColour);
    g_object_unref(v8);
    g_object_unref(v16);

    const std::string frames = "/tmp/rf_bench_denoise_" + std::to_string(getpid()) + ".bgr";
    constexpr int kFrames = 10;
    if (*only) {
    } else if (!WriteFrames(frames, kFrames)) {
        std::fprintf(stderr, "the raw frames could not be written\n");
        ++failures;
    } else {
        std::printf("\nten 1920 x 1080 frames, whole processes\n");
        const std::string ours = rfbench::ProgramFolder() + "/denoise_frames";
        for (const int threads : rfbench::ThreadCounts())
            for (const int kind : {CPyramidNoiseRemoval::kKind, CHybridNoiseRemoval::kKind}) {
                const std::vector<std::string> our = {ours, frames, std::to_string(kFrames),
                                                      std::to_string(kind),
                                                      std::to_string(threads)};
                const std::vector<std::string> peer = {"ffmpeg",
                                                       "-nostdin",
                                                       "-v",
                                                       "error",
                                                       "-threads",
                                                       std::to_string(threads),
                                                       "-filter_threads",
                                                       std::to_string(threads),
                                                       "-f",
                                                       "rawvideo",
                                                       "-pix_fmt",
                                                       "bgr24",
                                                       "-s",
                                                       "1920x1080",
                                                       "-i",
                                                       frames,
                                                       "-vf",
                                                       "hqdn3d=4:3:0:0",
                                                       "-f",
                                                       "null",
                                                       "-"};
                const std::vector<double> m = rfbench::AlternatedMedians({our, peer}, rounds);
                rfbench::PrintRatio(
                    kind == CPyramidNoiseRemoval::kKind ? "pyramid noise removal, 10 frames"
                                                        : "hybrid noise removal, 10 frames",
                    threads, m[0], m[1], "ffmpeg hqdn3d spatial, not the same filter");
                failures += m[0] <= 0 || m[1] <= 0;
            }
    }
    std::remove(frames.c_str());
    rfpar::SetThreadLimit(0);
    vips_shutdown();
    return failures ? 1 : 0;
}
