/*
 * Gives the Direct2D code its common helpers: value conversions, failure reports, shader file
 * loading, swap-chain targets, pattern brushes and look-up textures. Failed Direct2D calls go
 * through ReportD2DFailure, which writes a debugger line and, for a missing interface, asks the
 * main thread for a message box; one atomic flag limits that box to a single attempt per run. The
 * look-up overloads differ only in entry format and meet in one routine that creates the texture
 * or updates an existing one. Shader loading builds a path beside the program, reads the whole
 * file and hands the bytes to the effect context.
 */
#include "effects/Direct2DUtils.h"

#include "effects/D2DCustomEffect.h"
#include "effects/Direct2DContextWrapper.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/PixelConversion.h"
#include "imaging/PixelFormat.h"
#include "platform/mfc/MainThreadCall.h"
#include "platform/mfc/MessageBox.h"
#include "platform/mfc/ResourcePictures.h"
#include "platform/mfc/Resources.h"
#include "platform/mfc/WinGdi.h"
#include "platform/win/DebugOutput.h"
#include "platform/win/Log.h"
#include "platform/win/Paths.h"
#include "platform/win/ShellPath.h"
#include "platform/win/TextConversion.h"

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr char kFile[] = "Direct2DUtils";

// Null or empty text gives an empty string, and so does a failed conversion.
std::wstring Widen(const char* text) {
    if (!text || !*text)
        return {};
    // A length of -1 makes the count include the terminator: "abc" gives 4. The string is sized
    // for that and then cut to 3, so no stray zero stays at its end.
    const int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (n <= 0)
        return {};
    std::wstring wide(std::size_t(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), n);
    wide.resize(std::size_t(n - 1));
    return wide;
}

std::atomic<bool> g_unsupportedShown{false};

// Run through CallOnMainThread. The buffers start zeroed, so a text that is not loaded shows as
// empty.
void ShowUnsupportedBox() {
    wchar_t caption[300] = {};
    wchar_t text[2000] = {};
    LoadString(nullptr, IDS_D2D_UNSUPPORTED_CAPTION, caption, int(std::size(caption)));
    LoadString(nullptr, IDS_D2D_UNSUPPORTED_TEXT, text, int(std::size(text)));
    MessageBox(nullptr, text, caption, MB_OK | MB_ICONWARNING);
}

// An existing texture is updated in place and the context is not used; otherwise the context
// creates one. With neither, the result is E_INVALIDARG, which is reported too. The operation name
// and line come from the public function, so the report points there and not here.
HRESULT CreateOrUpdateTexture(const char* operation, int line, ID2D1EffectContext* context,
                              UINT32 width, UINT32 height, D2D1_BUFFER_PRECISION precision,
                              D2D1_CHANNEL_DEPTH channels, UINT32 bytesPerEntry, const BYTE* data,
                              ComPtr<ID2D1ResourceTexture>& texture) {
    const UINT32 extents[2] = {width, height};
    // A two-dimensional texture needs one stride, the bytes per row, and the rows must be packed
    // without padding. For 256 x 4 entries of 16 bytes the stride is 4096 and the size 16384.
    const UINT32 strides[1] = {width * bytesPerEntry};
    const UINT32 size = width * height * bytesPerEntry;
    HRESULT hr = E_INVALIDARG;
    if (texture) {
        // The update starts at the origin and covers the given width and height. Precision and
        // channel depth play no part here, so the data must match the format the texture was
        // created with.
        const UINT32 minimum[2] = {0, 0};
        hr = texture->Update(minimum, extents, strides, 2, data, size);
    } else if (context) {
        // Clamping makes a coordinate outside the table read its edge entry, and the linear filter
        // blends between neighbouring entries.
        const D2D1_EXTEND_MODE extend[2] = {D2D1_EXTEND_MODE_CLAMP, D2D1_EXTEND_MODE_CLAMP};
        const D2D1_RESOURCE_TEXTURE_PROPERTIES properties{
            extents, 2, precision, channels, D2D1_FILTER_MIN_MAG_MIP_LINEAR, extend};
        hr = context->CreateResourceTexture(nullptr, &properties, data, strides, size, &texture);
    }
    if (FAILED(hr)) {
        ReportD2DFailure(hr, kFile, line, operation);
        return hr;
    }
    return S_OK;
}

} // namespace

D2D1_RECT_F ToD2DRectF(const RECT& rect) {
    return {FLOAT(rect.left), FLOAT(rect.top), FLOAT(rect.right), FLOAT(rect.bottom)};
}

