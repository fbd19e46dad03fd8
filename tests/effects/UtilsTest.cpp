/*
 * Tests the Direct2D helpers: value conversions, error reports, shader file readers, lookup
 * textures and the pattern brush. The plain conversions need no device, while the tests on the
 * fixture use its wrapper and context. Some state outlives a single call and is put back by hand
 * or by scope: files in the program's shader folder, queued message box answers and the effect
 * context kept in a static member. Debug output is captured in short scopes, so that each check
 * sees only the text of its own calls.
 */
#include "EffectsTestSupport.h"
#include "TestEffects.h"
#include "effects/Direct2DUtils.h"
#include "imaging/PixelFormat.h"
#include "platform/mfc/MessageBox.h"
#include "platform/mfc/ModalAnswers.h"
#include "platform/mfc/ResourcePictures.h"
#include "platform/mfc/Resources.h"
#include "platform/mfc/TestSupport.h"
#include "platform/mfc/WinGdi.h"
#include "platform/win/DebugOutput.h"
#include "platform/win/NativePath.h"
#include "platform/win/Paths.h"

#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The folder the program itself reads shaders from; ShaderFileReader checks that
// CustomEffectFilePath gives the same place.
fs::path EffectsFolder() {
    return fs::path(GetProgramFolder()) / "D2DCustomEffects";
}

// A file of the program's shader folder for the length of a test.
class ShaderFile {
public:
    // Null and empty contents differ: null puts a directory under the name, an empty string a file
    // of zero bytes. Whatever an earlier run left under that name is removed first, since a
    // leftover directory would keep the file from being written.
    ShaderFile(const char* name, const std::string* contents) : path_(EffectsFolder() / name) {
        fs::create_directories(EffectsFolder());
        fs::remove_all(path_);
        // The stream is a temporary, so it is flushed and closed at the end of the statement and
        // the file is complete when the constructor returns.
        if (contents)
            std::ofstream(path_, std::ios::binary) << *contents;
        else
            fs::create_directory(path_); // there, but no file to read
    }
    ~ShaderFile() { fs::remove_all(path_); }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

// A minimal effect that keeps the effect context it is given, so that the tests can make
// textures on it.
class ContextKeeper final : public CD2DCustomEffect<ContextKeeper> {
public:
    static constexpr CLSID kClassId = MakeGuid("5B7A0E21-93C4-4F0B-A8D2-6E1F3C9B0A07");
    static constexpr GUID kShaderId = MakeGuid("5B7A0E21-93C4-4F0B-A8D2-6E1F3C9B0A08");
    static constexpr const wchar_t* kShaderFile = L"D2DEffectTestIdentity.cso";
    static constexpr const wchar_t* kXml = kTestIdentityXml;
    static constexpr D2DEffectSlot kSlots[] = {{L"Progress", 0}, {L"Radius", 1}};
    // Static because Direct2D makes the object and the test never holds it. Each new instance
    // overwrites the pointer, and the test that uses it has to reset it.
    inline static ComPtr<ID2D1EffectContext> s_context;
    HRESULT Initialize(ID2D1EffectContext* context, ID2D1TransformGraph* graph) override {
        // Kept before the base class runs, so the context is there whatever the base returns.
        s_context = ComPtr<ID2D1EffectContext>(context);
        return CD2DCustomEffect::Initialize(context, graph);
    }
};

} // namespace

using UtilsTest = EffectsTest;

