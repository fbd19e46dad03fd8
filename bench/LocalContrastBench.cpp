// Local contrast (the "LCE" effect: the local tone map's edge-preserving smooth and the tone
// curve over it), the local tone map alone, and dehaze, on a 1920 x 1080 frame and a
// 24-megapixel photo, beside ffmpeg's nearest filters in this process (libavfilter, fed the
// same pixels, slice threads): its widest unsharp mask (13 x 13, amount 0.6; a larger window is
// refused) for local contrast and dehaze, its bilateral filter at the tone map's radius for the
// tone map. This is not the same work: the unsharp mask raises local contrast from one fixed
// window, where we smooth at four scales up to 5 % of the diagonal, edge-aware, and map through a
// curve (dehaze adds its haze estimate and clarity); the bilateral is an edge-preserving smooth of
// one scale. They are the nearest filters a peer has. Both sides on the same threads (1 and every
// pinned core), alternated, medians. Usage: bench_local_contrast [rounds [1080p|24MP [rows whose
// name starts so [alone|outputs DIR [threads]]]]]; "alone" times ours only, without building the
// peers (for a profiler), on the given thread count only when one follows. "outputs DIR" draws
// each filter once instead: the first time it keeps the bytes in DIR, every later time it prints
// how far the bytes drawn now lie from those kept (a change of how the work is done that must
// keep the results).
#include "AvFilterPeer.h"
#include "FilterPeers.h"
#include "bench/Stated.h"
#include "develop/D2DEffectLocalToneMap.h"
#include "develop/Dehaze.h"
#include "effects/D2DCustomEffect.h"
#include "effects/D2DEffectLCE.h"
#include "effects/Direct2DManager.h"
#include "platform/d2d/BitmapRows.h"
#include "platform/win/CpuFeatures.h"
#include "platform/win/ParallelRows.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// Gradients, blocks and grain behind a pale veil: local contrast and haze to work on. Opaque
// 32-bit rows, bottom-up as DIBs store them.
CDIBPtr Picture(int width, int height) {
    CDIBPtr dib = GetDIBFactory()->GetDIB(width, height, 32, 0, nullptr, nullptr, FALSE, 0);
    std::uint32_t seed = 7;
    for (int y = 0; y < height; ++y) {
        BYTE* row = dib->GetRow(y);
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 28) - 8;
            const int edge = ((x * 9 / width + y * 6 / height) % 2) * 60;
            const int bgr[3] = {x * 200 / width + edge, y * 180 / height + edge,
                                (x + y) * 150 / (width + height) + 40};
            for (int c = 0; c < 3; ++c)
                row[x * 4 + c] = BYTE(std::clamp(int(0.5 * bgr[c] + 0.5 * 220) + noise, 0, 255));
            row[x * 4 + 3] = 255;
        }
    }
    return dib;
}

// One effect drawn over a picture-sized bitmap into another, as a layer's chain applies it.
class Drawing {
public:
    explicit Drawing(const CDIBPtr& picture)
        : m_width(UINT32(picture->GetWidth())), m_height(UINT32(picture->GetHeight())) {
        ComPtr<ID3D11Device1> d3d;
        ComPtr<IDXGIDevice> dxgi;
        m_wrapper =
            CDirect2DManager::GetInstance()->CreateDirect2DDeviceContext(d3d, dxgi, false, false);
        if (!m_wrapper)
            return;
        std::vector<BYTE> topDown = rfbench::TopDownBgra(picture);
        m_source = Make(topDown.data());
        m_target = Make(nullptr);
    }
    bool Ready() const { return m_source && m_target; }
    CDirect2DContextWrapper& Wrapper() { return *m_wrapper; }
    bool Draw(ID2D1Effect* effect) {
        if (!effect || !Ready())
            return false;
        effect->SetInput(0, m_source.Get());
        ComPtr<ID2D1DeviceContext> context = m_wrapper->GetDeviceContext();
        ComPtr<ID2D1Image> output;
        effect->GetOutput(&output);
        context->SetTarget(m_target.Get());
        m_wrapper->BeginDraw();
        context->DrawImage(output.Get(), nullptr, nullptr, D2D1_INTERPOLATION_MODE_LINEAR,
                           D2D1_COMPOSITE_MODE_SOURCE_COPY);
        m_wrapper->EndDraw();
        context->SetTarget(nullptr);
        return true;
    }
    // The target's bytes, top row first.
    std::vector<BYTE> Read() const {
        std::vector<BYTE> bytes(std::size_t(m_width) * m_height * 4);
        if (FAILED(
                ReadD2DBitmapRows(m_target.Get(), bytes.data(), m_width * 4, D2DRowOrder::Storage)))
            bytes.clear();
        return bytes;
    }

private:
    ComPtr<ID2D1Bitmap1> Make(const void* data) {
        ComPtr<ID2D1Bitmap1> b;
        const auto props = D2D1::BitmapProperties1(
            D2D1_BITMAP_OPTIONS_TARGET,
            D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED));
        m_wrapper->GetDeviceContext()->CreateBitmap({m_width, m_height}, data,
                                                    data ? m_width * 4 : 0, &props, &b);
        return b;
    }
    UINT32 m_width, m_height;
    std::shared_ptr<CDirect2DContextWrapper> m_wrapper;
    ComPtr<ID2D1Bitmap1> m_source, m_target;
};

