#include "platform/mfc/DragDrop.h"

#include "tests/platform/mfc/Harness.h"
#include "tests/platform/mfc/RecordingWnd.h"

#include <cstring>
#include <string>

namespace {

constexpr RECT kTargetRect{300, 200, 500, 400};

struct Seen {
    std::string event;
    CPoint point;
    std::vector<int32_t> payload;
    std::vector<std::wstring> files;
};

// Accepts the editor's own payload and file lists with a copy, as the track viewer does.
class RecordingTarget : public COleDropTarget {
public:
    explicit RecordingTarget(UINT format) : m_format(format) {}
    std::vector<Seen> seen;
    bool accept = true;

    DROPEFFECT OnDragEnter(CWnd*, COleDataObject* data, DWORD, CPoint point) override {
        return Record("enter", data, point);
    }
    DROPEFFECT OnDragOver(CWnd*, COleDataObject* data, DWORD, CPoint point) override {
        return Record("over", data, point);
    }
    void OnDragLeave(CWnd*) override { seen.push_back({"leave", {}, {}, {}}); }
    BOOL OnDrop(CWnd*, COleDataObject* data, DROPEFFECT effect, CPoint point) override {
        Record("drop", data, point);
        return effect == DROPEFFECT_COPY;
    }

private:
    DROPEFFECT Record(const char* event, COleDataObject* data, CPoint point) {
        Seen s{event, point, {}, {}};
        if (HGLOBAL block = data->GetGlobalData(static_cast<CLIPFORMAT>(m_format))) {
            const auto* p = static_cast<const int32_t*>(GlobalLock(block));
            s.payload.assign(p, p + GlobalSize(block) / sizeof(int32_t));
            GlobalUnlock(block);
            GlobalFree(block);
        }
        if (HGLOBAL block = data->GetGlobalData(CF_HDROP)) {
            auto drop = reinterpret_cast<HDROP>(block);
            const UINT count = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
            for (UINT i = 0; i < count; ++i) {
                std::wstring name(DragQueryFile(drop, i, nullptr, 0) + 1, L'\0');
                DragQueryFile(drop, i, name.data(), static_cast<UINT>(name.size()));
                name.pop_back();
                s.files.push_back(name);
            }
            DragFinish(drop);
        }
        const bool known = !s.payload.empty() || !s.files.empty();
        seen.push_back(std::move(s));
        return accept && known ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    }
    UINT m_format;
};

std::vector<std::string> Events(const RecordingTarget& t) {
    std::vector<std::string> names;
    for (const Seen& s : t.seen)
        names.push_back(s.event);
    return names;
}

class DragDropTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(window.CreatePopup(kTargetRect));
        ASSERT_TRUE(target.Register(&window));
    }
    void TearDown() override {
        target.Revoke();
        WindowTest::TearDown();
    }
    DROPEFFECT DragPayload(const std::vector<int32_t>& payload, POINT screen) {
        COleDataSource source;
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, payload.size() * sizeof(int32_t));
        std::memcpy(GlobalLock(block), payload.data(), payload.size() * sizeof(int32_t));
        GlobalUnlock(block);
        source.CacheGlobalData(static_cast<CLIPFORMAT>(format), block);
        rf::mfc::test::AnswerNextDrag(window.m_hWnd, screen);
        return source.DoDragDrop(DROPEFFECT_COPY);
    }
    const UINT format = RegisterClipboardFormat(L"RF_DRAGDROP");
    RecordingWnd window;
    RecordingTarget target{format};
};

} // namespace

TEST_F(DragDropTest, AnInProcessDragCarriesThePayloadBytesToTheTargetWithItsPoint) {
    // kind 3, two items, ids 17 and 40000
    const std::vector<int32_t> payload{3, 2, 17, 40000};
    EXPECT_EQ(DragPayload(payload, POINT{kTargetRect.left + 50, kTargetRect.top + 40}),
              DROPEFFECT_COPY);
    ASSERT_EQ(Events(target), (std::vector<std::string>{"enter", "over", "drop"}));
    for (const Seen& s : target.seen) {
        SCOPED_TRACE(s.event);
        EXPECT_EQ(s.payload, payload);
        EXPECT_EQ(s.point, CPoint(50, 40));
        EXPECT_TRUE(s.files.empty());
    }
}

TEST_F(DragDropTest, ARefusedDragEndsWithoutADropAndWithNoEffect) {
    target.accept = false;
    EXPECT_EQ(DragPayload({1, 1, 5}, POINT{kTargetRect.left + 5, kTargetRect.top + 5}),
              DROPEFFECT_NONE);
    EXPECT_EQ(Events(target), (std::vector<std::string>{"enter", "over", "leave"}));
}

TEST_F(DragDropTest, FilesFromTheDesktopArriveAsAFileList) {
    const std::vector<std::wstring> paths{L"/home/ed/clips/take 1.mp4",
                                          L"/media/\u00e9t\u00e9.wav"};
    EXPECT_EQ(rf::mfc::test::DropFilesOn(window.m_hWnd,
                                         POINT{kTargetRect.left + 10, kTargetRect.top + 90}, paths),
              DROPEFFECT_COPY);
    ASSERT_EQ(Events(target), (std::vector<std::string>{"enter", "over", "drop"}));
    EXPECT_EQ(target.seen.back().files, paths);
    EXPECT_EQ(target.seen.back().point, CPoint(10, 90));
    EXPECT_TRUE(target.seen.back().payload.empty());
}

TEST_F(DragDropTest, DragQueryFileCountsMeasuresAndCutsNames) {
    HDROP drop = CreateDropFiles({L"/a/long-name.mov", L"/b"}, POINT{7, 9});
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0), 2u);
    EXPECT_EQ(DragQueryFile(drop, 0, nullptr, 0), 16u);
    wchar_t shortBuffer[6];
    EXPECT_EQ(DragQueryFile(drop, 0, shortBuffer, 6), 5u);
    EXPECT_STREQ(shortBuffer, L"/a/lo");
    EXPECT_EQ(DragQueryFile(drop, 2, shortBuffer, 6), 0u);
    POINT pt{};
    EXPECT_TRUE(DragQueryPoint(drop, &pt));
    EXPECT_EQ(pt.x, 7);
    EXPECT_EQ(pt.y, 9);
    DragFinish(drop);
}

TEST_F(DragDropTest, AWindowWithoutARegisteredTargetTakesNoDrop) {
    target.Revoke();
    EXPECT_EQ(rf::mfc::test::DropFilesOn(
                  window.m_hWnd, POINT{kTargetRect.left + 1, kTargetRect.top + 1}, {L"/x.png"}),
              DROPEFFECT_NONE);
    EXPECT_TRUE(target.seen.empty());
}