TEST(Direct2DUtils, Conversions) {
    // A COLORREF holds red in its lowest byte, so 0x0000FF is pure red. The second argument is a
    // percentage: 50 becomes an alpha of 0.5.
    const D2D1_COLOR_F red = ColorRefToD2DColor(0x0000FF, 50);
    EXPECT_EQ(red.r, 1.f);
    EXPECT_EQ(red.g, 0.f);
    EXPECT_EQ(red.b, 0.f);
    EXPECT_FLOAT_EQ(red.a, 0.5f);
    const D2D1_RECT_F r = ToD2DRectF(RECT{1, -2, 30, 40});
    EXPECT_EQ(r.left, 1.f);
    EXPECT_EQ(r.top, -2.f);
    EXPECT_EQ(r.bottom, 40.f);

    // The third pair, 6 and 7, is the translation and moves to the fourth row; the z row and
    // column stay those of the identity. For the point (1, 1) that gives x = 2 + 4 + 6 = 12 and y
    // = 3 + 5 + 7 = 15.
    const D2D1_MATRIX_4X4_F m = Matrix3x2To4x4({2, 3, 4, 5, 6, 7});
    const float expected[16] = {2, 3, 0, 0, 4, 5, 0, 0, 0, 0, 1, 0, 6, 7, 0, 1};
    EXPECT_EQ(std::memcmp(&m, expected, sizeof expected), 0);
    const D2D1_POINT_2F p = TransformPointPerspective(m, 1, 1);
    EXPECT_FLOAT_EQ(p.x, 12.f);
    EXPECT_FLOAT_EQ(p.y, 15.f);
    D2D1_MATRIX_4X4_F w = D2D1::IdentityMatrix4x4();
    // At x = 3 the divisor is 4, so (3, 8) lands on (0.75, 2). An affine matrix has a divisor of 1
    // and would not show a missing division.
    w._14 = 1; // w = x + 1
    const D2D1_POINT_2F q = TransformPointPerspective(w, 3, 8);
    EXPECT_FLOAT_EQ(q.x, 0.75f);
    EXPECT_FLOAT_EQ(q.y, 2.f);

    // The ids are not the Direct2D enum values, so a cast would not do: id 2 is multiply, which
    // Direct2D numbers 0. Ids 25 to 28 repeat modes that lower ids already have.
    const struct {
        int id;
        D2D1_BLEND_MODE mode;
    } blends[] = {{1, D2D1_BLEND_MODE_SCREEN},        {2, D2D1_BLEND_MODE_MULTIPLY},
                  {3, D2D1_BLEND_MODE_LINEAR_DODGE},  {4, D2D1_BLEND_MODE_LINEAR_BURN},
                  {5, D2D1_BLEND_MODE_OVERLAY},       {6, D2D1_BLEND_MODE_DIFFERENCE},
                  {7, D2D1_BLEND_MODE_DARKEN},        {8, D2D1_BLEND_MODE_LIGHTEN},
                  {9, D2D1_BLEND_MODE_HARD_LIGHT},    {10, D2D1_BLEND_MODE_SOFT_LIGHT},
                  {11, D2D1_BLEND_MODE_HUE},          {12, D2D1_BLEND_MODE_SATURATION},
                  {13, D2D1_BLEND_MODE_COLOR},        {14, D2D1_BLEND_MODE_LUMINOSITY},
                  {15, D2D1_BLEND_MODE_DISSOLVE},     {16, D2D1_BLEND_MODE_EXCLUSION},
                  {17, D2D1_BLEND_MODE_VIVID_LIGHT},  {18, D2D1_BLEND_MODE_PIN_LIGHT},
                  {19, D2D1_BLEND_MODE_LINEAR_LIGHT}, {20, D2D1_BLEND_MODE_HARD_MIX},
                  {21, D2D1_BLEND_MODE_SUBTRACT},     {22, D2D1_BLEND_MODE_DIVISION},
                  {23, D2D1_BLEND_MODE_DARKER_COLOR}, {24, D2D1_BLEND_MODE_LIGHTER_COLOR},
                  {25, D2D1_BLEND_MODE_DARKEN},       {26, D2D1_BLEND_MODE_DARKEN},
                  {27, D2D1_BLEND_MODE_DARKEN},       {28, D2D1_BLEND_MODE_SCREEN}};
    for (const auto& b : blends)
        EXPECT_EQ(MapBlendModeToD2D(b.id), b.mode) << b.id;

    // Grey of 8 bits travels as an alpha-only format. The formats without a counterpart give
    // DXGI_FORMAT_UNKNOWN, and the second check below ties the yes-or-no helper to the same table.
    const struct {
        int code;
        DXGI_FORMAT format;
    } formats[] = {
        {PF_BGRA32, DXGI_FORMAT_B8G8R8A8_UNORM}, {PF_RGBA64, DXGI_FORMAT_R16G16B16A16_UNORM},
        {PF_GRAY8, DXGI_FORMAT_A8_UNORM},        {PF_BGR24, DXGI_FORMAT_UNKNOWN},
        {PF_GRAY16, DXGI_FORMAT_UNKNOWN},        {PF_PALETTE8, DXGI_FORMAT_UNKNOWN},
        {PF_NONE, DXGI_FORMAT_UNKNOWN}};
    for (const auto& f : formats) {
        EXPECT_EQ(PixelFormatToDXGIFormat(f.code), f.format) << f.code;
        EXPECT_EQ(IsD2DUploadableFormat(f.code), f.format != DXGI_FORMAT_UNKNOWN) << f.code;
    }
}

