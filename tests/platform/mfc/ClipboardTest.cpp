/*
 * Checks the clipboard functions: text and registered formats going in and out, and the rule that
 * one window at a time has the clipboard open. Data travels in global memory blocks, and the order
 * is open, empty, set, close, then open again to read. A block passes to the clipboard when
 * SetClipboardData succeeds; until then the caller must free it.
 */
#include "platform/mfc/Clipboard.h"

#include "tests/platform/mfc/Harness.h"
#include "tests/platform/mfc/RecordingWnd.h"

#include <cstring>
#include <string>

namespace {

// Clipboard data must be in movable memory, which has to be locked to get a pointer to it.
HGLOBAL BlockOf(const void* bytes, std::size_t size) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    std::memcpy(GlobalLock(block), bytes, size);
    GlobalUnlock(block);
    return block;
}

// Takes the length from the block's size, so zero bytes inside the data are kept.
std::string BytesOf(HANDLE block) {
    const auto* p = static_cast<const char*>(GlobalLock(block));
    std::string bytes(p, GlobalSize(block));
    GlobalUnlock(block);
    return bytes;
}

class ClipboardTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(wnd.CreatePopup(RECT{0, 0, 100, 100}));
    }
    void TearDown() override {
        // Some tests end with the clipboard still open, which would make the next test's
        // OpenClipboard fail. The result is ignored because it may already be closed.
        CloseClipboard();
        WindowTest::TearDown();
    }
    RecordingWnd wnd;
};

} // namespace

TEST_F(ClipboardTest, UnicodeTextMakesARoundTrip) {
    const std::wstring text = L"Clip \u00e9t\u00e9 \u65e5\u672c \U0001F3AC";
    ASSERT_TRUE(OpenClipboard(wnd.m_hWnd));
    ASSERT_TRUE(EmptyClipboard());
    // The added 1 stores the terminator, which the reader below needs to find the end of the text.
    EXPECT_NE(SetClipboardData(CF_UNICODETEXT,
                               BlockOf(text.c_str(), (text.size() + 1) * sizeof(wchar_t))),
              nullptr);
    ASSERT_TRUE(CloseClipboard());

    EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    ASSERT_NE(data, nullptr);
    const auto* got = static_cast<const wchar_t*>(GlobalLock(data));
    EXPECT_EQ(std::wstring(got), text);
    GlobalUnlock(data);
}

TEST_F(ClipboardTest, ARegisteredFormatKeepsItsBytesBesideTheText) {
    const UINT format = RegisterClipboardFormat(L"RF_TIMELINE_CLIP");
    // Registered formats have numbers from 0xC000 up, apart from the predefined ones such as
    // CF_UNICODETEXT.
    EXPECT_GE(format, 0xC000u);
    // Names are compared without regard to case, yet the name read back below keeps the spelling
    // first registered.
    EXPECT_EQ(RegisterClipboardFormat(L"rf_timeline_clip"), format);
    EXPECT_NE(RegisterClipboardFormat(L"RF_OTHER"), format);
    wchar_t name[64];
    EXPECT_EQ(GetClipboardFormatName(format, name, 64), 16);
    EXPECT_STREQ(name, L"RF_TIMELINE_CLIP");

    // The length is given explicitly because the payload contains zero bytes, at which a plain C
    // string would end.
    const std::string payload("\x03\x00\x00\x00\x00\xff\x7f\x00", 8);
    const wchar_t text[] = L"3 clips";
    ASSERT_TRUE(OpenClipboard(wnd.m_hWnd));
    EmptyClipboard();
    SetClipboardData(format, BlockOf(payload.data(), payload.size()));
    SetClipboardData(CF_UNICODETEXT, BlockOf(text, sizeof(text)));
    CloseClipboard();

    ASSERT_TRUE(OpenClipboard(wnd.m_hWnd));
    HANDLE data = GetClipboardData(format);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(BytesOf(data), payload);
    EXPECT_STREQ(static_cast<const wchar_t*>(GlobalLock(GetClipboardData(CF_UNICODETEXT))), text);
    EXPECT_EQ(GetClipboardData(RegisterClipboardFormat(L"RF_OTHER")), nullptr);
    EmptyClipboard();
    EXPECT_EQ(GetClipboardData(format), nullptr);
    EXPECT_FALSE(IsClipboardFormatAvailable(format));
}

TEST_F(ClipboardTest, TheClipboardRefusesWorkWhileClosedOrOpenedByAnother) {
    const wchar_t text[] = L"x";
    HGLOBAL block = BlockOf(text, sizeof(text));
    // Nothing has opened the clipboard yet, so every call here must fail, including the close.
    EXPECT_FALSE(EmptyClipboard());
    EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, block), nullptr);
    EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), nullptr);
    EXPECT_FALSE(CloseClipboard());
    // The refused block still belongs to the caller.
    EXPECT_EQ(GlobalFree(block), nullptr);

    RecordingWnd other;
    ASSERT_TRUE(other.CreatePopup(RECT{0, 0, 50, 50}));
    ASSERT_TRUE(OpenClipboard(wnd.m_hWnd));
    // Refused while the first window has it open; the same call succeeds once that window has
    // closed it.
    EXPECT_FALSE(OpenClipboard(other.m_hWnd));
    CloseClipboard();
    EXPECT_TRUE(OpenClipboard(other.m_hWnd));
}