// The colour channels are not multiplied by the alpha. COLORREF 0x000080FF at 50 percent gives red
// 1, green 128 / 255 (about 0.5), blue 0 and alpha 0.5.
D2D1_COLOR_F ColorRefToD2DColor(COLORREF color, int opacityPercent) {
    return {GetRValue(color) / 255.f, GetGValue(color) / 255.f, GetBValue(color) / 255.f,
            FLOAT(opacityPercent) * 0.01f};
}

// The translation moves to the fourth row, and z passes through unchanged.
D2D1_MATRIX_4X4_F Matrix3x2To4x4(const D2D1_MATRIX_3X2_F& m) {
    return {m._11, m._12, 0, 0, m._21, m._22, 0, 0, 0, 0, 1, 0, m._31, m._32, 0, 1};
}

// Treats the point as the row vector (x, y, 0, 1) and divides by the resulting w, which must not
// be zero. For a matrix from Matrix3x2To4x4, w is 1 and the division changes nothing. With an
// identity matrix whose _14 is 0.01, the point (100, 40) has w = 2 and lands on (50, 20).
D2D1_POINT_2F TransformPointPerspective(const D2D1_MATRIX_4X4_F& m, FLOAT x, FLOAT y) {
    const FLOAT w = x * m._14 + y * m._24 + m._44;
    return {(x * m._11 + y * m._21 + m._41) / w, (x * m._12 + y * m._22 + m._42) / w};
}

D2D1_BLEND_MODE MapBlendModeToD2D(int blendMode) {
    switch (blendMode) {
    case 1:
        return D2D1_BLEND_MODE_SCREEN;
    case 2:
        return D2D1_BLEND_MODE_MULTIPLY;
    // Linear dodge and burn: the CPU compositor's formulas for these two ids are other
    // functions, so the two paths differ here on purpose.
    case 3:
        return D2D1_BLEND_MODE_LINEAR_DODGE;
    case 4:
        return D2D1_BLEND_MODE_LINEAR_BURN;
    case 5:
        return D2D1_BLEND_MODE_OVERLAY;
    case 6:
        return D2D1_BLEND_MODE_DIFFERENCE;
    case 8:
        return D2D1_BLEND_MODE_LIGHTEN;
    case 9:
        return D2D1_BLEND_MODE_HARD_LIGHT;
    case 10:
        return D2D1_BLEND_MODE_SOFT_LIGHT;
    case 11:
        return D2D1_BLEND_MODE_HUE;
    case 12:
        return D2D1_BLEND_MODE_SATURATION;
    case 13:
        return D2D1_BLEND_MODE_COLOR;
    case 14:
        return D2D1_BLEND_MODE_LUMINOSITY;
    case 15:
        return D2D1_BLEND_MODE_DISSOLVE;
    case 16:
        return D2D1_BLEND_MODE_EXCLUSION;
    case 17:
        return D2D1_BLEND_MODE_VIVID_LIGHT;
    case 18:
        return D2D1_BLEND_MODE_PIN_LIGHT;
    case 19:
        return D2D1_BLEND_MODE_LINEAR_LIGHT;
    case 20:
        return D2D1_BLEND_MODE_HARD_MIX;
    case 21:
        return D2D1_BLEND_MODE_SUBTRACT;
    case 22:
        return D2D1_BLEND_MODE_DIVISION;
    case 23:
        return D2D1_BLEND_MODE_DARKER_COLOR;
    case 24:
        return D2D1_BLEND_MODE_LIGHTER_COLOR;
    // Id 28 shares Screen with id 1, so the mapping cannot be reversed.
    case 28:
        return D2D1_BLEND_MODE_SCREEN;
    // Within the range 1 to 28, ids 7 and 25 to 27 also end here and darken.
    default:
        return D2D1_BLEND_MODE_DARKEN;
    }
}

DXGI_FORMAT PixelFormatToDXGIFormat(int pixelFormatCode) {
    switch (pixelFormatCode) {
    case PF_BGRA32:
        return DXGI_FORMAT_B8G8R8A8_UNORM;
    case PF_RGBA64:
        return DXGI_FORMAT_R16G16B16A16_UNORM;
    // The grey byte becomes the alpha channel, so Direct2D sees such an image as coverage and not
    // as a grey picture.
    case PF_GRAY8:
        return DXGI_FORMAT_A8_UNORM;
    default:
        return DXGI_FORMAT_UNKNOWN;
    }
}

