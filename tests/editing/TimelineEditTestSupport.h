// What the tests of the document's timeline operations share: the three-track document, the
// whole model as project text (to prove that an undo and a redo restore it exactly), and still
// clips on any track.
#pragma once

#include "TimedCommandTestSupport.h"
#include "document/MediaInfoManager.h"
#include "document/ProjectFile.h"
#include "document/TImage.h"

#include <functional>
#include <string>
#include <vector>

class TimelineEditTest : public ThreeTrackCommandTest {
protected:
    // The project text without the playhead and handle times, which no command restores. The
    // document's extent is brought up to date first: clips placed by a test leave it behind.
    // Without the media bin when an operation also imports files, which is a step of its own.
    std::string Model() {
        document.MoveTo(CTimeStamp());
        Json::Value root = BuildProjectJson(document, 0, 0);
        for (const char* key : {"leftselection", "rightselection", "playhead"})
            root["timeline"].removeMember(key);
        if (!m_withMediaBin)
            root.removeMember("mediabin");
        return root.toStyledString();
    }
    void CompareMediaBin(bool compare) { m_withMediaBin = compare; }
    static size_t UndoCount() { return CCommandHistory::Instance().GetUndoCount(); }

    // Runs the operation, which must record exactly one undo step; undoing it gives back the
    // model from before and redoing it the model from after, twice over.
    void ExpectOneStep(const std::function<void()>& operation) {
        const std::string before = Model();
        const size_t entries = UndoCount();
        operation();
        ExpectOneStepSince(before, entries);
    }
    // The same for a gesture whose live state (a drag's ghosts) stood between: one step since
    // the model was `before` with `entries` in the history.
    void ExpectOneStepSince(const std::string& before, size_t entries) {
        ASSERT_EQ(UndoCount(), entries + 1) << "one undo step";
        const std::string after = Model();
        EXPECT_NE(after, before) << "the step changes the model";
        for (int round = 0; round < 2; ++round) {
            CCommandHistory::Instance().Undo();
            EXPECT_TRUE(Model() == before) << "undo, round " << round << ":\n" << Model();
            CCommandHistory::Instance().Redo();
            EXPECT_TRUE(Model() == after) << "redo, round " << round << ":\n" << Model();
        }
    }
    // Runs the operation, which must record nothing and change nothing.
    void ExpectNoStep(const std::function<void()>& operation) {
        const std::string before = Model();
        const size_t entries = UndoCount();
        operation();
        EXPECT_EQ(UndoCount(), entries) << "no undo step";
        EXPECT_TRUE(Model() == before) << "the model changed:\n" << Model();
    }

    // A probed item of the document's media bin: a video (with sound) unless the name ends in
    // ".png".
    CMediaInfo* Import(const std::string& name) {
        CMediaInfoManager& bin = *document.GetMediaInfoManager();
        CMediaInfoManager::ItemList items;
        std::vector<CString> rejected;
        bin.CreateItemsForFiles({folder.File(name)}, 0, items, rejected);
        if (items.size() != 1) {
            ADD_FAILURE() << name << " makes no item";
            return nullptr;
        }
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0)
            items[0]->ProbeWith(prober);
        else
            items[0]->ProbeWith(videoProber);
        bin.AddItems(items);
        return items[0].get();
    }

    // A still clip over [from, to] on the track, laid out on a 55-pixel row.
    std::shared_ptr<CTImage> AddStill(CTTrack& on, CTimeStamp from, CTimeStamp to) {
        auto clip = std::make_shared<CTImage>(&on, &document, item.get());
        clip->SetBegin(from);
        clip->SetEnd(to);
        clip->SetInternalEnd(to.Minus(from));
        on.AddChild(clip);
        clip->LayoutOnTrack(CRect(0, 0, 100000, 55));
        return clip;
    }

private:
    bool m_withMediaBin = true;
};