ComPtr<ID2D1Effect> MakeLCE(Drawing& d, const CDIBPtr& picture) {
    ComPtr<ID2D1Effect> e = CreateCustomD2DEffect<CD2DEffectLCE>(d.Wrapper());
    if (!e)
        return e;
    e->SetValue(CD2DEffectLCE::PropBrightening, 0.4f);
    e->SetValue(CD2DEffectLCE::PropDarkening, 0.3f);
    e->SetValue(CD2DEffectLCE::PropImageSize,
                D2D1_VECTOR_2F{float(picture->GetWidth()), float(picture->GetHeight())});
    return e;
}

ComPtr<ID2D1Effect> MakeToneMap(Drawing& d, const CDIBPtr& picture) {
    ComPtr<ID2D1Effect> e = CreateCustomD2DEffect<CD2DEffectLocalToneMap>(d.Wrapper());
    if (!e)
        return e;
    e->SetValue(CD2DEffectLocalToneMap::PropRadius,
                CD2DEffectLCE::SmoothingRadius(
                    D2D1_VECTOR_2F{float(picture->GetWidth()), float(picture->GetHeight())}));
    return e;
}

// Bottom-up DIB rows as top-down bytes.
std::vector<BYTE> DibBytes(const CDIBPtr& dib) {
    std::vector<BYTE> bytes;
    if (!dib)
        return bytes;
    const std::size_t rowBytes = std::size_t(dib->GetWidth()) * 4;
    for (int y = dib->GetHeight(); y-- > 0;)
        bytes.insert(bytes.end(), dib->GetRow(y), dib->GetRow(y) + rowBytes);
    return bytes;
}

