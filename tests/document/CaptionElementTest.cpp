/*
 * These tests cover a caption element from creation to its place among other tracks. The first
 * fixture makes a fresh document and uses its track at position 1; tests there write a caption to
 * JSON and read it back, cut it into pieces, clear its text under the undo history, and send it
 * mouse presses that may also change its neighbours or call the track view. The second fixture
 * stacks three tracks and asks the document which caption is uppermost at a given time. Most tests
 * are tables of cases run in a loop, some of which share one caption between cases.
 */
#include "CaptionTestSupport.h"
#include "PaintTestSupport.h"
#include "document/TCaption.h"
#include "editing/CommandHistory.h"
#include "platform/mfc/GdiObject.h"

#include <json/reader.h>
#include <json/writer.h>

namespace {

class CaptionElementTest : public CaptionSettingsTest {
protected:
    void SetUp() override {
        CaptionSettingsTest::SetUp();
        document.NewDocument();
        // Position 0 holds the virtual track, so the first track for clips is child 1.
        track = std::static_pointer_cast<CTTrack>(document.GetChildAt(1));
    }
    // Times are whole seconds. Equal from and to give a caption without length, which the move
    // test relies on. The track shares ownership, so the caption stays in the document after the
    // returned pointer is gone.
    std::shared_ptr<CTCaption> Add(int from, int to, const std::vector<std::wstring>& text = {}) {
        auto caption = std::make_shared<CTCaption>(track.get(), &document);
        caption->SetBegin(CTimeStamp(from, 0));
        caption->SetEnd(CTimeStamp(to, 0));
        FillText(caption->GetTextInfo(), text);
        track->AddChild(caption);
        return caption;
    }
    static std::string Dump(const CTextInfo& text) {
        std::string out;
        // Paragraphs count from 1. No paragraph and one empty paragraph both give an empty string,
        // so callers that must tell them apart also check the paragraph count.
        for (int p = 1; p <= text.GetParagraphCount(); ++p) {
            out += p > 1 ? "|" : "";
            out += text.ParagraphAt(p)->GetText().ToUtf8();
        }
        return out;
    }
    static Json::Value Parse(const char* json) {
        Json::Value value;
        Json::CharReaderBuilder builder;
        std::string errors;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        // EXPECT is used because an ASSERT returns without a value and cannot stand in a function
        // that returns one.
        EXPECT_TRUE(reader->parse(json, json + std::strlen(json), &value, &errors)) << errors;
        return value;
    }