TEST(Direct2DUtils, ReportLine) {
    CDebugOutputCapture capture;
    // The code is above the range of a signed 32-bit number, hence the cast. The report has to
    // print it as eight hex digits, not as a negative number.
    ReportD2DError(HRESULT(0x887A0004), "Direct2DManager", 123,
                   "CDirect2DManager::CreateDirect2DDeviceContextFromFactory");
    EXPECT_EQ(capture.Text(), L"   *** D2D ERROR *** 0x887A0004 occurred in Direct2DManager at "
                              L"line 123 in function "
                              L"CDirect2DManager::CreateDirect2DDeviceContextFromFactory\n");
}

TEST(Direct2DUtils, UnsupportedMessageIsShownOnceOnTheMainThread) {
    rf::mfc::test::EnsureApplication();
    // Two answers are queued although one box is expected. The one left over is the proof, further
    // down, that no second box took it.
    rf::mfc::test::AnswerNextMessageBox(IDOK);
    rf::mfc::test::AnswerNextMessageBox(IDOK);
    CDebugOutputCapture capture;
    // The first failure comes from a render thread; the box waits for the main thread.
    std::thread([] { ReportD2DFailure(E_NOINTERFACE, "Direct2DUtils", 1, "Render"); }).join();
    ReportD2DFailure(E_NOINTERFACE, "Direct2DUtils", 2, "Render");
    ReportD2DFailure(E_FAIL, "Direct2DUtils", 3, "Render");
    // The box of the worker's failure can only appear while this thread handles its messages, so
    // nothing may be checked before this.
    rf::mfc::test::PumpMessages();
    const rf::mfc::test::ShownMessageBox* shown = rf::mfc::test::LastMessageBox();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->caption, *rf::mfc::ProgramResources().FindString(IDS_D2D_UNSUPPORTED_CAPTION));
    EXPECT_EQ(shown->text, *rf::mfc::ProgramResources().FindString(IDS_D2D_UNSUPPORTED_TEXT));
    EXPECT_FALSE(shown->text.empty());
    EXPECT_EQ(shown->type & MB_ICONMASK, MB_ICONWARNING);
    EXPECT_TRUE(rf::mfc::detail::TakeMessageBoxAnswer().has_value())
        << "one box only: the second answer is still unused";
    // All three failures are logged, box or no box, but only one of the later two adds the note
    // that the message was already shown.
    EXPECT_EQ(Count(capture.Text(), L"D2D ERROR"), 3);
    EXPECT_EQ(Count(capture.Text(), L"message already shown"), 1);
    // Answers left in the queue would be taken by the boxes of later tests.
    rf::mfc::test::ClearAnswers();
}

TEST(Direct2DUtils, ShaderFileReader) {
    std::unique_ptr<BYTE[]> bytes;
    // Starts at 7 so that the count of 0 for the empty file is seen to be written by the reader.
    DWORD count = 7;
    {
        CDebugOutputCapture capture;
        EXPECT_FALSE(LoadEffectFromFile(L"/nonexistent/D2DEffectNone.cso", &bytes, &count));
        EXPECT_FALSE(LoadEffectFromFile(L"", &bytes, &count));
        EXPECT_TRUE(capture.Texts().empty()) << "a missing file is silent";
    }
    const std::string empty;
    // A directory exists under the name but has no file size to read, which tells this failure
    // from a missing file: it is reported once, where a missing file is not.
    ShaderFile unreadable("D2DEffectTestUnreadable.cso", nullptr);
    {
        CDebugOutputCapture capture;
        EXPECT_FALSE(LoadEffectFromFile(WidePath(unreadable.Path()).c_str(), &bytes, &count));
        ASSERT_EQ(capture.Texts().size(), 1u);
        EXPECT_EQ(capture.Text(), L"    GetFileSize() FAILED in LoadEffectFromFile()\n");
    }
    {
        CDebugOutputCapture capture;
        EXPECT_FALSE(
            LoadEffectFromFileQuietly(WidePath(unreadable.Path()).c_str(), &bytes, &count));
        EXPECT_TRUE(capture.Texts().empty()) << "the silent reader";
    }
    ShaderFile zero("D2DEffectTestZero.cso", &empty);
    // Zero bytes count as a successful read here. Refusing them is left to the shader loader,
    // which FolderLoaderCases covers.
    EXPECT_TRUE(LoadEffectFromFile(WidePath(zero.Path()).c_str(), &bytes, &count));
    EXPECT_EQ(count, 0u);
    const std::string name = "D2DEffectTestIdentity";
    ShaderFile named("D2DEffectTestNamed.cso", &name);
    ASSERT_TRUE(LoadEffectFromFile(WidePath(named.Path()).c_str(), &bytes, &count));
    // The string is built from the count, since nothing promises a terminating zero after the
    // bytes.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.get()), count), name);
    EXPECT_EQ(CustomEffectFilePath(L"D2DEffectTestNamed.cso"), WidePath(named.Path()));
}