// Keeps bytes as DIR/name the first time; later prints the largest difference from them, how
// many bytes differ and how many by more than one level. False when nothing was drawn.
bool CompareOutput(const std::string& dir, const std::string& name,
                   const std::vector<BYTE>& bytes) {
    if (bytes.empty()) {
        std::fprintf(stderr, "%s: nothing drawn\n", name.c_str());
        return false;
    }
    std::string file = dir + "/" + name + ".bgra";
    for (char& c : file)
        if (c == ' ')
            c = '_';
    std::ifstream kept(file, std::ios::binary);
    if (!kept) {
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        std::printf("%-40s kept as %s\n", name.c_str(), file.c_str());
        return true;
    }
    const std::vector<BYTE> before{std::istreambuf_iterator<char>(kept), {}};
    if (before.size() != bytes.size()) {
        std::printf("%-40s size %zu, kept %zu\n", name.c_str(), bytes.size(), before.size());
        return false;
    }
    int worst = 0;
    std::size_t differing = 0, beyondOne = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int d = std::abs(int(bytes[i]) - int(before[i]));
        worst = std::max(worst, d);
        differing += d != 0;
        beyondOne += d > 1;
    }
    std::printf("%-40s max difference %d, %zu of %zu bytes differ, %zu by more than 1\n",
                name.c_str(), worst, differing, bytes.size(), beyondOne);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    rfbench::PrintStated(
        "local contrast and dehaze",
        "ffmpeg's unsharp (13 x 13, 0.6) and bilateral (sigmaS the tone map's radius, sigmaR 0.1) "
        "through libavfilter in this process on the same pixels; not the same work (see the "
        "source's head)",
        "1920 x 1080 frame and 6000 x 4000 photo; 1 thread and every pinned core on both sides; "
        "medians of alternated rounds");
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    av_log_set_level(AV_LOG_ERROR);
    rfbench::ImagingFactory imaging;
    CDirect2DManager::CreateInstance();
    std::printf("vector rows: %s\n", rfcpu::HasAvx2() && rfcpu::HasFma() ? "AVX2+FMA" : "general");
    std::vector<int> threads = {1, rfpar::UsableCores()};
    if (threads.back() == 1)
        threads.pop_back();
    // A sixth argument times that many threads only (a seventh after "outputs DIR").
    const bool outputs = argc > 5 && std::string(argv[4]) == "outputs";
    if (argc > (outputs ? 6 : 5))
        threads = {std::max(1, std::atoi(argv[outputs ? 6 : 5]))};
    const struct {
        const char* name;
        int width, height;
    } sizes[] = {{"1080p", 1920, 1080}, {"24 MP", 6000, 4000}};
    rfbench::PrintRatioHeader("local contrast, tone map and dehaze", rounds);
    std::fflush(stdout);
    int failed = 0;
    for (const auto& size : sizes) {
        if (argc > 2 && std::string(argv[2]) != (size.width == 1920 ? "1080p" : "24MP"))
            continue;
        const CDIBPtr picture = Picture(size.width, size.height);
        Drawing drawing(picture);
        if (!drawing.Ready()) {
            std::fprintf(stderr, "no drawing of %s\n", size.name);
            return 1;
        }
        const std::vector<unsigned char> bgra = rfbench::TopDownBgra(picture);
        const float radius =
            CD2DEffectLCE::SmoothingRadius(D2D1_VECTOR_2F{float(size.width), float(size.height)});
        char bilateral[96];
        std::snprintf(bilateral, sizeof bilateral, "bilateral=sigmaS=%.1f:sigmaR=0.1:planes=7",
                      std::min(radius, 512.f));
        const ComPtr<ID2D1Effect> lce = MakeLCE(drawing, picture);
        const ComPtr<ID2D1Effect> toneMap = MakeToneMap(drawing, picture);
        const bool alone = argc > 4 && std::string(argv[4]) == "alone";
        if (outputs) {
            rfpar::SetThreadLimit(threads.back());
            const std::string dir = argv[5];
            CDehaze filter;
            CDehazeParams params;
            params.amount = 0.5f;
            const std::string at = std::string(" ") + size.name;
            failed += !(drawing.Draw(lce.Get()) &&
                        CompareOutput(dir, "local contrast" + at, drawing.Read()));
            failed += !(drawing.Draw(toneMap.Get()) &&
                        CompareOutput(dir, "local tone map" + at, drawing.Read()));
            failed += !CompareOutput(dir, "dehaze 0.5" + at, DibBytes(filter.Run(picture, params)));
            std::fflush(stdout);
            continue;
        }
        for (const int n : threads) {
            rfpar::SetThreadLimit(n);
            const auto peerOf = [&](const char* filter) {
                return std::make_unique<rfbench::AvFilterPeer>(bgra.data(), size.width, size.height,
                                                               alone ? "null" : filter, n);
            };
            const auto unsharpPeer = peerOf("unsharp=lx=13:ly=13:la=0.6:cx=13:cy=13:ca=0.6");
            const auto smoothPeer = peerOf(bilateral);
            rfbench::AvFilterPeer &unsharp = *unsharpPeer, &smooth = *smoothPeer;
            const auto run = [](rfbench::AvFilterPeer& peer) {
                return [&peer] { return peer.Ready() && peer.MsPerFrame(1) > 0; };
            };
            const auto compare = [&](const char* what, const std::function<bool()>& ours,
                                     rfbench::AvFilterPeer& peer, const char* peerName) {
                if (argc > 3 && std::string(what).rfind(argv[3], 0) != 0)
                    return false;
                char name[64];
                std::snprintf(name, sizeof name, "%s %s", what, size.name);
                if (alone) {
                    // The processor time of every thread, a run's share (the first, warming
                    // run included): on a shared machine it shows the work apart from the wait.
                    const double cpu0 = rfbench::ProcessCpuSeconds();
                    const double t = rfbench::AlternatedInProcess({ours}, rounds)[0];
                    const double cpu = (rfbench::ProcessCpuSeconds() - cpu0) / (rounds + 1);
                    std::printf("%-40s %7d %9.1f  (alone; %.0f ms of processor time a run)\n", name,
                                n, t * 1e3, cpu * 1e3);
                    std::fflush(stdout);
                    return t <= 0;
                }
                const std::vector<double> m =
                    rfbench::AlternatedInProcess({ours, run(peer)}, rounds);
                rfbench::PrintRatio(name, n, m[0], m[1], peerName);
                return m[0] <= 0 || m[1] <= 0;
            };
            failed += compare(
                "local contrast", [&] { return drawing.Draw(lce.Get()); }, unsharp,
                "ffmpeg unsharp 13x13");
            failed += compare(
                "local tone map", [&] { return drawing.Draw(toneMap.Get()); }, smooth,
                "ffmpeg bilateral");
            failed += compare(
                "dehaze 0.5",
                [&] {
                    CDehaze filter;
                    CDehazeParams params;
                    params.amount = 0.5f;
                    return bool(filter.Run(picture, params));
                },
                unsharp, "ffmpeg unsharp 13x13");
        }
    }
    CDirect2DManager::ReleaseInstance();
    return failed ? 1 : 0;
}
