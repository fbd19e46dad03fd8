// The fixture of the command tests: a main window that records the document-changed message, a
// current document with two tracks that a recording observer listens to, the settings over a
// scratch registry, and an empty history.
#pragma once

#include "CommandWindow.h"
#include "NotificationTestSupport.h"
#include "controls/DpiScale.h"
#include "document/CurrentDocument.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "document/Timeline.h"
#include "editing/Command.h"
#include "editing/CommandHistory.h"
#include "platform/mfc/TestSupport.h"
#include "platform/mfc/WinApp.h"
#include "platform/win/Registry.h"
#include "settings/Options.h"
#include "shell/MultiLanguage.h"
#include "tests/platform/mfc/Harness.h"
#include "tests/platform/mfc/RecordingWnd.h"
#include "tests/platform/win/TempFolder.h"

#include <memory>
#include <string>
#include <vector>

class CommandTest : public WindowTest, protected CommandWindow {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        CDpiScale::SetScreenDpi(96, 96);
        CTimeline::GetInstance().SetZoomLevel(40);
        SetMultiLanguage(nullptr);
        RegistryCloseStore();
        env = std::make_unique<ScopedEnv>("QOR_REGISTRY_PATH", registry.File("registry.sqlite3"));
        settings = std::make_unique<COptions>(L"Software\\Qor Systems\\Kestra Reelforge\\40");
        SetOptions(settings.get());
        document.NewDocument();
        track = std::dynamic_pointer_cast<CTTrack>(document.GetChildAt(1));
        ASSERT_TRUE(track);
        ASSERT_TRUE(AttachCommandWindow(document));
    }
    void TearDown() override {
        DetachCommandWindow();
        SetOptions(nullptr);
        settings.reset();
        RegistryCloseStore();
        env.reset();
        WindowTest::TearDown();
    }

    // Forgets what setting up told the observer and the main window, and the modified mark.
    void Settle() {
        rf::mfc::test::PumpMessages();
        observer.Take();
        main.log.clear();
        document.SetModified(0);
    }
    // Every Execute, Undo and Redo so far marked the document and told the main window once.
    void ExpectEpilogue(int posts) {
        EXPECT_EQ(document.IsModified(), 1);
        rf::mfc::test::PumpMessages();
        EXPECT_EQ(main.Count(kMsgDocumentChanged), posts);
    }
    // The kinds the observer received since the last call.
    std::vector<int> Kinds() {
        std::vector<int> kinds;
        for (const auto& data : observer.received)
            kinds.push_back(data.kind);
        observer.received.clear();
        return kinds;
    }
    static CCommandHistory& History() { return CCommandHistory::Instance(); }
    static size_t UndoCount() { return History().GetUndoCount(); }
    static int Row() { return CDpiScale::ScaleYByStep(17); }

    // Adds the clip to the track (the first real one unless another is given).
    template <typename Clip>
    std::shared_ptr<Clip> Place(std::shared_ptr<Clip> clip, CTimeStamp begin, CTimeStamp end,
                                CTTrack* on = nullptr) {
        clip->SetBegin(begin);
        clip->SetEnd(end);
        (on ? on : track.get())->AddChild(clip);
        return clip;
    }

    TempFolder registry;
    std::unique_ptr<ScopedEnv> env;
    std::unique_ptr<COptions> settings;
    CTDocument document;
    std::shared_ptr<CTTrack> track;
};

inline std::string Show(const CTimeStamp& t) {
    return std::to_string(t.seconds) + ":" + std::to_string(t.frames) + ":" +
           std::to_string(t.thousandths);
}