// Derived from the conversion itself, so a format added there counts as uploadable without a
// change here.
bool IsD2DUploadableFormat(int pixelFormatCode) {
    return PixelFormatToDXGIFormat(pixelFormatCode) != DXGI_FORMAT_UNKNOWN;
}

void ReportD2DError(HRESULT code, const char* sourceFile, int line, const char* operation) {
    // The widened strings are temporaries that live until the end of this statement, which keeps
    // their pointers valid during the call.
    DebugPrint(L"   *** D2D ERROR *** 0x%X occurred in %s at line %d in function %s\n",
               unsigned(code), Widen(sourceFile).c_str(), line, Widen(operation).c_str());
}

void ShowD2DUnsupportedMessage() {
    // A modal box per failure would stop every frame of a render thread; the first one tells
    // the user, the others only the debugger output.
    if (g_unsupportedShown.exchange(true)) {
        OutputDebugStringW(L"   *** D2D feature not supported (message already shown) ***\n");
        return;
    }
    // The flag is already set at this point, so if the call cannot be made, later failures do not
    // try the box again.
    if (!CallOnMainThread(&ShowUnsupportedBox))
        LogWarning("effects", "unsupported-feature message: no application to show it");
}

// E_NOINTERFACE is what a query for an interface the installed system lacks returns, hence the
// message to the user for this code alone.
void ReportD2DFailure(HRESULT code, const char* sourceFile, int line, const char* operation) {
    ReportD2DError(code, sourceFile, line, operation);
    if (code == E_NOINTERFACE)
        ShowD2DUnsupportedMessage();
}