    CTDocument document;
    std::shared_ptr<CTTrack> track;
};

TEST_F(CaptionElementTest, ANewCaptionIsABlankSelectedMarkedCaption) {
    CTCaption caption(track.get(), &document);
    EXPECT_EQ(caption.GetType(), kElementCaption);
    EXPECT_EQ(caption.GetTypeName(), CString(L"CAPTION"));
    EXPECT_EQ(caption.GetTypeDisplayName(), CString(L"CAPTION"));
    EXPECT_EQ(caption.GetName(), CString(L"Blank Caption"));
    EXPECT_EQ(caption.IsSelected(), 1);
    EXPECT_EQ(caption.GetNewMark(), 1);
    EXPECT_EQ(caption.IsListed(), 1);
    EXPECT_EQ(caption.HasFreeDuration(), 1);
    EXPECT_NE(caption.GetPropertyController(), nullptr);
    EXPECT_EQ(caption.GetTextInfo().GetOwner(), &caption);
    EXPECT_EQ(caption.GetTextInfo().GetParagraphCount(), 0);
    // Disabling the caption also ends its state as new, although nothing else about it was edited.
    caption.SetEnabled(0);
    EXPECT_EQ(caption.GetNewMark(), 0);
}

TEST_F(CaptionElementTest, MovingACaptionWithoutLengthGivesItTheDefaultLength) {
    // Begin and end are both 3 s, so the first move has no length to keep and takes 2.5 s from the
    // settings: 10 s + 2.5 s is 12 s and 15 frames at 30 frames a second.
    SetCaptionDuration(2.5);
    auto caption = Add(3, 3);
    caption->MoveTo(CTimeStamp(10, 0));
    EXPECT_EQ(caption->GetBegin(), CTimeStamp(10, 0));
    EXPECT_EQ(caption->GetEnd(), CTimeStamp(12, 15));
    // The caption now has a length, so this move keeps it: 1 s + 2.5 s is 3 s and 15 frames.
    caption->MoveTo(CTimeStamp(1, 0));
    EXPECT_EQ(caption->GetEnd(), CTimeStamp(3, 15));
}

TEST_F(CaptionElementTest, StyleRunsAreBuiltFromConsecutivePositions) {
    // A range is {kind, first, last} with both ends included. In the last case 1 and 2 join, 5
    // stands alone as {2, 5, 5}, and 7 and 8 join, because a gap in the positions closes a run.
    // The positions are given in rising order.
    const struct Case {
        std::vector<int> positions;
        std::vector<CCaptionAttributeRange> ranges;
    } cases[] = {
        {{}, {}},
        {{4}, {{2, 4, 4}}},
        {{1, 2, 3}, {{2, 1, 3}}},
        {{1, 2, 5, 7, 8}, {{2, 1, 2}, {2, 5, 5}, {2, 7, 8}}},
    };
    for (const Case& c : cases) {
        std::vector<CCaptionAttributeRange> out;
        CTCaption::BuildAttributeRanges(2, c.positions, out);
        EXPECT_EQ(out, c.ranges);
    }
}

TEST_F(CaptionElementTest, TheAttributesHoldTheTextWithBreaksAndTheStyleRuns) {
    // Positions count characters from 1 through all paragraphs and leave out the line breaks: in
    // "abcd", "ef" the e is 5 and the f is 6, so the italic range 2 to 6 crosses the break and is
    // still written as one run. Runs come out by kind and then by position, whatever order they
    // were applied in. Each paragraph ends in a break, the last one too, and without runs the list
    // is null instead of an empty array.
    const struct Case {
        const char* what;
        std::vector<std::wstring> text;
        std::vector<CCaptionAttributeRange> apply;
        const char* attributes;
    } cases[] = {
        {"bold first line of two",
         {L"ab", L"cd"},
         {{1, 1, 2}},
         R"({"text":"ab\r\ncd\r\n","textAttribute":[{"name":1,"rangeEnd":2,"rangeStart":1}]})"},
        {"one bold character",
         {L"abc"},
         {{1, 2, 2}},
         R"({"text":"abc\r\n","textAttribute":[{"name":1,"rangeEnd":2,"rangeStart":2}]})"},
        {"no styles", {L"abc"}, {}, R"({"text":"abc\r\n","textAttribute":null})"},
        {"no paragraphs", {}, {}, R"({"text":"","textAttribute":null})"},
        {"bold runs first, then italic, then underline",
         {L"abcd", L"ef"},
         {{3, 1, 1}, {2, 2, 6}, {1, 5, 6}, {1, 1, 2}},
         R"({"text":"abcd\r\nef\r\n","textAttribute":[)"
         R"({"name":1,"rangeEnd":2,"rangeStart":1},{"name":1,"rangeEnd":6,"rangeStart":5},)"
         R"({"name":2,"rangeEnd":6,"rangeStart":2},{"name":3,"rangeEnd":1,"rangeStart":1}]})"},
    };
    Json::StreamWriterBuilder writer;
    // An empty indentation puts the JSON on one line, and JsonCpp writes object members in key
    // order, so the result can be compared as a string.
    writer["indentation"] = "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto caption = Add(0, 4, c.text);
        for (CCaptionAttributeRange r : c.apply)
            caption->GetTextInfo().ApplyAttributeRange(r.kind, r.first, r.last);
        Json::Value object;
        caption->WriteJson(object, 0);
        EXPECT_EQ(Json::writeString(writer, object["attributes"]), c.attributes);
        EXPECT_EQ(object["_type"].asString(), "CAPTION");
        // Read back equal.
        CTCaption read(track.get(), &document);
        // Reads from the written string, not from the object in memory, so the text form is part
        // of the round trip.
        read.ReadJson(Parse(Json::writeString(writer, object).c_str()), nullptr, nullptr,
                      CString());
        EXPECT_EQ(read.GetCaptionText(), caption->GetCaptionText());
        EXPECT_EQ(read.GetAttributeRanges(), caption->GetAttributeRanges());
        EXPECT_EQ(read.GetBegin(), caption->GetBegin());
        EXPECT_EQ(read.GetEnd(), caption->GetEnd());
        // A caption starts out selected and marked as new; reading clears both, so opening a
        // project does not leave its captions in that state.
        EXPECT_EQ(read.IsSelected(), 0);
        EXPECT_EQ(read.GetNewMark(), 0);
    }
}

