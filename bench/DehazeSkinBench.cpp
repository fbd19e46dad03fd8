// Dehaze and skin tune on a 24-megapixel photo, 8 and 16 bits a sample, both sides on the same
// threads (this process and every process it starts are pinned to the same cores):
//  - skin tune (smoothing 0.5, radius 0.5) beside ffmpeg's gblur at the skin tune's blur
//    deviation followed by its bilateral filter, in this process (libavfilter);
//  - dehaze (amount 0.5) beside rawtherapee-cli's haze removal (strength 50) on the same TIFF,
//    both as whole processes: each side's time is less its own pass-through run (the same
//    program reading and writing the TIFF with the correction off), so that the figures are the
//    corrections' own work. Our whole process is this program run as
//    "--dehaze-tiff in.tif out.tif amount threads" (amount below 0: pass-through).
// Usage: bench_dehaze_skin [threads] [rounds]
#include "AvFilterPeer.h"
#include "FilterPeers.h"
#include "PeerRun.h"
#include "bench/Stated.h"
#include "develop/Dehaze.h"
#include "develop/SkinTune.h"
#include "effects/Direct2DManager.h"
#include "imaging/PixelConversion.h"
#include "imaging/PixelFormat.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <tiffio.h>

namespace {

// Builds one synthetic photo, derives a 16-bit copy from it, and for each depth first times the
// skin tune in this process and then the dehaze through child processes. For the dehaze the
// program starts itself again with a switch that sends main straight to the read, filter and write
// path, so parent and child share the TIFF code. Images are held bottom row first, while TIFF and
// ffmpeg data run from the top, so the conversions flip rows. The temporary folder holds the
// profiles, inputs and outputs, and goes at the end.
constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr float kAmount = 0.5f;

// A photo seen through haze: gradients, blocks, a skin-toned disc and grain behind a pale veil;
// opaque, format 296.
CDIBPtr HazyPhoto() {
    CDIBPtr dib = GetDIBFactory()->GetDIB(kWidth, kHeight, 32, 0, nullptr, nullptr, FALSE, 0);
    // The fixed seed makes the grain identical in every run, so timings from separate runs concern
    // the same pixels. The unsigned arithmetic wraps by design.
    std::uint32_t seed = 7;
    for (int y = 0; y < kHeight; ++y) {
        BYTE* row = dib->GetRow(kHeight - 1 - y);
        for (int x = 0; x < kWidth; ++x) {
            seed = seed * 1664525u + 1013904223u;
            // The top four bits give 0 to 15, so the grain lies between -8 and 7.
            const int noise = int(seed >> 28) - 8;
            const double dx = (x - 3000) / 900.0, dy = (y - 2000) / 1200.0;
            // The skin area is an upright ellipse, 1800 pixels wide and 2400 tall, about the
            // picture's centre.
            const bool skin = dx * dx + dy * dy < 1;
            const int edge = ((x / 700 + y / 500) % 2) * 60;
            const int bgr[3] = {skin ? 120 : (x * 2) / 60 + edge, skin ? 150 : y / 25 + edge,
                                skin ? 215 : (x + y) / 60};
            for (int c = 0; c < 3; ++c) {
                // The veil squeezes the contrast: a blue of 0 with grain -8 becomes 115.75, and
                // the highest blue, 199 + 60 = 259, with grain 7 becomes 247.3. The result
                // therefore stays within 116 to 247, and a base value above 255 does no harm.
                const double veiled = 0.45 * bgr[c] + 0.55 * 225 + noise;
                row[x * 4 + c] = BYTE(std::clamp(int(std::lround(veiled)), 0, 255));
            }
            row[x * 4 + 3] = 255;
        }
    }
    return dib;
}

// --- the TIFF of both whole-process sides: RGB, 8 or 16 bits, top row first

bool WriteTiff(const CDIBPtr& dib, const std::string& path) {
    // Any format other than PF_RGBA64 is read as four bytes a pixel, so callers must pass one of
    // these two layouts.
    const bool wide = dib->GetPixelFormat() == PF_RGBA64;
    const int w = dib->GetWidth(), h = dib->GetHeight();
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff)
        return false;
    // The chain stops at the first tag that libtiff refuses, and ok then keeps the row loop from
    // starting.
    bool ok = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, w) &&
              TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, h) &&
              TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, wide ? 16 : 8) &&
              TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3) &&
              TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE) &&
              TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
              TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 64);
    std::vector<std::uint16_t> row16(std::size_t(w) * 3);
    std::vector<BYTE> row8(std::size_t(w) * 3);
    for (int y = 0; ok && y < h; ++y) {
        const BYTE* src = dib->GetRow(h - 1 - y);
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                // 16-bit pixels already lie in R, G, B order and are copied straight; 8-bit ones
                // lie as B, G, R, so c = 0 takes byte 2, the red. Alpha is dropped in both cases.
                if (wide)
                    row16[std::size_t(x) * 3 + c] = reinterpret_cast<const WORD*>(src)[4 * x + c];
                else
                    row8[std::size_t(x) * 3 + c] = src[4 * x + 2 - c];
            }
        ok = TIFFWriteScanline(tiff, wide ? static_cast<void*>(row16.data()) : row8.data(),
                               std::uint32_t(y), 0) == 1;
    }
    // The file is closed on failure as well, so a false return can leave an incomplete TIFF at the
    // path.
    TIFFClose(tiff);
    return ok;
}