namespace {

// The outputs are written only after the last byte has been read, so a failure leaves them as they
// were. The loud flag changes nothing but the debugger lines.
bool ReadWholeFile(const wchar_t* path, std::unique_ptr<BYTE[]>* bytes, DWORD* count, bool loud) {
    if (!path || !*path || !bytes || !count)
        return false;
    const int fd = ::open(WideToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Closes the descriptor on every return below, early ones included.
    struct FileCloser {
        int fd;
        ~FileCloser() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    // Directories and other special files are refused, as is a size above 0x7FFFFFFF; a size that
    // passes fits the DWORD count.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 0x7FFFFFFF) {
        if (loud)
            OutputDebugStringW(L"    GetFileSize() FAILED in LoadEffectFromFile()\n");
        return false;
    }
    const std::size_t size = std::size_t(st.st_size);
    // An empty file succeeds with a count of 0, and the one-byte buffer keeps the pointer
    // non-null.
    auto buffer = std::make_unique<BYTE[]>(size ? size : 1);
    std::size_t done = 0;
    // One read may deliver fewer bytes than asked for, so the loop goes on from where it stopped.
    // A read of 0 before the expected size means the file has become shorter, which counts as a
    // failure.
    while (done < size) {
        const ssize_t n = ::read(fd, buffer.get() + done, size - done);
        if (n <= 0) {
            if (loud)
                OutputDebugStringW(L"    ReadFile FAILED in LoadEffectFromFile()\n");
            return false;
        }
        done += std::size_t(n);
    }
    *bytes = std::move(buffer);
    *count = DWORD(size);
    return true;
}

} // namespace

bool LoadEffectFromFile(const wchar_t* path, std::unique_ptr<BYTE[]>* bytes, DWORD* count) {
    return ReadWholeFile(path, bytes, count, true);
}

bool LoadEffectFromFileQuietly(const wchar_t* path, std::unique_ptr<BYTE[]>* bytes, DWORD* count) {
    return ReadWholeFile(path, bytes, count, false);
}

std::wstring CustomEffectFilePath(const wchar_t* fileName) {
    wchar_t path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A length that reaches MAX_PATH means the program path was cut off, so it cannot be used.
    if (n == 0 || n >= MAX_PATH || !fileName)
        return {};
    std::wstring folder(path, n);
    // Either kind of separator ends the folder part: "/opt/app/program" with the file name
    // "blur.bin" becomes "/opt/app/D2DCustomEffects/blur.bin".
    const std::size_t cut = folder.find_last_of(L"\\/");
    if (cut == std::wstring::npos)
        return {};
    folder.resize(cut);
    std::wstring result = folder + L'/' + kCustomEffectsFolder + L'/' + fileName;
    // MAX_PATH counts the terminator, so the longest path accepted has 259 characters.
    if (result.size() >= MAX_PATH)
        return {};
    return result;
}

HRESULT LoadPixelShaderFromCustomEffectsFolder(ID2D1EffectContext* context, REFGUID shaderId,
                                               const wchar_t* fileName) {
    std::unique_ptr<BYTE[]> bytes;
    DWORD count = 0;
    const std::wstring path = CustomEffectFilePath(fileName);
    // An unknown program path arrives here as an empty string, which the reader rejects, so this
    // one test covers that case as well.
    if (!context || !LoadEffectFromFile(path.c_str(), &bytes, &count))
        return E_FAIL;
    const HRESULT hr = context->LoadPixelShader(shaderId, bytes.get(), count);
    if (FAILED(hr))
        ReportD2DFailure(hr, kFile, __LINE__, "LoadPixelShaderFromCustomEffectsFolder");
    return hr;
}

bool CreateSwapChainBitmap(IDXGISwapChain1* swapChain, CDirect2DContextWrapper* wrapper,
                           ComPtr<ID2D1Bitmap1>& target) {
    if (!swapChain || !wrapper)
        return false;
    ComPtr<IDXGISurface> surface;
    HRESULT hr =
        swapChain->GetBuffer(0, rf_uuidof<IDXGISurface>(), reinterpret_cast<void**>(&surface));
    if (FAILED(hr)) {
        ReportD2DFailure(hr, kFile, __LINE__, "CreateSwapChainBitmap");
        return false;
    }
    // The format has to agree with that of the swap chain. The alpha is ignored, 96 DPI makes one
    // unit equal one pixel, and CANNOT_DRAW is needed because a back buffer made only as a render
    // target cannot serve as a drawing source.
    const D2D1_BITMAP_PROPERTIES1 properties{{DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_IGNORE},
                                             96.f,
                                             96.f,
                                             D2D1_BITMAP_OPTIONS_TARGET |
                                                 D2D1_BITMAP_OPTIONS_CANNOT_DRAW,
                                             nullptr};
    ComPtr<ID2D1DeviceContext> context = wrapper->GetDeviceContext();
    // A wrapper without a context is turned into E_POINTER, so it takes the same report path as a
    // failed call.
    hr = context ? context->CreateBitmapFromDxgiSurface(surface.Get(), &properties, &target)
                 : E_POINTER;
    if (FAILED(hr)) {
        ReportD2DFailure(hr, kFile, __LINE__, "CreateSwapChainBitmap");
        return false;
    }
    return true;
}

namespace {

// The pattern's pixels as B8G8R8A8 rows; false when there is none.
bool PatternPixels(int patternType, std::vector<BYTE>* pixels, UINT32* width, UINT32* height,
                   UINT32* pitch) {
    if (patternType == 0) {
        *width = *height = 32;
        *pitch = 32 * 4;
        pixels->assign(std::size_t(*pitch) * 32, 0);
        for (UINT32 y = 0; y < 32; ++y)
            for (UINT32 x = 0; x < 32; ++x) {
                // Gives squares of 16 pixels: (0, 0) and (16, 16) are both 100, while (16, 0) and
                // (0, 16) are 200.
                const BYTE grey = ((y < 16) == (x < 16)) ? 100 : 200;
                BYTE* p = pixels->data() + y * *pitch + x * 4;
                p[0] = p[1] = p[2] = grey;
                p[3] = 255;
            }
        return true;
    }
    // Every type but 0 and 1 would take the strip; CreateD2DPatternBrush lets only 0 to 2 through.
    const UINT id = patternType == 1 ? IDB_D2D_PATTERN_SQUARE : IDB_D2D_PATTERN_STRIP;
    const auto bitmap = static_cast<HBITMAP>(
        LoadImage(nullptr, MAKEINTRESOURCE(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    const std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
    if (!bitmap || !factory) {
        if (bitmap)
            DeleteObject(bitmap);
        LogError("effects", "pattern brush %d: bitmap %u not loaded", patternType, id);
        return false;
    }
    CDIBPtr image = factory->GetDIBFromBitmap(bitmap);
    // The brush bitmap is declared as 32-bit BGRA, so pictures stored with 24 bits are converted
    // first.
    if (image && image->GetPixelFormat() != PF_BGRA32)
        image = ConvertDIB(image, PF_BGRA32);
    if (!image) {
        LogError("effects", "pattern brush %d: bitmap %u not converted", patternType, id);
        return false;
    }
    *width = UINT32(image->GetWidth());
    *height = UINT32(image->GetHeight());
    *pitch = UINT32(image->GetStride());
    // Copies the whole block in one go, padding included, which requires the rows to follow one
    // another in memory from row 0. The pitch returned carries the same stride.
    const BYTE* rows = image->GetRow(0);
    pixels->assign(rows, rows + std::size_t(*pitch) * *height);
    return true;
}

} // namespace

void CreateD2DPatternBrush(ID2D1DeviceContext* target, ComPtr<ID2D1BitmapBrush>& brush,
                           int patternType) {
    if (!target || brush || patternType < 0 || patternType > 2)
        return;
    std::vector<BYTE> pixels;
    UINT32 width = 0, height = 0, pitch = 0;
    if (!PatternPixels(patternType, &pixels, &width, &height, &pitch))
        return;
    const D2D1_BITMAP_PROPERTIES1 properties{
        {DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED},
        0.f,
        0.f,
        D2D1_BITMAP_OPTIONS_NONE,
        nullptr};
    ComPtr<ID2D1Bitmap1> bitmap;
    HRESULT hr = target->CreateBitmap({width, height}, pixels.data(), pitch, &properties, &bitmap);
    if (FAILED(hr)) {
        ReportD2DFailure(hr, kFile, __LINE__, "CreateD2DPatternBrush");
        return;
    }
    // The caller's holder is filled only at the very end, so after a failure it is still empty and
    // a later call can try again.
    ComPtr<ID2D1BitmapBrush> made;
    hr = target->CreateBitmapBrush(bitmap.Get(), nullptr, nullptr, &made);
    if (FAILED(hr)) {
        ReportD2DFailure(hr, kFile, __LINE__, "CreateD2DPatternBrush");
        return;
    }
    // Without wrapping, the brush would stretch its edge pixels beyond the first tile.
    made->SetExtendModeX(D2D1_EXTEND_MODE_WRAP);
    made->SetExtendModeY(D2D1_EXTEND_MODE_WRAP);
    brush = std::move(made);
}

HRESULT CreateOrUpdateResourceTextureLUT2D1(ID2D1EffectContext* context, UINT32 width,
                                            UINT32 height, const float* values,
                                            ComPtr<ID2D1ResourceTexture>& texture) {
    return CreateOrUpdateTexture("CreateOrUpdateResourceTextureLUT2D1", __LINE__, context, width,
                                 height, D2D1_BUFFER_PRECISION_32BPC_FLOAT, D2D1_CHANNEL_DEPTH_1, 4,
                                 reinterpret_cast<const BYTE*>(values), texture);
}

HRESULT CreateOrUpdateResourceTextureLUT2D1(ID2D1EffectContext* context, UINT32 width,
                                            UINT32 height, std::function<float(float, float)> f,
                                            ComPtr<ID2D1ResourceTexture>& texture) {
    // At least two entries per side are needed, since the coordinates are divided by width - 1 and
    // height - 1. A width of 5 samples f at 0, 0.25, 0.5, 0.75 and 1, so both ends are hit
    // exactly.
    if (width < 2 || height < 2 || !f)
        return E_INVALIDARG;
    std::vector<float> table(std::size_t(width) * height);
    for (UINT32 i = 0; i < height; ++i)
        for (UINT32 j = 0; j < width; ++j)
            table[std::size_t(i) * width + j] =
                f(float(j) / float(width - 1), float(i) / float(height - 1));
    // Frees whatever the function object holds before the upload, as the table is complete by now.
    f = nullptr;
    return CreateOrUpdateResourceTextureLUT2D1(context, width, height, table.data(), texture);
}

HRESULT CreateOrUpdateResourceTextureLUT2D4(ID2D1EffectContext* context, UINT32 width,
                                            UINT32 height, const BYTE* data,
                                            ComPtr<ID2D1ResourceTexture>& texture) {
    // One entry is four channels of one byte, hence 4 bytes.
    return CreateOrUpdateTexture("CreateOrUpdateResourceTextureLUT2D4", __LINE__, context, width,
                                 height, D2D1_BUFFER_PRECISION_8BPC_UNORM, D2D1_CHANNEL_DEPTH_4, 4,
                                 data, texture);
}

HRESULT CreateOrUpdateResourceTextureLUT2D4(ID2D1EffectContext* context, UINT32 width,
                                            UINT32 height, const float* data,
                                            ComPtr<ID2D1ResourceTexture>& texture) {
    // One entry is four floats, hence 16 bytes. The texture keeps full float precision, so values
    // are not limited to the range 0 to 1 as in the byte version.
    return CreateOrUpdateTexture("CreateOrUpdateResourceTextureLUT2D4", __LINE__, context, width,
                                 height, D2D1_BUFFER_PRECISION_32BPC_FLOAT, D2D1_CHANNEL_DEPTH_4,
                                 16, reinterpret_cast<const BYTE*>(data), texture);
}
