// The clips of the media kinds on the current document, a main window that counts the
// document-changed posts and an observer that writes every notification down, for the tests of
// the commands on clips' timed properties.
#pragma once

#include "CommandWindow.h"
#include "NotificationTestSupport.h"
#include "document/CurrentDocument.h"
#include "document/ElementFactories.h"
#include "document/TTrack.h"
#include "editing/Command.h"
#include "editing/CommandHistory.h"
#include "platform/mfc/WinApp.h"
#include "tests/document/SoundClipTestSupport.h"
#include "tests/platform/mfc/RecordingWnd.h"

#include <functional>
#include <string>
#include <vector>

class TimedCommandTest : public SoundClipTest, protected CommandWindow {
protected:
    void SetUp() override {
        SoundClipTest::SetUp();
        ASSERT_TRUE(AttachCommandWindow(document));
    }
    void TearDown() override {
        DetachCommandWindow();
        rf::mfc::test::PumpMessages();
        // Clips a test left on other tracks stop their waveform watchers before the media
        // items go.
        for (const auto& child : document.GetChildren())
            if (const auto other = std::dynamic_pointer_cast<CTTrack>(child);
                other && other != track)
                while (other->GetChildCount() > 0)
                    other->RemoveChildAt(0);
        SoundClipTest::TearDown();
    }

    static CTimeStamp Sec(int seconds, int frames = 0) { return CTimeStamp(seconds, frames); }

    // Runs one Execute, Undo or Redo on a document marked unmodified, checks the epilogue (the
    // document marked modified, one document-changed post) and returns the notifications.
    std::vector<std::string> Step(const std::function<void()>& step) {
        document.SetModified(0);
        rf::mfc::test::PumpMessages();
        main.log.clear();
        observer.Take();
        step();
        EXPECT_EQ(document.IsModified(), 1) << "the epilogue marks the document";
        rf::mfc::test::PumpMessages();
        EXPECT_EQ(main.Count(kMsgDocumentChanged), 1) << "the epilogue posts once";
        return observer.Take();
    }
    std::vector<std::string> Undo() {
        return Step([] { CCommandHistory::Instance().Undo(); });
    }
    std::vector<std::string> Redo() {
        return Step([] { CCommandHistory::Instance().Redo(); });
    }
    // The kinds of the lines, in order.
    static std::vector<int> Kinds(const std::vector<std::string>& lines) {
        std::vector<int> kinds;
        for (const std::string& line : lines)
            kinds.push_back(std::stoi(line));
        return kinds;
    }
    // The lines of one kind.
    static std::vector<std::string> Only(const std::vector<std::string>& lines, int kind) {
        std::vector<std::string> out;
        for (const std::string& line : lines)
            if (std::stoi(line) == kind)
                out.push_back(line);
        return out;
    }
};

// Three real tracks: two empty ones inserted above the fixture's own, which is then at position
// 3.
class ThreeTrackCommandTest : public TimedCommandTest {
protected:
    void SetUp() override {
        TimedCommandTest::SetUp();
        for (int i = 0; i < 2; ++i)
            document.InsertChildAt(CreateTrackElement(&document, 0), 1);
    }
    std::shared_ptr<CTTrack> At(int position) const {
        return std::dynamic_pointer_cast<CTTrack>(document.GetChildAt(position));
    }
    static std::string Show(const CTimeStamp& t) {
        return std::to_string(t.seconds) + ":" + std::to_string(t.frames);
    }
};
