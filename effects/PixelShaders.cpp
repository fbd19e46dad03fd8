/*
 * Registers the kernels under their shader names, then attaches properties and 8-bit twins to some
 * of them. The header's lists drive the registration and most twins, while the channel-wise and
 * pixel-wise groups are written out by hand here. Marks go by kernel address, not by name.
 */
#include "effects/PixelShaders.h"

#include "effects/AdjustmentEffects.h"

void RegisterD2DPixelShaders() {
// X(Fade) becomes RegisterD2DPixelShader("D2DEffectFade", &D2DEffectFadeKernel), so a list entry
// without a defined kernel fails to link.
#define RF_D2D_REGISTER(Name) RegisterD2DPixelShader("D2DEffect" #Name, &D2DEffect##Name##Kernel);
    RF_D2D_PIXEL_SHADERS(RF_D2D_REGISTER)
#undef RF_D2D_REGISTER
#define RF_D2D_REGISTER_TRANSFORM(Name)                                                            \
    RegisterD2DPixelShader("D2DTransform" #Name, &D2DTransform##Name##Kernel);
    RF_D2D_TRANSFORM_SHADERS(RF_D2D_REGISTER_TRANSFORM)
#undef RF_D2D_REGISTER_TRANSFORM
    for (const D2D1PixelShaderKernel kernel :
         {&D2DEffectExposureKernel, &D2DEffectRGBKernel, &D2DEffectAddSolidColorKernel,
          &D2DEffectFadeKernel, &D2DEffectFadeThroughBlackKernel, &D2DEffectFadeThroughWhiteKernel})
        MarkD2DPixelShaderChannelWise(kernel);
    // A kernel newly added to the header's list gets no such mark until it is named here.
    for (const D2D1PixelShaderKernel kernel :
         {&D2DEffectBlackAndWhiteKernel, &D2DEffectVibranceKernel, &D2DEffectHueShiftKernel,
          &D2DEffectRemoveColorKernel, &D2DEffectSeasonKernel})
        MarkD2DPixelShaderPixelWise(kernel);
    MarkD2DPixelShaderSamePlace(&D2DEffectVignetteKernel);
// PartialMosaic is in this list as well, so its one Words function serves both as placing twin and
// as stored twin.
#define RF_D2D_MARK_PLACING(Name)                                                                  \
    MarkD2DPixelShaderPlacing(&D2DEffect##Name##Kernel, &D2DEffect##Name##Words);
    RF_D2D_PLACING_PIXEL_SHADERS(RF_D2D_MARK_PLACING)
#undef RF_D2D_MARK_PLACING
    // Its twin mixes 8-bit pixels into the 8-bit pixels the float mix is stored as.
    MarkD2DPixelShaderStoredTwin(&D2DEffectPartialMosaicKernel, &D2DEffectPartialMosaicWords);
    // These twins run the kernels' vector rows over 8-bit pixels.
    if (AdjustmentRowsAvailable() != AdjustmentRows::General) {
// When only the general rows are available, the five kernels of this list stay registered without
// a stored twin.
#define RF_D2D_MARK_STORED_TWIN(Name)                                                              \
    MarkD2DPixelShaderStoredTwin(&D2DEffect##Name##Kernel, &D2DEffect##Name##Words);
        RF_D2D_STORED_TWIN_PIXEL_SHADERS(RF_D2D_MARK_STORED_TWIN)
#undef RF_D2D_MARK_STORED_TWIN
    }
}