// Returns an empty pointer when the file cannot be opened, is not three samples of 8 or 16 bits,
// or has a row that fails to read.
CDIBPtr ReadTiff(const std::string& path) {
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff)
        return CDIBPtr();
    std::uint32_t w = 0, h = 0;
    std::uint16_t bits = 0, samples = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &h);
    // A file without these tags yields the TIFF defaults of 1 bit and 1 sample, which the layout
    // test below turns away.
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    CDIBPtr dib;
    if ((bits == 8 || bits == 16) && samples == 3)
        dib = GetDIBFactory()->GetDIB(int(w), int(h), bits == 16 ? 64 : 32, 0, nullptr, nullptr,
                                      FALSE, 0);
    std::vector<BYTE> line(std::size_t(TIFFScanlineSize(tiff)));
    for (std::uint32_t y = 0; dib && y < h; ++y) {
        if (TIFFReadScanline(tiff, line.data(), y, 0) != 1) {
            // One unreadable row discards the whole image, so a partly filled picture is never
            // returned.
            dib.Reset();
            break;
        }
        BYTE* dst = dib->GetRow(int(h - 1 - y));
        for (std::uint32_t x = 0; x < w; ++x) {
            if (bits == 16) {
                auto* d = reinterpret_cast<WORD*>(dst) + 4 * x;
                // Six bytes are three 16-bit samples, which libtiff has already put into the
                // machine's byte order.
                std::memcpy(d, line.data() + std::size_t(x) * 6, 6);
                d[3] = 0xFFFF;
            } else {
                BYTE* d = dst + 4 * x;
                const BYTE* s = line.data() + std::size_t(x) * 3;
                d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = 255;
            }
        }
    }
    TIFFClose(tiff);
    return dib;
}

// Our whole process: the TIFF read, dehazed (or passed through) and written.
int DehazeTiff(const std::string& in, const std::string& out, float amount, int threads) {
    rfbench::ImagingFactory imaging;
    rfpar::SetThreadLimit(threads);
    CDirect2DManager::CreateInstance();
    CDIBPtr image = ReadTiff(in);
    // The return codes 2, 3 and 4 tell a failed read, filter and write apart.
    if (!image)
        return 2;
    // Only a negative amount skips the filter; an amount of 0 still runs it and costs its time.
    if (amount >= 0) {
        CDehaze filter;
        CDehazeParams params;
        params.amount = amount;
        image = filter.Run(image, params);
        if (!image)
            return 3;
    }
    const bool written = WriteTiff(image, out);
    CDirect2DManager::ReleaseInstance();
    return written ? 0 : 4;
}

// The two profiles differ in the Enabled line alone; the strength comes from kAmount, 0.5 x 100 =
// 50, so changing that constant moves both sides together.
bool WriteProfile(const std::string& path, bool dehaze) {
    std::ofstream out(path);
    out << "[Version]\nAppVersion=5.9\nVersion=349\n\n[Dehaze]\nEnabled="
        << (dehaze ? "true" : "false") << "\nStrength=" << int(kAmount * 100)
        << "\nShowDepthMap=false\nDepth=25\nSaturation=50\n";
    return bool(out);
}

} // namespace

