// A 24-megapixel DNG of a scene we know (tests/support/RawScene.h), developed to a 16-bit TIFF
// by whole processes: ours (raw_develop_still: the still-image source, its RAW module and the
// develop) beside LibRaw's dcraw_emu, darktable-cli and rawtherapee-cli, each side with a
// private configuration folder. Runs alternate between the sides, every process is pinned to
// the same cores, and each side's time is the median of its runs. Prints each side's time, its
// ratio to ours, and the PSNR of its picture against the scene's sRGB picture. Sharpening is
// compared like with like: ours and rawtherapee-cli each with and without their default
// sharpening, in the same run, every row naming its settings.
// Usage: bench_raw_develop [threads] [rounds]
#include "PeerRun.h"
#include "bench/Stated.h"
#include "tests/support/RawScene.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tiffio.h>
#include <vector>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// PSNR of an RGB TIFF of 8 or 16 bits against the scene; 0 when it cannot be read.
double TiffPsnr(const std::string& path) {
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff)
        return 0;
    std::uint32_t w = 0, h = 0;
    std::uint16_t bits = 0, samples = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    if ((bits != 8 && bits != 16) || samples < 3) {
        TIFFClose(tiff);
        return 0;
    }
    const double top = bits == 16 ? 65535.0 : 255.0;
    std::vector<std::vector<double>> rows(h, std::vector<double>(std::size_t(w) * 3));
    std::vector<unsigned char> line(std::size_t(TIFFScanlineSize(tiff)));
    for (std::uint32_t y = 0; y < h; ++y) {
        if (TIFFReadScanline(tiff, line.data(), y, 0) != 1) {
            TIFFClose(tiff);
            return 0;
        }
        for (std::uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                const std::size_t i = std::size_t(x) * samples + std::size_t(c);
                const double v =
                    bits == 16 ? reinterpret_cast<const std::uint16_t*>(line.data())[i] : line[i];
                rows[y][std::size_t(x) * 3 + std::size_t(c)] = v / top;
            }
    }
    TIFFClose(tiff);
    // A peer that crops its border keeps the picture centred.
    const int dx = (kWidth - int(w)) / 2, dy = (kHeight - int(h)) / 2;
    return rawscene::Psnr(
        int(w), int(h), 8,
        [&](int x, int y) {
            const std::vector<double>& r = rows[std::size_t(y)];
            const std::size_t i = std::size_t(x) * 3;
            return rawscene::Rgb{r[i], r[i + 1], r[i + 2]};
        },
        [&](int x, int y, rawscene::Rgb& want) {
            want = rawscene::ExpectedAt(x + dx, y + dy, kWidth, kHeight);
            return true;
        });
}

bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    for (std::size_t at = 0; at <= dirs.size();) {
        const std::size_t end = std::min(dirs.find(':', at), dirs.size());
        if (std::filesystem::exists(dirs.substr(at, end - at) + "/" + program))
            return true;
        at = end + 1;
    }
    return false;
}

// Which rows our develop's vector steps take, as our process reports it.
std::string OursRows(const std::string& ours) {
    FILE* pipe = popen((ours + " --rows").c_str(), "r");
    if (!pipe)
        return "unknown";
    char line[64] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    pclose(pipe);
    std::string rows = read ? line : "unknown";
    while (!rows.empty() && (rows.back() == '\n' || rows.back() == '\r'))
        rows.pop_back();
    return rows;
}

struct Side {
    std::string name;
    std::string settings;
    std::vector<std::string> command;
    std::string output;
};

} // namespace

