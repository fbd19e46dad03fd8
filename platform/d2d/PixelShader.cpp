/*
 * Keeps a process-wide registry of shader kernels and what is known about them, and implements
 * bilinear sampling for kernel inputs and textures. Names lead to kernels, while the marks and
 * twins are keyed by the kernel pointer itself. Removing or replacing a name therefore leaves the
 * marks of the old kernel in place. One mutex guards all the containers, and lookups return plain
 * values that remain usable after it is released.
 */
#include "platform/d2d/PixelShader.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <set>

namespace {
std::mutex g_mutex;
// This and the accessors below do not lock, so callers must hold g_mutex. Each container is built
// on first use, which lets other files register kernels during their static initialisation.
std::map<std::string, D2D1PixelShaderKernel>& Kernels() {
    static std::map<std::string, D2D1PixelShaderKernel> kernels;
    return kernels;
}
std::set<D2D1PixelShaderKernel>& PixelWise() {
    static std::set<D2D1PixelShaderKernel> kernels;
    return kernels;
}
std::set<D2D1PixelShaderKernel>& ChannelWise() {
    static std::set<D2D1PixelShaderKernel> kernels;
    return kernels;
}
std::set<D2D1PixelShaderKernel>& SamePlace() {
    static std::set<D2D1PixelShaderKernel> kernels;
    return kernels;
}
struct Twin {
    D2D1PixelPlacingKernel kernel = nullptr;
    bool places = false;
};
std::map<D2D1PixelShaderKernel, Twin>& Placing() {
    static std::map<D2D1PixelShaderKernel, Twin> kernels;
    return kernels;
}
} // namespace

// A null kernel removes the name instead of storing a null entry.
void RegisterD2DPixelShader(const std::string& shaderName, D2D1PixelShaderKernel kernel) {
    std::lock_guard lock(g_mutex);
    if (kernel)
        Kernels()[shaderName] = kernel;
    else
        Kernels().erase(shaderName);
}

D2D1PixelShaderKernel FindD2DPixelShader(const std::string& shaderName) {
    std::lock_guard lock(g_mutex);
    const auto it = Kernels().find(shaderName);
    return it == Kernels().end() ? nullptr : it->second;
}

void MarkD2DPixelShaderPixelWise(D2D1PixelShaderKernel kernel) {
    std::lock_guard lock(g_mutex);
    PixelWise().insert(kernel);
}

bool IsD2DPixelShaderPixelWise(D2D1PixelShaderKernel kernel) {
    std::lock_guard lock(g_mutex);
    return PixelWise().count(kernel) != 0;
}

void MarkD2DPixelShaderChannelWise(D2D1PixelShaderKernel kernel) {
    std::lock_guard lock(g_mutex);
    // Entered in both sets under one lock, so a channel-wise kernel also answers as pixel-wise.
    PixelWise().insert(kernel);
    ChannelWise().insert(kernel);
}

bool IsD2DPixelShaderChannelWise(D2D1PixelShaderKernel kernel) {
    std::lock_guard lock(g_mutex);
    return ChannelWise().count(kernel) != 0;
}

std::uint64_t NextD2DShaderPass() {
    static std::atomic<std::uint64_t> passes{0};
    // Increments before returning, so the first pass is 1 and the counter starts clear of 0, which
    // means "not known" in D2D1ShaderArgs.
    return ++passes;
}

void MarkD2DPixelShaderSamePlace(D2D1PixelShaderKernel kernel) {
    std::lock_guard lock(g_mutex);
    SamePlace().insert(kernel);
}

bool IsD2DPixelShaderSamePlace(D2D1PixelShaderKernel kernel) {
    std::lock_guard lock(g_mutex);
    return SamePlace().count(kernel) != 0;
}

void MarkD2DPixelShaderPlacing(D2D1PixelShaderKernel kernel, D2D1PixelPlacingKernel twin) {
    std::lock_guard lock(g_mutex);
    Placing()[kernel] = {twin, true};
}

void MarkD2DPixelShaderStoredTwin(D2D1PixelShaderKernel kernel, D2D1PixelPlacingKernel twin) {
    std::lock_guard lock(g_mutex);
    // Shares the map with MarkD2DPixelShaderPlacing, so a kernel has one twin and the later call
    // decides both the twin and its places flag.
    Placing()[kernel] = {twin, false};
}

D2D1PixelPlacingKernel FindD2DPixelShaderPlacing(D2D1PixelShaderKernel kernel, bool* places) {
    std::lock_guard lock(g_mutex);
    const auto it = Placing().find(kernel);
    // Written even when there is no twin, in which case it becomes false.
    if (places)
        *places = it != Placing().end() && it->second.places;
    return it == Placing().end() ? nullptr : it->second.kernel;
}

D2D1_VECTOR_4F D2D1ShaderImage::Sample(FLOAT x, FLOAT y) const {
    const float fx = x - 0.5f, fy = y - 0.5f;
    // Rounding must go down, not towards zero: x = 0.2 gives fx = -0.3, x0 = -1 and ax = 0.7, so
    // pixel 0 weighs 0.7 and the transparent pixel outside the edge 0.3.
    const LONG x0 = LONG(std::floor(fx)), y0 = LONG(std::floor(fy));
    const float ax = fx - float(x0), ay = fy - float(y0);
    const D2D1_VECTOR_4F a = Load(x0, y0), b = Load(x0 + 1, y0), c = Load(x0, y0 + 1),
                         d = Load(x0 + 1, y0 + 1);
    auto mix = [&](float p, float q, float r, float s) {
        const float top = p + (q - p) * ax, bottom = r + (s - r) * ax;
        return top + (bottom - top) * ay;
    };
    return {mix(a.x, b.x, c.x, d.x), mix(a.y, b.y, c.y, d.y), mix(a.z, b.z, c.z, d.z),
            mix(a.w, b.w, c.w, d.w)};
}

D2D1_VECTOR_4F D2D1ShaderTexture::Sample(FLOAT u, FLOAT v) const {
    // Zero sizes must leave here, since width - 1 and height - 1 below are unsigned and would
    // wrap.
    if (!values || width == 0 || height == 0 || channels == 0)
        return {0, 0, 0, 0};
    // Texel centres at (i + 0.5) / width, edges clamped.
    const float fx = std::clamp(u * float(width) - 0.5f, 0.f, float(width - 1));
    const float fy = std::clamp(v * float(height) - 0.5f, 0.f, float(height - 1));
    // The clamp has removed negative values, so the cast rounds down.
    const UINT32 x0 = UINT32(fx), y0 = UINT32(fy);
    // Keeps the second texel inside the texture: with width 4 and u = 1, fx is 3, and x0 and x1
    // are both 3.
    const UINT32 x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
    const float ax = fx - float(x0), ay = fy - float(y0);
    float out[4] = {0, 0, 0, channels == 1 ? 1.f : 0.f};
    for (UINT32 c = 0; c < std::min(channels, 4u); ++c) {
        // Channels are interleaved and rows follow each other without padding.
        auto at = [&](UINT32 x, UINT32 y) {
            return values[(std::size_t(y) * width + x) * channels + c];
        };
        const float top = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * ax;
        const float bottom = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * ax;
        out[c] = top + (bottom - top) * ay;
    }
    return {out[0], out[1], out[2], out[3]};
}
