// CFilterGpuRunner: how the CPU filters draw a Direct2D effect over an image. Each draw makes a
// private off-screen context of its own, so that it never disturbs the canvas renderer's.
#pragma once

#include "imaging/ImageFilter.h"

class CFilterGpuRunner : public IFilterGpuRunner {
public:
    // Uploads in, builds the effect over it, draws the effect's output at the origin into a
    // transparent target of outputSize (16 bits per channel for a 64-bit input, else 8) and
    // reads the target back. Empty without a manager, a context, either bitmap or an effect,
    // or when the drawing fails. Any thread.
    CDIBPtr Draw(const CDIBPtr& in, D2D1_SIZE_U outputSize, EffectBuilder builder) override;
    ComPtr<ID2D1DeviceContext>
    DeviceContextOf(const std::shared_ptr<CDirect2DContextWrapper>& wrapper) const override;
};

// Installs the process's one runner for the filters; called at start-up after the manager.
void InstallFilterGpuRunner();