TEST_F(UtilsTest, FolderLoaderCases) {
    // Comes first because the last case loads a file that names one of these kernels.
    RegisterTestKernels();
    {
        CDebugOutputCapture capture;
        EXPECT_FALSE(CreateCustomD2DEffect<CD2DEffectTestFolder>(*wrapper)) << "missing";
        EXPECT_TRUE(capture.Texts().empty());
    }
    {
        const std::string empty;
        // Lives only in this block, so the file is gone again before the next case writes its own.
        ShaderFile zero("D2DEffectTestFolder.cso", &empty);
        CDebugOutputCapture capture;
        EXPECT_FALSE(CreateCustomD2DEffect<CD2DEffectTestFolder>(*wrapper)) << "zero bytes";
        // Unlike the missing file, the empty one is reported, exactly once and under the name of
        // the loading function.
        EXPECT_EQ(Count(capture.Text(), L"occurred in Direct2DUtils"), 1);
        EXPECT_EQ(Count(capture.Text(), L"in function LoadPixelShaderFromCustomEffectsFolder\n"),
                  1);
    }
    {
        // The file holds the name of a test kernel and not compiled shader code, and that is
        // enough for the effect to be made.
        const std::string name = "D2DEffectTestIdentity";
        ShaderFile good("D2DEffectTestFolder.cso", &name);
        EXPECT_TRUE(CreateCustomD2DEffect<CD2DEffectTestFolder>(*wrapper));
    }
}

TEST_F(UtilsTest, ResourceTexturesAreCreatedOnceThenUpdated) {
    RegisterTestKernels();
    // The effect itself is dropped at once; it is made only so that Initialize stores its context.
    ASSERT_TRUE(CreateCustomD2DEffect<ContextKeeper>(*wrapper));
    ComPtr<ID2D1EffectContext> effectContext = ContextKeeper::s_context;
    ASSERT_TRUE(effectContext);
    ComPtr<ID2D1ResourceTexture> texture;
    // A table of 3 by 2 with one float per entry, so six values.
    const float values[6] = {0, 0.2f, 0.4f, 0.6f, 0.8f, 1};
    EXPECT_EQ(CreateOrUpdateResourceTextureLUT2D1(effectContext.Get(), 3, 2, values, texture),
              S_OK);
    ASSERT_TRUE(texture);
    ID2D1ResourceTexture* const made = texture.Get();
    // The same size again, now filled from a function of u and v. The texture passed in is not
    // null this time, so the call has to write into it.
    EXPECT_EQ(CreateOrUpdateResourceTextureLUT2D1(
                  effectContext.Get(), 3, 2, [](float u, float v) { return u * v; }, texture),
              S_OK);
    EXPECT_EQ(texture.Get(), made) << "updated, not made again";
    // A width of 1 is refused with E_INVALIDARG.
    EXPECT_EQ(CreateOrUpdateResourceTextureLUT2D1(
                  effectContext.Get(), 1, 2, [](float, float) { return 0.f; }, texture),
              E_INVALIDARG);

    ComPtr<ID2D1ResourceTexture> bytes4, floats4;
    // Four channels for each of 2 by 2 entries make 16 values. The byte and float overloads each
    // get a texture of their own, since both reuse the one they are given.
    const BYTE b[16] = {};
    const float f[16] = {};
    EXPECT_EQ(CreateOrUpdateResourceTextureLUT2D4(effectContext.Get(), 2, 2, b, bytes4), S_OK);
    EXPECT_EQ(CreateOrUpdateResourceTextureLUT2D4(effectContext.Get(), 2, 2, f, floats4), S_OK);
    ID2D1ResourceTexture* const made4 = bytes4.Get();
    EXPECT_EQ(CreateOrUpdateResourceTextureLUT2D4(effectContext.Get(), 2, 2, b, bytes4), S_OK);
    EXPECT_EQ(bytes4.Get(), made4);
    // The static pointer would otherwise hold the context after the fixture has taken its device
    // down.
    ContextKeeper::s_context.Reset();
}

