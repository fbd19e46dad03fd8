// The shared toolkit of the Direct2D code: conversions between the program's types and the
// drawing layer's, the failure report, the unsupported-feature message, the shader file reader,
// the swap-chain target, pattern brushes and the look-up textures of custom effects.
#pragma once

#include "platform/d2d/D2DInterfaces.h"
#include "platform/d2d/Dxgi.h"
#include "platform/win/Rect.h"

#include <functional>
#include <memory>

class CDirect2DContextWrapper;

// Ids of the texts and pictures of this toolkit.
constexpr UINT IDS_D2D_UNSUPPORTED_CAPTION = 8221;
constexpr UINT IDS_D2D_UNSUPPORTED_TEXT = 8222;
constexpr UINT IDB_D2D_PATTERN_SQUARE = 8832; // 200 x 200, 24 bits
constexpr UINT IDB_D2D_PATTERN_STRIP = 8896;  // 200 x 50, 24 bits

// The folder beside the program that holds the compiled pixel shaders.
inline constexpr wchar_t kCustomEffectsFolder[] = L"D2DCustomEffects";

// --- conversions
D2D1_RECT_F ToD2DRectF(const RECT& rect);
// Red from the low byte; alpha is the opacity percent / 100.
D2D1_COLOR_F ColorRefToD2DColor(COLORREF color, int opacityPercent);
D2D1_MATRIX_4X4_F Matrix3x2To4x4(const D2D1_MATRIX_3X2_F& m);
D2D1_POINT_2F TransformPointPerspective(const D2D1_MATRIX_4X4_F& m, FLOAT x, FLOAT y);
// Program blend-mode ids 1-28. Id 0 ("Normal") has no blend mode: callers draw it with the
// composite effect and never pass it here (it would darken, as every unlisted id does).
D2D1_BLEND_MODE MapBlendModeToD2D(int blendMode);
// 296 -> B8G8R8A8, 48 -> R16G16B16A16, 72 -> A8; every other code UNKNOWN.
DXGI_FORMAT PixelFormatToDXGIFormat(int pixelFormatCode);
bool IsD2DUploadableFormat(int pixelFormatCode);

// --- diagnostics
// "   *** D2D ERROR *** 0x%X occurred in %s at line %d in function %s\n" to the debugger output.
void ReportD2DError(HRESULT code, const char* sourceFile, int line, const char* operation);
// The warning that the computer lacks a graphics feature the program needs (strings 8222 and
// 8221). Shown once per run, on the main thread, whichever thread asks; later calls only write
// a line to the debugger output.
void ShowD2DUnsupportedMessage();
// ReportD2DError, then the unsupported message when the code is E_NOINTERFACE.
void ReportD2DFailure(HRESULT code, const char* sourceFile, int line, const char* operation);

// --- files
// Reads a whole file. False for an empty path or a file that cannot be opened (silently), or
// when its size or its bytes cannot be read (with a debugger line). On success the caller owns
// the bytes.
bool LoadEffectFromFile(const wchar_t* path, std::unique_ptr<BYTE[]>* bytes, DWORD* count);
// The path of a shader file in the program's "D2DCustomEffects" folder; empty when the program
// path is unknown or the path would not fit in 260 characters.
std::wstring CustomEffectFilePath(const wchar_t* fileName);
// Reads the shader file from the program's "D2DCustomEffects" folder and loads it under the id:
// E_FAIL (no report) when the file cannot be read, else the result of LoadPixelShader.
HRESULT LoadPixelShaderFromCustomEffectsFolder(ID2D1EffectContext* context, REFGUID shaderId,
                                               const wchar_t* fileName);

// --- bitmaps, brushes and textures
bool CreateSwapChainBitmap(IDXGISwapChain1* swapChain, CDirect2DContextWrapper* wrapper,
                           ComPtr<ID2D1Bitmap1>& target);
// Pattern 0: a 32 x 32 grey checker; 1 and 2: bitmaps 8832 and 8896. Only when the target is
// there and the holder is empty; the brush tiles in both directions. Main thread (pictures).
void CreateD2DPatternBrush(ID2D1DeviceContext* target, ComPtr<ID2D1BitmapBrush>& brush,
                           int patternType);
HRESULT CreateOrUpdateResourceTextureLUT2D1(ID2D1EffectContext* context, UINT32 width,
                                            UINT32 height, const float* values,
                                            ComPtr<ID2D1ResourceTexture>& texture);
// Entry (row i, column j) = f(j / (width - 1), i / (height - 1)); width and height at least 2.
HRESULT CreateOrUpdateResourceTextureLUT2D1(ID2D1EffectContext* context, UINT32 width,
                                            UINT32 height, std::function<float(float, float)> f,
                                            ComPtr<ID2D1ResourceTexture>& texture);
HRESULT CreateOrUpdateResourceTextureLUT2D4(ID2D1EffectContext* context, UINT32 width,
                                            UINT32 height, const BYTE* data,
                                            ComPtr<ID2D1ResourceTexture>& texture);
HRESULT CreateOrUpdateResourceTextureLUT2D4(ID2D1EffectContext* context, UINT32 width,
                                            UINT32 height, const float* data,
                                            ComPtr<ID2D1ResourceTexture>& texture);
