// The kernels ("compiled pixel shaders") of the program's custom effects: one list, from which
// the kernels are registered under their shader names at start-up and from which the build
// writes one "D2DCustomEffects/D2DEffect<Name>.cso" per entry, holding that name.
//
// An entry X(Name) stands for the kernel D2DEffect<Name>Kernel, which the effect class of that
// name defines; the list grows with the effect classes.
#pragma once

#include "platform/d2d/PixelShader.h"

#include <string>
#include <vector>

// The kernels of the adjustment effects.
#define RF_D2D_ADJUSTMENT_PIXEL_SHADERS(X)                                                         \
    X(PortionMosaic)                                                                               \
    X(RGB)                                                                                         \
    X(BlackAndWhite)                                                                               \
    X(Exposure)                                                                                    \
    X(Vibrance)                                                                                    \
    X(Vignette)                                                                                    \
    X(Reflection)                                                                                  \
    X(TVWall)                                                                                      \
    X(VerticalDivide)                                                                              \
    X(PartialMosaic)                                                                               \
    X(Emboss)                                                                                      \
    X(HueShift)                                                                                    \
    X(Mirror)                                                                                      \
    X(ColorFence)                                                                                  \
    X(Season)                                                                                      \
    X(Shake)                                                                                       \
    X(Pane)                                                                                        \
    X(RemoveColor)

// The kernels of the transitions: those that cut or recolour the picture in place, then those
// that move it.
#define RF_D2D_TRANSITION_PIXEL_SHADERS(X)                                                         \
    X(Fade)                                                                                        \
    X(FadeThroughBlack)                                                                            \
    X(FadeThroughWhite)                                                                            \
    X(Barn)                                                                                        \
    X(Blinds)                                                                                      \
    X(Checkerboard)                                                                                \
    X(Strips) X(Iris) X(RadialWipe) X(Wheel) X(Spiral) X(GradientWipe) X(ZigZag) X(Pixelate)       \
        X(Insert) X(DepositUp) X(Fold) X(Flip) X(Cube) X(Skew) X(RoundZoom) X(Ripple) X(PuzzleIn)  \
            X(PuzzleOut) X(Stretch) X(CircleStretch)

// The kernels of the effects with textures and inner graphs.
#define RF_D2D_GRAPH_EFFECT_PIXEL_SHADERS(X)                                                       \
    X(3DLUT)                                                                                       \
    X(UnsharpMask)                                                                                 \
    X(LCE)                                                                                         \
    X(PhotoEffect)                                                                                 \
    X(WhiteBalance)

// The kernels of the photo filters' single-shader effects (sources in develop/).
#define RF_D2D_PHOTO_PIXEL_SHADERS(X) X(AddSolidColor) X(Dehaze) X(SkinTune)

#define RF_D2D_PIXEL_SHADERS(X)                                                                    \
    RF_D2D_ADJUSTMENT_PIXEL_SHADERS(X)                                                             \
    RF_D2D_TRANSITION_PIXEL_SHADERS(X)                                                             \
    RF_D2D_GRAPH_EFFECT_PIXEL_SHADERS(X) RF_D2D_PHOTO_PIXEL_SHADERS(X)

// Kernels of draw transforms that are not effects of their own: X(Name) stands for the kernel
// D2DTransform<Name>Kernel under the shader name "D2DTransform<Name>".
#define RF_D2D_TRANSFORM_SHADERS(X)                                                                \
    X(HybridSmooth)                                                                                \
    X(HybridSmoothRGB)                                                                             \
    X(DenoiseNLM)                                                                                  \
    X(DenoiseSWA)                                                                                  \
    X(DehazeClarity)

// The adjustment kernels that place input pixels (or transparent black), and the partial mosaic,
// which mixes each with another one: each has a twin D2DEffect<Name>Words over 8-bit pixels.
#define RF_D2D_PLACING_PIXEL_SHADERS(X)                                                            \
    X(PortionMosaic)                                                                               \
    X(PartialMosaic) X(Reflection) X(TVWall) X(VerticalDivide) X(Mirror) X(Shake) X(Pane)

// The adjustment kernels with a twin D2DEffect<Name>Words that writes the 8-bit pixels their
// output is stored as (used only where it is stored as it is).
#define RF_D2D_STORED_TWIN_PIXEL_SHADERS(X)                                                        \
    X(HueShift) X(RemoveColor) X(Vignette) X(Emboss) X(Season)

#define RF_D2D_DECLARE_KERNEL(Name)                                                                \
    void D2DEffect##Name##Kernel(const D2D1ShaderArgs& args, LONG y, float* row);
RF_D2D_PIXEL_SHADERS(RF_D2D_DECLARE_KERNEL)
#undef RF_D2D_DECLARE_KERNEL
#define RF_D2D_DECLARE_TRANSFORM_KERNEL(Name)                                                      \
    void D2DTransform##Name##Kernel(const D2D1ShaderArgs& args, LONG y, float* row);
RF_D2D_TRANSFORM_SHADERS(RF_D2D_DECLARE_TRANSFORM_KERNEL)
#undef RF_D2D_DECLARE_TRANSFORM_KERNEL
#define RF_D2D_DECLARE_WORDS_KERNEL(Name)                                                          \
    void D2DEffect##Name##Words(const D2D1ShaderArgs& args, const D2D1ShaderWords& input, LONG y,  \
                                std::uint32_t* row);
RF_D2D_PLACING_PIXEL_SHADERS(RF_D2D_DECLARE_WORDS_KERNEL)
RF_D2D_STORED_TWIN_PIXEL_SHADERS(RF_D2D_DECLARE_WORDS_KERNEL)
#undef RF_D2D_DECLARE_WORDS_KERNEL

// The shader names of the list ("D2DEffect<Name>").
inline std::vector<std::string> D2DPixelShaderNames() {
    std::vector<std::string> names;
#define RF_D2D_NAME(Name) names.push_back("D2DEffect" #Name);
    RF_D2D_PIXEL_SHADERS(RF_D2D_NAME)
#undef RF_D2D_NAME
#define RF_D2D_TRANSFORM_NAME(Name) names.push_back("D2DTransform" #Name);
    RF_D2D_TRANSFORM_SHADERS(RF_D2D_TRANSFORM_NAME)
#undef RF_D2D_TRANSFORM_NAME
    return names;
}

// Registers every kernel of the list under its shader name.
void RegisterD2DPixelShaders();