int main(int argc, char** argv) {
    rfbench::PrintStated(
        "dehaze and skin",
        "ffmpeg's gblur + bilateral through libavfilter in this process (skin tune); "
        "rawtherapee-cli's haze removal as a whole process on the same TIFF, each side less its "
        "own pass-through run (dehaze)",
        "24-megapixel photo, 8 and 16 bits; skin smoothing 0.5 radius 0.5, dehaze 0.5 / strength "
        "50; every side pinned to the same cores (argument, default 4)");
    if (argc == 6 && std::string(argv[1]) == "--dehaze-tiff")
        return DehazeTiff(argv[2], argv[3], float(std::atof(argv[4])), std::atoi(argv[5]));
    // The count returned by the pinning, not the argument itself, is what both sides get from here
    // on.
    const int threads = rfbench::PinToFirstCores(argc > 1 ? std::atoi(argv[1]) : 4);
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    rfbench::ImagingFactory imaging;
    rfpar::SetThreadLimit(threads);
    CDirect2DManager::CreateInstance();
    // Child processes inherit this variable, so it must be set before rawtherapee-cli starts for
    // its OpenMP threads to match ours.
    setenv("OMP_NUM_THREADS", std::to_string(threads).c_str(), 1);

    const CDIBPtr photo8 = HazyPhoto();
    // The 16-bit photo is widened from the 8-bit one, so both depths show the same scene.
    const CDIBPtr photo16 = ConvertDIB(photo8, PF_RGBA64);
    const std::vector<unsigned char> bgra = rfbench::TopDownBgra(photo8);
    // The process id keeps runs at the same time out of each other's files.
    const std::string folder = "/tmp/bench_dehaze_skin_" + std::to_string(getpid());
    std::system(("mkdir -p " + folder).c_str());
    // The child is found by this fixed name beside the running program, so renaming the executable
    // breaks the dehaze half.
    const std::string self = rfbench::ProgramFolder() + "/bench_dehaze_skin";
    const std::string onProfile = folder + "/dehaze.pp3", offProfile = folder + "/neutral.pp3";
    if (!WriteProfile(onProfile, true) || !WriteProfile(offProfile, false))
        return 1;

    // The skin tune's blur deviation for this photo: diagonal x 0.5 x (0.5² x 0.02 + 0.0005).
    CSkinTuneParams skin;
    skin.smoothing = 0.5f;
    skin.radius = 0.5f;
    // With a diagonal of 7211.1 and a factor of 0.0055, sigma comes to about 19.83.
    const double sigma = std::sqrt(double(kWidth) * kWidth + double(kHeight) * kHeight) * 0.5 *
                         CSkinTune::EffectRadius(skin, kWidth, kHeight);

    rfbench::PrintRatioHeader("dehaze and skin tune, 6000 x 4000", rounds);
    for (const bool wide : {false, true}) {
        const CDIBPtr& photo = wide ? photo16 : photo8;
        const std::string bits = wide ? " 16-bit" : " 8-bit";
        char chain[160];
        // The peer gets the 8-bit pixels in both passes; for the wide one the chain itself
        // converts them to 16 bits first. The cap of 512 is the bilateral filter's limit for
        // sigmaS and does not act at this size.
        std::snprintf(chain, sizeof chain, "%sgblur=sigma=%.2f,bilateral=sigmaS=%.2f:sigmaR=0.1",
                      wide ? "format=gbrap16le," : "", sigma, std::min(sigma, 512.0));
        auto peer =
            std::make_shared<rfbench::AvFilterPeer>(bgra.data(), kWidth, kHeight, chain, threads);
        // A peer that fails to start does not end the run: its lambda returns false and the dehaze
        // part still follows.
        if (!peer->Ready())
            std::fprintf(stderr, "ffmpeg: %s\n", peer->Why().c_str());
        const std::vector<double> m = rfbench::AlternatedInProcess(
            {[&] {
                 CSkinTune filter;
                 CSkinTuneParams p = skin;
                 return bool(filter.Run(photo, p));
             },
             [peer] { return peer->Ready() && peer->MsPerFrame(1) > 0; }},
            rounds);
        rfbench::PrintRatio(("skin tune" + bits).c_str(), threads, m[0], m[1],
                            "ffmpeg gblur + bilateral");

        // Dehaze: both sides as whole processes on the same TIFF, less their pass-through runs.
        const std::string tiff = folder + "/photo" + bits.substr(1) + ".tif";
        // A failed write skips the dehaze of this depth only; its skin tune line is already out.
        if (!WriteTiff(photo, tiff)) {
            std::fprintf(stderr, "the TIFF could not be written\n");
            continue;
        }
        // The output depth follows the input, so rawtherapee-cli writes as many bits a sample as
        // our side does.
        const std::string b = wide ? "-b16" : "-b8";
        const std::string ours = folder + "/ours.tif";
        // The order matters, since the times are picked by index: ours with and without the
        // filter, then rawtherapee-cli with and without.
        const std::vector<std::vector<std::string>> commands = {
            {self, "--dehaze-tiff", tiff, ours, std::to_string(kAmount), std::to_string(threads)},
            {self, "--dehaze-tiff", tiff, ours, "-1", std::to_string(threads)},
            {"rawtherapee-cli", "-o", folder, "-t", b, "-Y", "-q", "-p", onProfile, "-c", tiff},
            {"rawtherapee-cli", "-o", folder, "-t", b, "-Y", "-q", "-p", offProfile, "-c", tiff}};
        const std::vector<double> t = rfbench::AlternatedMedians(commands, rounds);
        const double oursNet = t[0] - t[1], theirsNet = t[2] - t[3];
        std::printf("  (whole processes: ours %.0f ms, pass-through %.0f ms; rawtherapee %.0f ms, "
                    "pass-through %.0f ms)\n",
                    t[0] * 1e3, t[1] * 1e3, t[2] * 1e3, t[3] * 1e3);
        // If either run of a side has no positive time, 0 is passed on instead of the difference:
        // times of 0 and 0.4 s would otherwise give -0.4.
        rfbench::PrintRatio(("dehaze, less pass-through" + bits).c_str(), threads,
                            t[0] > 0 && t[1] > 0 ? oursNet : 0,
                            t[2] > 0 && t[3] > 0 ? theirsNet : 0, "rawtherapee-cli haze removal");
    }
    std::system(("rm -rf " + folder).c_str());
    CDirect2DManager::ReleaseInstance();
    return 0;
}