TEST_F(UtilsTest, CheckerPatternBrushIsMadeOnceAndTiles) {
    ComPtr<ID2D1BitmapBrush> brush;
    CreateD2DPatternBrush(context.Get(), brush, 0);
    ASSERT_TRUE(brush);
    ID2D1BitmapBrush* const first = brush.Get();
    CreateD2DPatternBrush(context.Get(), brush, 0);
    EXPECT_EQ(brush.Get(), first) << "repeated paints reuse the first brush";
    EXPECT_EQ(brush->GetExtendModeX(), D2D1_EXTEND_MODE_WRAP);
    EXPECT_EQ(brush->GetExtendModeY(), D2D1_EXTEND_MODE_WRAP);
    ComPtr<ID2D1BitmapBrush> other;
    CreateD2DPatternBrush(context.Get(), other, 3);
    EXPECT_FALSE(other) << "an unknown type makes nothing";
    // Without a context the call returns quietly and leaves the brush empty.
    CreateD2DPatternBrush(nullptr, other, 0);
    EXPECT_FALSE(other);

    ComPtr<ID2D1Bitmap1> target = MakeBitmap(70, 40, DXGI_FORMAT_B8G8R8A8_UNORM);
    context->SetTarget(target.Get());
    Frame([&] { context->FillRectangle({0, 0, 70, 40}, brush.Get()); });
    context->SetTarget(nullptr);
    // The samples fit squares of 16 pixels, dark where column plus row is even. (50, 36) is column
    // 3, row 2, so light; (66, 5) is column 4, row 0, so dark. Points beyond 32 check that the
    // pattern repeats.
    const struct {
        UINT32 x, y, grey;
    } samples[] = {{0, 0, 100},  {20, 0, 200},  {0, 20, 200}, {20, 20, 100},
                   {40, 5, 100}, {50, 36, 200}, {66, 5, 100}};
    // Multiplying by 0x010101 puts the grey into all three colours: 100 gives 0x646464, opaque.
    for (const auto& s : samples)
        EXPECT_EQ(Pixel(target.Get(), s.x, s.y), 0xFF000000u | s.grey * 0x010101u)
            << s.x << ", " << s.y;
}

TEST(Direct2DUtils, PatternBitmapsAreDrawnIntoTheProgramResources) {
    rf::mfc::test::EnsureApplication();
    // A separate set read straight from the built file, so the test doesn't depend on what the
    // program has loaded.
    rf::mfc::ResourceSet set;
    const fs::path file = fs::path(RF_PROGRAM_DIR) / "resources" / "effects.rfres";
    std::string error;
    ASSERT_TRUE(set.AddFile(WidePath(file), &error)) << error;
    const struct {
        UINT id;
        int width, height;
    } bitmaps[] = {{IDB_D2D_PATTERN_SQUARE, 200, 200}, {IDB_D2D_PATTERN_STRIP, 200, 50}};
    for (const auto& b : bitmaps) {
        const std::wstring* picture = set.FindPicture(rf::mfc::PictureKind::Bitmap, b.id);
        ASSERT_NE(picture, nullptr) << b.id;
        // The picture entry is a file path. LR_CREATEDIBSECTION keeps the depth stored in the
        // file; without it the bitmap would take the display's format and the check for 24 bits
        // would say nothing about the file.
        auto bitmap = static_cast<HBITMAP>(LoadImage(nullptr, picture->c_str(), IMAGE_BITMAP, 0, 0,
                                                     LR_LOADFROMFILE | LR_CREATEDIBSECTION));
        ASSERT_NE(bitmap, nullptr) << "drawn by the theme-art generator: " << b.id;
        BITMAP info{};
        ASSERT_NE(GetObject(bitmap, sizeof info, &info), 0);
        EXPECT_EQ(info.bmWidth, b.width);
        EXPECT_EQ(info.bmHeight, b.height);
        EXPECT_EQ(info.bmBitsPixel, 24);
        // LoadImage without LR_SHARED leaves the bitmap to the caller, who has to delete it.
        DeleteObject(bitmap);
    }
    // The same two texts that the box for unsupported systems shows.
    EXPECT_NE(set.FindString(IDS_D2D_UNSUPPORTED_CAPTION), nullptr);
    EXPECT_NE(set.FindString(IDS_D2D_UNSUPPORTED_TEXT), nullptr);
}