TEST_F(CaptionElementTest, ReadingTakesBothVersionsAndForgivingAttributes) {
    // Version 3 writes breaks between lines and version 4 writes one after each line. An empty
    // text therefore means one empty paragraph in version 3 and none in version 4, while a
    // version-4 text whose last break is absent still keeps its last line. Ranges are cut to the
    // text: 2 to 9 over the two characters of "ab" becomes 2 to 2.
    const struct Case {
        const char* what;
        int version;
        const char* json;
        const char* paragraphs;
        int count;
        std::vector<CCaptionAttributeRange> ranges;
    } cases[] = {
        {"version 3 lacks the last break",
         3,
         R"({"attributes":{"text":"ab\r\ncd","textAttribute":null}})",
         "ab|cd",
         2,
         {}},
        {"an empty version-3 text is one empty paragraph",
         3,
         R"({"attributes":{"text":""}})",
         "",
         1,
         {}},
        {"an empty version-4 text has no paragraph", 4, R"({"attributes":{"text":""}})", "", 0, {}},
        {"a version-4 line without its break keeps its text",
         4,
         R"({"attributes":{"text":"Hello","textAttribute":[{"name":1,"rangeStart":1,"rangeEnd":1}]}})",
         "Hello",
         1,
         {{1, 1, 1}}},
        {"a version-4 text without its last break keeps its last line",
         4,
         R"({"attributes":{"text":"ab\r\ncd"}})",
         "ab|cd",
         2,
         {}},
        {"no attributes is an empty caption", 4, R"({"begintimestamp":30})", "", 0, {}},
        {"ranges past the text are clipped",
         4,
         R"({"attributes":{"text":"ab\r\n","textAttribute":[{"name":2,"rangeStart":2,"rangeEnd":9}]}})",
         "ab",
         1,
         {{2, 2, 2}}},
        {"other kinds change nothing",
         4,
         R"({"attributes":{"text":"ab\r\n","textAttribute":[{"name":5,"rangeStart":1,"rangeEnd":2}]}})",
         "ab",
         1,
         {}},
        {"UTF-8 text",
         4,
         R"({"attributes":{"text":"\u00e9\ud83d\ude00\r\n"}})",
         "\xc3\xa9\xf0\x9f\x98\x80",
         1,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTCaption caption(track.get(), &document);
        if (c.version == 3)
            caption.ReadJsonV3(Parse(c.json), nullptr, nullptr, CString());
        else
            caption.ReadJson(Parse(c.json), nullptr, nullptr, CString());
        // The count is compared as well as the dump, since the two empty-text cases both dump as
        // an empty string and differ in nothing but 1 against 0.
        EXPECT_EQ(caption.GetTextInfo().GetParagraphCount(), c.count);
        EXPECT_EQ(Dump(caption.GetTextInfo()), c.paragraphs);
        EXPECT_EQ(caption.GetAttributeRanges(), c.ranges);
    }
    // The emoji is a surrogate pair, two UTF-16 units, but must count as one character, or style
    // positions after it would be off by one.
    CTCaption emoji(track.get(), &document);
    emoji.ReadJson(Parse(R"({"attributes":{"text":"\ud83d\ude00\r\n"}})"), nullptr, nullptr,
                   CString());
    EXPECT_EQ(emoji.GetTextInfo().ParagraphAt(1)->GetCount(), 1);
}

TEST_F(CaptionElementTest, ClonesAndPiecesKeepTheTextAndCutTheTimes) {
    // All the cases below cut this one caption from 2 s to 10 s, so the calls must leave it
    // unchanged.
    auto caption = Add(2, 10, {L"hi"});
    // Deselected first, so that the clone's selection below cannot come from a copied flag.
    caption->SetSelected(0);
    auto clone = std::dynamic_pointer_cast<CTCaption>(
        caption->ClonePart(0, CTimeStamp(4, 0), CTimeStamp(6, 0)));
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->GetBegin(), CTimeStamp(4, 0));
    EXPECT_EQ(clone->GetEnd(), CTimeStamp(6, 0));
    EXPECT_EQ(clone->GetCaptionText(), CString(L"hi\r\n"));
    EXPECT_EQ(clone->IsSelected(), 1);
    EXPECT_NE(clone->GetID(), caption->GetID());
    // With 1 as the first argument the given times are ignored and the copy keeps the full 2 s to
    // 10 s.
    auto whole = caption->ClonePart(1, CTimeStamp(4, 0), CTimeStamp(6, 0));
    EXPECT_EQ(whole->GetBegin(), CTimeStamp(2, 0));
    EXPECT_EQ(whole->GetEnd(), CTimeStamp(10, 0));

    // A ripple of -1 stands for PiecesOutside; 0 and 1 are passed to PiecesOutsideRipple. Cutting
    // 4 to 6 out of 2 to 10 leaves a head 2 to 4 and a tail 6 to 10. PiecesOutside and ripple 1
    // close the gap by moving the tail to the start of the cut, 4 to 8; ripple 0 leaves it at 6 to
    // 10. Likewise a cut from 0 to 6 leaves four seconds, placed at 0 to 4 or kept at 6 to 10.
    const struct Case {
        const char* what;
        int a, b, ripple;
        std::vector<std::pair<int, int>> pieces;
        std::vector<int> selected;
    } cases[] = {
        {"inside: a head and a tail", 4, 6, -1, {{2, 4}, {4, 8}}, {1, 1}},
        {"over the start", 0, 6, -1, {{0, 4}}, {0}},
        {"over the end", 4, 12, -1, {{2, 4}}, {0}},
        {"over all", 0, 12, -1, {}, {}},
        {"ripple inside", 4, 6, 1, {{2, 4}, {4, 8}}, {0, 0}},
        {"no ripple inside", 4, 6, 0, {{2, 4}, {6, 10}}, {0, 0}},
        {"no ripple over the start", 0, 6, 0, {{6, 10}}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::shared_ptr<CTElement>> pieces;
        if (c.ripple < 0)
            caption->PiecesOutside(pieces, CTimeStamp(c.a, 0), CTimeStamp(c.b, 0));
        else
            caption->PiecesOutsideRipple(pieces, CTimeStamp(c.a, 0), CTimeStamp(c.b, 0), c.ripple);
        // An ASSERT, because the loop below indexes the expected pieces by the actual count.
        ASSERT_EQ(pieces.size(), c.pieces.size());
        for (size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_EQ(pieces[i]->GetBegin(), CTimeStamp(c.pieces[i].first, 0));
            EXPECT_EQ(pieces[i]->GetEnd(), CTimeStamp(c.pieces[i].second, 0));
            EXPECT_EQ(pieces[i]->IsSelected(), c.selected[i]);
        }
    }
}

// Replaces one label with text that holds printf conversions, to show that labels are treated as
// plain text and never as a format. Other strings come from the base class.
class TrickyLanguage : public CMultiLanguage {
public:
    CString GetString(const CString& section, const CString& id,
                      const CString& fallback) const override {
        if (id == CString(L"IDS_LIBRARY_CAPTION_DURATION"))
            return L"Length %s%n:";
        return CMultiLanguage::GetString(section, id, fallback);
    }
};

TEST_F(CaptionElementTest, TheTooltipLinesUpPaddedLabelsAndTheirValues) {
    auto caption = Add(2, 10);
    // Labels are padded to the longest one plus two spaces. "Start time:" and "Media type:" have
    // 11 characters, so values start after 13.
    EXPECT_EQ(caption->GetTooltipText().ToUtf8(),
              "Start time:  0:00:02;00\nDuration:    0:00:08;00\nMedia type:  CAPTION");
    // The replaced label has 12 characters, so the values move to column 14 and the other two
    // labels gain one space each. The tooltip must look its labels up anew on each call for this
    // to show.
    SetMultiLanguage(std::make_shared<TrickyLanguage>());
    EXPECT_EQ(caption->GetTooltipText().ToUtf8(),
              "Start time:   0:00:02;00\nLength %s%n:  0:00:08;00\nMedia type:   CAPTION");
}

TEST_F(CaptionElementTest, ClearTextEmptiesTheCaptionAndKeepsBothCopies) {
    auto caption = Add(0, 4, {L"ab", L"cd"});
    // Drops steps left by earlier work, so that the count below starts from zero.
    CCommandHistory::Destroy();
    const CCaptionTextChange change = caption->ClearText();
    EXPECT_EQ(CCommandHistory::Instance().GetUndoCount(), 1u) << "one undo step";
    ASSERT_TRUE(change.before);
    ASSERT_TRUE(change.after);
    EXPECT_EQ(change.before->GetTextWithBreaks(), CString(L"ab\r\ncd\r\n"));
    // A cleared caption keeps one empty paragraph, hence the single break; it does not go back to
    // the zero paragraphs of a new caption.
    EXPECT_EQ(change.after->GetTextWithBreaks(), CString(L"\r\n"));
    EXPECT_EQ(caption->GetCaptionText(), CString(L"\r\n"));
    EXPECT_EQ(caption->GetTextInfo().GetText(), CString());
    EXPECT_FALSE(change.before->HasSelection());
    // Nothing to delete: no copies for a command.
    const CCaptionTextChange none = caption->ClearText();
    EXPECT_FALSE(none.before);
    EXPECT_FALSE(none.after);
    EXPECT_EQ(CCommandHistory::Instance().GetUndoCount(), 1u);
    // The history holds the caption; it must not outlive the document.
    CCommandHistory::Destroy();
}

TEST_F(CaptionElementTest, PressesSelectLikeTheOtherClips) {
    auto caption = Add(0, 4);
    auto other = Add(5, 8);
    // Presses are tested against the laid-out rectangle, so the caption needs a layout before the
    // point can lie inside it.
    caption->LayoutOnTrack(CRect(0, 0, 5000, 55));
    const POINT inside{200, 30};
    // The flags are the Windows mouse key flags: 0x4 is Shift and 0x8 is Ctrl. The last case
    // leaves both captions selected, so that a drag starting with this press can still move them
    // together; narrowing the selection waits for the release.
    const struct Case {
        const char* what;
        bool right;
        unsigned flags;
        int captionBefore, otherBefore;
        int captionAfter, otherAfter;
    } cases[] = {
        {"a right press alone selects the caption alone", true, 0, 0, 1, 1, 0},
        {"a right press with Shift keeps the others", true, 0x4, 0, 1, 1, 1},
        {"a right press with Ctrl on a selected caption", true, 0x8, 1, 1, 1, 1},
        {"a left press alone selects the caption alone", false, 0, 0, 1, 1, 0},
        {"a left press with Ctrl adds the caption", false, 0x8, 0, 1, 1, 1},
        {"a left press on a selected caption keeps the others until release", false, 0, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        caption->SetSelected(c.captionBefore);
        other->SetSelected(c.otherBefore);
        const int handled = c.right ? caption->OnRButtonDown(inside, c.flags)
                                    : caption->OnLButtonDown(inside, c.flags);
        EXPECT_EQ(handled, 1);
        EXPECT_EQ(caption->IsSelected(), c.captionAfter);
        EXPECT_EQ(other->IsSelected(), c.otherAfter);
    }
    // Release: alone selects the caption alone; with Ctrl a caption selected before the press
    // is deselected.
    caption->OnLButtonUp(inside, 0);
    EXPECT_EQ(other->IsSelected(), 0);
    // The caption must be selected before the Ctrl press: one that the press itself has just added
    // stays selected on release, so Ctrl toggles once per click.
    caption->SetSelected(1);
    caption->OnLButtonDown(inside, 0x8);
    caption->OnLButtonUp(inside, 0x8);
    EXPECT_EQ(caption->IsSelected(), 0);
    // A locked caption reports 0, not handled, for presses and for the release.
    caption->SetLocked(1);
    EXPECT_EQ(caption->OnLButtonDown(inside, 0), 0);
    EXPECT_EQ(caption->OnRButtonDown(inside, 0), 0);
    EXPECT_EQ(caption->OnLButtonUp(inside, 0), 0);
}

TEST_F(CaptionElementTest, TheTrackViewTrimsShowsTheTimesAndOpensTheElementMenu) {
    RecordingTrackView view;
    document.SetView(&view);
    auto caption = Add(1, 4);
    caption->LayoutOnTrack(CRect(0, 0, 5000, 55));
    const CRect client = caption->GetClientRect();
    // Two pixels inside the right edge falls in the trim zone, so the press starts a resize
    // instead of a move. The times tooltip appears 8 pixels left of that edge and 8 below the
    // caption.
    EXPECT_EQ(caption->OnLButtonDown({client.right - 2, 20}, 0), 1);
    EXPECT_EQ(view.dragMode, CTrackViewerLink::kDragResize);
    ASSERT_EQ(view.toolTips.size(), 1u);
    EXPECT_EQ(view.toolTips[0].text, caption->GetTooltipTimes());
    EXPECT_EQ(view.toolTips[0].point.x, client.right - 8);
    EXPECT_EQ(view.toolTips[0].point.y, client.bottom + 8);

    // Set by hand in place of a real drag. The release then returns 0, so that the end of a drag
    // is not taken for a click.
    view.dragMoved = 1;
    EXPECT_EQ(caption->OnLButtonUp({200, 20}, 0), 0) << "a drag-move took place";
    EXPECT_EQ(caption->OnRButtonUp({200, 20}, 0), 1);
    EXPECT_EQ(view.calls.back(), "PopupElementMenu");
    EXPECT_EQ(view.menuElement, caption.get());
    // The view is a local and dies before the fixture's document, which must not keep a pointer to
    // it.
    document.SetView(nullptr);
}

} // namespace

namespace {

// Tracks 1 to 3 below the virtual track; captions on each by seconds.
class TopmostCaptionTest : public CaptionSettingsTest {
protected:
    void SetUp() override {
        CaptionSettingsTest::SetUp();
        document.NewDocument();
        // The new document brings the virtual track and one more; these two make four children, at
        // positions 0 to 3. A smaller position lies above a larger one.
        document.AddChild(std::make_shared<CTTrack>(&document));
        document.AddChild(std::make_shared<CTTrack>(&document));
    }
    std::shared_ptr<CTTrack> Track(int position) {
        return std::static_pointer_cast<CTTrack>(document.GetChildAt(position));
    }
    std::shared_ptr<CTCaption> Add(int position, CTimeStamp from, CTimeStamp to) {
        auto caption = std::make_shared<CTCaption>(Track(position).get(), &document);
        caption->SetBegin(from);
        caption->SetEnd(to);
        Track(position)->AddChild(caption);
        return caption;
    }
    CTDocument document;
};

TEST_F(TopmostCaptionTest, ACaptionAboveOverTheFrameHidesTheOneBelow) {
    ASSERT_EQ(document.GetChildCount(), 4);
    auto top = Add(1, CTimeStamp(0, 0), CTimeStamp(2, 0));
    auto middle = Add(2, CTimeStamp(1, 0), CTimeStamp(3, 0));
    auto bottom = Add(3, CTimeStamp(0, 0), CTimeStamp(5, 0));
    // A caption covers from its begin up to, but not including, its end. At 2 s the top one has
    // gone and the middle one shows; at 2 s 15 frames the middle one, from 1 s to 3 s, still hides
    // the bottom one, which shows from 3 s on.
    const struct {
        const CTCaption* caption;
        CTimeStamp time;
        int expected;
    } cases[] = {
        {top.get(), CTimeStamp(1, 0), 1},
        {middle.get(), CTimeStamp(1, 0), 0},
        {middle.get(), CTimeStamp(2, 0), 1},  // the top caption ended at 2 s
        {middle.get(), CTimeStamp(1, 29), 0}, // its last frame still covers
        {bottom.get(), CTimeStamp(2, 15), 0}, // the middle one covers
        {bottom.get(), CTimeStamp(3, 0), 1},
        {bottom.get(), CTimeStamp(0, 29, 500), 0},   // a frame that reaches into [1 s, ...)
        {bottom.get(), CTimeStamp(0, 15, 0, 60), 0}, // another rate: 0.25 s, under the top one
    };
    for (const auto& c : cases) {
        // Labels a failure with one number: 1 s and 29 frames reads 1029.
        SCOPED_TRACE(c.time.seconds * 1000 + c.time.frames);
        EXPECT_EQ(document.IsTopmostCaptionAt(c.caption, c.time), c.expected);
    }
}

TEST_F(TopmostCaptionTest, DisabledTracksAndCaptionsAndOtherElementsDoNotCount) {
    auto top = Add(1, CTimeStamp(0, 0), CTimeStamp(2, 0));
    auto bottom = Add(3, CTimeStamp(0, 0), CTimeStamp(2, 0));
    EXPECT_EQ(document.IsTopmostCaptionAt(bottom.get(), CTimeStamp(1, 0)), 0);
    // Disabling the track is enough to uncover the bottom caption, though the caption on it stays
    // enabled.
    Track(1)->SetEnabled(0);
    EXPECT_EQ(document.IsTopmostCaptionAt(bottom.get(), CTimeStamp(1, 0)), 1);
    bottom->SetEnabled(0);
    // Nothing covers the bottom caption now, yet a disabled caption is not topmost itself.
    EXPECT_EQ(document.IsTopmostCaptionAt(bottom.get(), CTimeStamp(1, 0)), 0);
    // A track is a valid element but no caption, so the answer is 0, as it is for null.
    EXPECT_EQ(document.IsTopmostCaptionAt(Track(2).get(), CTimeStamp(1, 0)), 0);
    EXPECT_EQ(document.IsTopmostCaptionAt(nullptr, CTimeStamp(1, 0)), 0);
}

TEST_F(TopmostCaptionTest, TheVirtualTrackIsNeverExamined) {
    // This caption lies above and spans the whole time of the one below, so it would hide it on
    // any other track.
    auto onVirtual = std::make_shared<CTCaption>(Track(0).get(), &document);
    onVirtual->SetBegin(CTimeStamp(0, 0));
    onVirtual->SetEnd(CTimeStamp(9, 0));
    Track(0)->AddChild(onVirtual);
    auto below = Add(2, CTimeStamp(0, 0), CTimeStamp(2, 0));
    EXPECT_EQ(document.IsTopmostCaptionAt(below.get(), CTimeStamp(1, 0)), 1);
}

} // namespace
