// Mosaics for the demosaic tests: images of format 48 made from a reference picture, and back.
#pragma once

#include "develop/Demosaik.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "platform/win/ParallelRows.h"
#include "tests/develop/DemosaicReference.h"
#include "tests/imaging/ImagingTestSupport.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace demosaictest {

// Red, green / green, blue from the first stored row.
inline const std::uint32_t kRGGB = demosaicref::PatternWord(0, 1, 1, 2);
inline const std::uint32_t kGBRG = demosaicref::PatternWord(1, 2, 0, 1);
// A second green (colour 3) on the blue rows.
inline const std::uint32_t kRGBG3 = demosaicref::PatternWord(0, 1, 3, 2);

// Every channel random in 0 .. 65535 (clamps everywhere), or a smooth scene with detail.
inline demosaicref::Picture RandomPicture(int width, int height, unsigned seed) {
    demosaicref::Picture p{width, height,
                           std::vector<std::uint16_t>(std::size_t(width) * height * 4)};
    std::mt19937 rng(seed);
    for (auto& v : p.samples)
        v = std::uint16_t(rng());
    return p;
}

// A picture the stages have room in: every sample near 20000 with a little noise.
inline demosaicref::Picture QuietPicture(int width, int height, unsigned seed) {
    demosaicref::Picture p = RandomPicture(width, height, seed);
    for (auto& v : p.samples)
        v = std::uint16_t(20000 + v % 301);
    return p;
}

inline CDIBPtr ToImage(const std::shared_ptr<CDIBFactory>& factory, const demosaicref::Picture& p) {
    CDIBPtr dib = factory->GetDIB(p.width, p.height, 64, 0, nullptr, nullptr, FALSE, 0);
    for (int r = 0; r < p.height; ++r)
        std::memcpy(dib->GetRow(r), &p.samples[std::size_t(r) * p.width * 4],
                    std::size_t(p.width) * 8);
    return dib;
}

inline demosaicref::Picture FromImage(const CDIBPtr& dib) {
    demosaicref::Picture p{
        dib->GetWidth(), dib->GetHeight(),
        std::vector<std::uint16_t>(std::size_t(dib->GetWidth()) * dib->GetHeight() * 4)};
    for (int r = 0; r < p.height; ++r)
        std::memcpy(&p.samples[std::size_t(r) * p.width * 4], dib->GetRow(r),
                    std::size_t(p.width) * 8);
    return p;
}

// The first differing sample, or "" when the two are equal.
inline std::string FirstDifference(const demosaicref::Picture& a, const demosaicref::Picture& b) {
    if (a.width != b.width || a.height != b.height)
        return "sizes differ";
    for (std::size_t i = 0; i < a.samples.size(); ++i)
        if (a.samples[i] != b.samples[i]) {
            const std::size_t pixel = i / 4;
            return "stored row " + std::to_string(pixel / std::size_t(a.width)) + " column " +
                   std::to_string(pixel % std::size_t(a.width)) + " channel " +
                   std::to_string(i % 4) + ": " + std::to_string(a.samples[i]) + " against " +
                   std::to_string(b.samples[i]);
        }
    return "";
}

inline CDemosaikParams Record(const demosaicref::Settings& s) {
    CDemosaikParams params;
    params.cfaPattern = int(s.pattern);
    params.interpolation = s.level;
    params.channelGains = s.gains;
    params.applyGains = s.balance ? 1 : 0;
    params.firstRow = s.first;
    params.endRow = s.end;
    return params;
}

class DemosaicTest : public ::testing::Test {
protected:
    void SetUp() override {
        CreateDIBFactory();
        factory = GetDIBFactory();
    }
    void TearDown() override {
        factory.reset();
        DestroyDIBFactory();
    }
    CDIBPtr Demosaic(const CDIBPtr& image, CDemosaikParams& params) {
        CDemosaik filter;
        return filter.Run(image, params);
    }
    std::shared_ptr<CDIBFactory> factory;
};

} // namespace demosaictest