int main(int argc, char** argv) {
    rfbench::PrintStated(
        "raw develop",
        "LibRaw's dcraw_emu, darktable-cli and rawtherapee-cli as whole processes, each with a "
        "private configuration folder",
        "24-megapixel DNG of a known scene to a 16-bit TIFF; every process pinned to the same "
        "cores (argument), alternated, medians; PSNR against the scene");
    const int threads = argc > 1 ? std::atoi(argv[1]) : 4;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const int cores = rfbench::PinToFirstCores(threads);
    const std::filesystem::path work =
        std::filesystem::temp_directory_path() / ("rf_raw_develop_" + std::to_string(getpid()));
    std::filesystem::create_directories(work);
    const std::string dng = (work / "scene.dng").string();
    const std::string ours = rfbench::ProgramFolder() + "/raw_develop_still";
    if (rfbench::TimeProcess(
            {ours, "--write-dng", dng, std::to_string(kWidth), std::to_string(kHeight)}) <= 0) {
        std::fprintf(stderr, "bench_raw_develop: could not write %s\n", dng.c_str());
        return 1;
    }
    // Each side's own settings folders, so that nothing of a user's configuration counts.
    for (const char* folder : {"config", "cache", "darktable"})
        std::filesystem::create_directories(work / folder);
    setenv("XDG_CONFIG_HOME", (work / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (work / "cache").c_str(), 1);
    setenv("QOR_REGISTRY_PATH", (work / "registry.sqlite3").c_str(), 1);

    // Ours without its default sharpening: the user's stored "Generic" develop defaults turn it
    // off, in a registry of its own.
    const std::string unsharpenedRegistry =
        "QOR_REGISTRY_PATH=" + (work / "unsharpened.sqlite3").string();
    if (rfbench::TimeProcess({"env", unsharpenedRegistry, ours, "--store-unsharpened-defaults"}) <=
        0) {
        std::fprintf(stderr, "bench_raw_develop: the unsharpened defaults were not stored\n");
        return 1;
    }
    // rawtherapee-cli without -d or -p builds on its neutral profile: AMaZE demosaic, no
    // sharpening of any kind, no highlight reconstruction, the camera's matrix and white
    // balance, RTv4_sRGB out. Its own default RAW profile sharpens by its capture sharpening
    // alone (its unsharp mask stays off), which this profile adds to the neutral one.
    const std::string rtSharpening = (work / "capture-sharpening.pp3").string();
    {
        std::FILE* pp3 = std::fopen(rtSharpening.c_str(), "w");
        if (!pp3 || std::fputs("[PostDemosaicSharpening]\nEnabled=true\n", pp3) < 0) {
            std::fprintf(stderr, "bench_raw_develop: could not write %s\n", rtSharpening.c_str());
            return 1;
        }
        std::fclose(pp3);
    }

    std::vector<Side> sides;
    const auto out = [&](const char* name) { return (work / name).string(); };
    sides.push_back({"ours",
                     "default sharpening (amount 75), own demosaic",
                     {ours, RF_BENCH_PLUGINS_DIR, dng, out("ours.tif")},
                     out("ours.tif")});
    sides.push_back(
        {"ours",
         "no sharpening (stored defaults), own demosaic",
         {"env", unsharpenedRegistry, ours, RF_BENCH_PLUGINS_DIR, dng, out("ours-unsharpened.tif")},
         out("ours-unsharpened.tif")});
    if (OnPath("dcraw_emu"))
        sides.push_back({"dcraw_emu",
                         "AHD, no sharpening, sRGB gamma",
                         {"dcraw_emu", "-T", "-6", "-w", "-W", "-o", "1", "-g", "2.4", "12.92",
                          "-Z", out("dcraw.tif"), dng},
                         out("dcraw.tif")});
    if (OnPath("darktable-cli"))
        sides.push_back(
            {"darktable-cli",
             "its defaults",
             {"darktable-cli", dng, out("darktable.tif"), "--core", "--configdir",
              (work / "darktable").string(), "--conf", "plugins/imageio/format/tiff/bpp=16"},
             out("darktable.tif")});
    if (OnPath("rawtherapee-cli")) {
        sides.push_back({"rawtherapee-cli",
                         "default sharpening (capture sharpening), AMaZE",
                         {"rawtherapee-cli", "-q", "-Y", "-t", "-b16", "-o",
                          out("rt-sharpened.tif"), "-p", rtSharpening, "-c", dng},
                         out("rt-sharpened.tif")});
        sides.push_back(
            {"rawtherapee-cli",
             "no sharpening (neutral profile), AMaZE",
             {"rawtherapee-cli", "-q", "-Y", "-t", "-b16", "-o", out("rt.tif"), "-c", dng},
             out("rt.tif")});
    }

    std::vector<std::vector<std::string>> commands;
    for (const Side& side : sides)
        commands.push_back(side.command);
    const std::vector<double> medians = rfbench::AlternatedMedians(commands, rounds);

    std::printf("%d x %d DNG to a 16-bit TIFF, whole processes on %d cores, median of %d "
                "alternated runs; ratio = the side's time / ours\n",
                kWidth, kHeight, cores, rounds);
    std::printf("ours: %s rows\n", OursRows(ours).c_str());
    std::printf("%-16s %-48s %8s %6s %8s\n", "side", "settings", "seconds", "ratio", "PSNR dB");
    for (std::size_t i = 0; i < sides.size(); ++i) {
        if (medians[i] <= 0) {
            std::printf("%-16s %-48s %8s\n", sides[i].name.c_str(), sides[i].settings.c_str(),
                        "failed");
            continue;
        }
        const double ratio = medians[0] > 0 ? medians[i] / medians[0] : 0;
        std::printf("%-16s %-48s %8.2f %6.2f %8.2f\n", sides[i].name.c_str(),
                    sides[i].settings.c_str(), medians[i], ratio, TiffPsnr(sides[i].output));
    }
    if (!OnPath("darktable-cli"))
        std::printf("darktable-cli: not installed (tools/bench-packages.txt: darktable)\n");
    std::filesystem::remove_all(work);
    return 0;
}
