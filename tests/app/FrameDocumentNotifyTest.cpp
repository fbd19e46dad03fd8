// The frame's answer to each kind of document notification, step by step, on recording building
// blocks.
#include "app/FrameDocumentNotify.h"

#include "controls/DpiScale.h"
#include "document/Observable.h"
#include "document/TObject.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// IsRectEmpty also holds for a zero or negative width or height, so every empty rectangle becomes
// the same empty text, wherever it lies. An expected "Redraw()" therefore means a call with an
// empty rectangle, while CRect(10, -5, 90, 40) gives "10,-5,90,40".
std::string RectText(const CRect& r) {
    if (r.IsRectEmpty())
        return "";
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

// Writes each call down as its name and its arguments.
class RecordingSteps : public IFrameNotifySteps {
public:
    // The list the tests compare with the expected one. Both the order and the number of entries
    // count, so a repeated or extra step fails the comparison just as a missing one does.
    std::vector<std::string> calls;
    // The answer Scroll gives. Kinds 57 and 58 are run with both answers, because their envelope
    // steps are expected only when it is false.
    bool scrollChanges = false;
    // The rectangle that kinds 38 and 39 are expected to repaint when their own rectangle is
    // empty, which is where "Redraw(0,46,800,346)" comes from.
    CRect view{0, 46, 800, 346};
    // Stands well inside the default view, so a playhead notification adds no scrolling steps
    // unless a test moves this rectangle.
    CRect playhead{100, 0, 116, 20};
    // Empty by default, so joining it to another rectangle changes nothing. The last test fills it
    // to make the union visible.
    CRect captionArea;
    int scrollX = 0;
    // Handed out as the document's scroll position. The first test sets it to 70, which kinds 62
    // and 64 must pass on to SetVerticalScroll.
    int scrollY = 0;
    // Handed out as the current bar position, from which kind 33 subtracts the height of the
    // removed track.
    int verticalPosition = 0;

    void Stop() override { calls.push_back("Stop"); }
    void BuildGraph() override { calls.push_back("Graph"); }
    void UpdateExtent() override { calls.push_back("Extent"); }
    void UpdateCaptions() override { calls.push_back("Captions"); }
    // Written down although it is a query, so the expected lists also fix the point at which the
    // caption area is asked for.
    CRect CaptionArea() override {
        calls.push_back("CaptionArea");
        return captionArea;
    }
    void RefreshCaptionPane(int force) override {
        calls.push_back("CaptionPane(" + std::to_string(force) + ")");
    }
    void RebuildSnapPoints() override { calls.push_back("Snap"); }
    void UpdateHandles() override { calls.push_back("Handles"); }
    void SyncAnimations() override { calls.push_back("SyncAnimations"); }
    void Layout() override { calls.push_back("Layout"); }
    void Redraw(const CRect& rect) override { calls.push_back("Redraw(" + RectText(rect) + ")"); }
    // The name is recorded before the answer is given. The code under test takes a different path
    // afterwards depending on that answer.
    bool Scroll() override {
        calls.push_back("Scroll");
        return scrollChanges;
    }
    void Titles(const CRect& rect) override { calls.push_back("Titles(" + RectText(rect) + ")"); }
    void Toolbar() override { calls.push_back("Toolbar"); }
    // Elements have no readable identity, so the pointer is looked up in objects and written as
    // its index: the second listed element gives "e1". A null pointer, or one that is not in the
    // list, is written as "document". The list must therefore be filled before the steps run.
    void UpdateEnvelopes(int full, CTObject* element) override {
        std::string target = "document";
        for (size_t i = 0; i < objects.size(); ++i)
            if (objects[i].get() == element)
                target = "e" + std::to_string(i);
        calls.push_back("Envelopes(" + std::to_string(full) + "," + target + ")");
    }
    // This and the other plain position queries leave no entry in calls, so the expected lists do
    // not depend on when or how often the positions are read.
    CRect ViewRect() override { return view; }
    CRect PlayheadRect() override { return playhead; }
    int ScrollX() override { return scrollX; }
    int DocumentScrollY() override { return scrollY; }
    // The recorder's own scrollX stays as it was, and the answer is always true, as if the
    // timeline had moved.
    bool SetTimelineScrollX(int position) override {
        calls.push_back("SetTimelineScrollX(" + std::to_string(position) + ")");
        return true;
    }
    // Both arguments are recorded: the first comes from the notification's scroll mode and the
    // second from its value, as in "ScrollForLayoutChange(4,22)".
    void ScrollForLayoutChange(int mode, int delta) override {
        calls.push_back("ScrollForLayoutChange(" + std::to_string(mode) + "," +
                        std::to_string(delta) + ")");
    }
    void ScrollAfterTrackAdded() override { calls.push_back("ScrollAfterTrackAdded"); }
    // The first argument is what separates kind 34, which is expected to pass 1, from kind 35,
    // which passes 0. The remaining steps of the two are the same.
    void ScrollAfterTrackInserted(int keep, int delta) override {
        calls.push_back("ScrollAfterTrackInserted(" + std::to_string(keep) + "," +
                        std::to_string(delta) + ")");
    }
    void ScrollBy(int delta) override {
        calls.push_back("ScrollBy(" + std::to_string(delta) + ")");
    }
    void ScrollKeepBottom() override { calls.push_back("ScrollKeepBottom"); }
    void SetVerticalScroll(int position) override {
        calls.push_back("SetVerticalScroll(" + std::to_string(position) + ")");
    }
    int VerticalScrollPosition() override { return verticalPosition; }
    void RefreshLibraryPage(int index) override {
        calls.push_back("LibraryPage(" + std::to_string(index) + ")");
    }
    // Only the size of the list is recorded, so a row checks how many elements arrive here, not
    // which ones or in what order.
    void DecodeTransitionFrames(const std::vector<std::shared_ptr<CTObject>>& elements) override {
        calls.push_back("DecodeTransitionFrames(" + std::to_string(elements.size()) + ")");
    }
    void SetRefreshOnPlay() override { calls.push_back("RefreshOnPlay"); }

    // The elements the notification lists, so that envelope calls can name them.
    std::vector<std::shared_ptr<CTObject>> objects;
};

// Adds nothing to its base. The tests need distinct objects only for their addresses, which
// UpdateEnvelopes turns into names.
class Element : public CTObject {};

using Calls = std::vector<std::string>;

// One notification and the calls it must cause. The rows are filled by position, so a field added
// or moved here shifts the values of all rows written in full.
struct Case {
    const char* name;
    int kind;
    // Becomes the first argument of ScrollForLayoutChange. For kinds 31, 57 and 68 the rows with 0
    // expect no Titles step, while the rows with a non-zero mode do.
    int mode = 0;  // first value
    // Its use depends on the kind: the distance for ScrollBy in 36, the removed height in 33, the
    // inserted height in 34 and 35, and the second argument of ScrollForLayoutChange in the kinds
    // that call it.
    int value = 0; // second value
    // Left empty, it selects another path for kinds 38 and 39: a Layout step is added and the view
    // rectangle is repainted instead.
    CRect rect;
    // For kinds 63 and 64 a value of 1 drops the Snap step. For kind 68 it adds the Extent, Graph
    // and envelope steps that also follow the removal of a clip speed.
    int flag = 0;
    int listed = 0;       // elements in the notification's list
    // Needs listed to be at least 1, because the test then takes the address of the first element
    // without checking the list.
    bool subject = false; // the first listed element is also the notification's element
    // Copied to the recorder as the answer of Scroll. When true, kinds 57 and 58 expect no
    // envelope steps.
    bool scrollChanges = false;
    Calls expected;
};

// Shared by kinds 32 to 35, which differ only in the scroll step at index 6. TrackCase relies on
// that index, so a step added or removed before it must be matched there.
const Calls kTrackAdded = {"Captions",
                           "Extent",
                           "CaptionArea",
                           "CaptionPane(1)",
                           "SyncAnimations",
                           "Layout",
                           "ScrollAfterTrackAdded",
                           "Redraw()",
                           "Titles()",
                           "Graph",
                           "Toolbar"};

// Copies the track-added list and replaces ScrollAfterTrackAdded, its seventh entry, with the
// given step. The shared list stays untouched for the other rows.
Calls TrackCase(const std::string& scroll) {
    Calls calls = kTrackAdded;
    calls[6] = scroll;
    return calls;
}

// The steps for a playhead that is already inside the view. When it is outside, the scrolling
// steps come between SyncAnimations and Toolbar, as the next test checks.
const Calls kPlayheadMoved = {"CaptionArea", "CaptionPane(0)", "SyncAnimations", "Toolbar",
                              "Redraw()"};
const Calls kStopLayoutRedraw = {"Stop", "Layout", "Redraw()"};

// Builds a table that covers each kind from 1 to 73 at least once, including the kinds that must
// cause no step. Rows with several variants of a kind change one or more inputs to show which
// steps depend on them.
std::vector<Case> Cases() {
    // The negative top is deliberate input: it shows which steps receive the rectangle as it came
    // and which receive it with the top raised.
    const CRect rect(10, -5, 90, 40);
    // The form expected by Redraw, with the top of -5 raised to 0 and the other sides kept. Titles
    // still gets the unchanged "10,-5,90,40", as in kinds 40 and 62.
    const CRect raised(10, 0, 90, 40);
    const std::string r = RectText(raised);
    // Two vertical positions feed these rows, both set by the test: 70 for the document and 30 for
    // the bar. Kind 33 with a height of 20 expects 30 - 20 = 10, and with 50 the result of -20 is
    // held at 0. Kinds 62 and 64 expect 70 unchanged.
    std::vector<Case> cases = {
        {"caption text", 1, 0, 0, rect, 0, 0, false, false, {"Redraw(" + r + ")"}},
        {"envelope",
         3,
         0,
         0,
         rect,
         0,
         0,
         false,
         false,
         {"Stop", "Redraw(" + r + ")", "RefreshOnPlay"}},
        {"easing", 10, 0, 0, {}, 0, 0, false, false, {"Stop", "Toolbar"}},
        {"elements changed", 30, 0, 0, {}, 0, 0, false, false, {"CaptionPane(0)"}},
        {"animation state", 48, 0, 0, {}, 0, 0, false, false, {"CaptionPane(0)"}},
        {"rows opened",
         31,
         2,
         0,
         {},
         0,
         0,
         false,
         false,
         {"Layout", "ScrollForLayoutChange(2,0)", "Redraw()", "Titles()"}},
        {"rows unchanged",
         31,
         0,
         0,
         {},
         0,
         0,
         false,
         false,
         {"Layout", "ScrollForLayoutChange(0,0)", "Redraw()"}},
        {"track added", 32, 0, 0, {}, 0, 0, false, false, kTrackAdded},
        // The view's bar stands at 30: removing a 50-pixel track never scrolls above the top.
        {"track removed", 33, 0, 50, {}, 0, 0, false, false, TrackCase("SetVerticalScroll(0)")},
        {"track removed, scrolled",
         33,
         0,
         20,
         {},
         0,
         0,
         false,
         false,
         TrackCase("SetVerticalScroll(10)")},
        {"track inserted above",
         34,
         0,
         60,
         {},
         0,
         0,
         false,
         false,
         TrackCase("ScrollAfterTrackInserted(1,60)")},
        {"track inserted below",
         35,
         0,
         60,
         {},
         0,
         0,
         false,
         false,
         TrackCase("ScrollAfterTrackInserted(0,60)")},
        {"one track height",
         36,
         0,
         -12,
         {},
         0,
         1,
         true,
         false,
         {"Layout", "ScrollBy(-12)", "Envelopes(0,e0)", "Redraw()", "Titles()"}},
        {"one track height, no track",
         36,
         0,
         8,
         {},
         0,
         0,
         false,
         false,
         {"Layout", "ScrollBy(8)", "Envelopes(0,document)", "Redraw()", "Titles()"}},
        {"all track heights",
         37,
         0,
         0,
         {},
         0,
         0,
         false,
         false,
         {"Layout", "ScrollKeepBottom", "Envelopes(0,document)", "Redraw()", "Titles()"}},
        // An empty rectangle lays the view out and repaints it whole.
        {"track enabled, no rectangle",
         38,
         0,
         0,
         {},
         0,
         0,
         false,
         false,
         {"Graph", "Captions", "Layout", "CaptionArea", "Redraw(0,46,800,346)", "Titles()",
          "Toolbar"}},
        {"track enabled",
         38,
         0,
         0,
         rect,
         0,
         0,
         false,
         false,
         {"Graph", "Captions", "CaptionArea", "Redraw(" + r + ")", "Titles()", "Toolbar"}},
        {"track locked, no rectangle",
         39,
         0,
         0,
         {},
         0,
         0,
         false,
         false,
         {"Layout", "Redraw(0,46,800,346)", "LibraryPage(2)", "Titles()", "Toolbar"}},
        {"track locked",
         39,
         0,
         0,
         rect,
         0,
         0,
         false,
         false,
         {"Redraw(" + r + ")", "LibraryPage(2)", "Titles()", "Toolbar"}},
        {"track title", 40, 0, 0, rect, 0, 0, false, false, {"Titles(10,-5,90,40)"}},
        {"caption editing begins",
         47,
         0,
         0,
         {},
         0,
         0,
         false,
         false,
         {"CaptionArea", "CaptionPane(1)", "SyncAnimations", "Redraw()"}},
        {"drop preview cleared",
         49,
         0,
         0,
         {},
         0,
         0,
         false,
         false,
         {"Layout", "Scroll", "Redraw()"}},
        {"filter layer added",
         50,
         4,
         30,
         {},
         0,
         0,
         false,
         false,
         {"Layout", "ScrollForLayoutChange(4,30)", "Redraw()", "Titles()", "Toolbar"}},
        {"filter layer moved", 51, 0, 0, {}, 0, 0, false, false, {"Layout", "Redraw()", "Toolbar"}},
        {"transition added",
         52,
         0,
         0,
         {},
         0,
         2,
         false,
         false,
         {"Stop", "DecodeTransitionFrames(2)", "Layout", "Redraw()"}},
        {"transition removed", 53, 0, 0, {}, 0, 0, false, false, kStopLayoutRedraw},
        {"transition retimed", 54, 0, 0, {}, 0, 0, false, false, kStopLayoutRedraw},
        {"animation retimed", 70, 0, 0, {}, 0, 0, false, false, kStopLayoutRedraw},
        {"transition type", 55, 0, 0, {}, 0, 0, false, false, {"Stop"}},
        {"clip speed added",
         56,
         4,
         22,
         {},
         0,
         0,
         false,
         false,
         {"Stop", "Graph", "Layout", "ScrollForLayoutChange(4,22)", "Redraw()", "Titles()",
          "Toolbar"}},
        // The horizontal scroll did not move: the listed clips' envelopes are rebuilt anyway.
        {"clip speed removed, no scroll",
         57,
         4,
         22,
         {},
         0,
         2,
         false,
         false,
         {"Stop", "Extent", "Graph", "Layout", "ScrollForLayoutChange(4,22)", "Scroll",
          "Envelopes(1,e0)", "Envelopes(1,e1)", "Redraw()", "Titles()", "Toolbar"}},
        {"clip speed removed, scrolled",
         57,
         0,
         0,
         {},
         0,
         2,
         false,
         true,
         {"Stop", "Extent", "Graph", "Layout", "ScrollForLayoutChange(0,0)", "Scroll", "Redraw()",
          "Toolbar"}},
        {"clip speed changed",
         58,
         0,
         0,
         {},
         0,
         1,
         true,
         false,
         {"Stop", "Extent", "Graph", "Layout", "Scroll", "Envelopes(1,e0)", "Redraw()", "Toolbar"}},
        {"clip speed changed, scrolled",
         58,
         0,
         0,
         {},
         0,
         1,
         true,
         true,
         {"Stop", "Extent", "Graph", "Layout", "Scroll", "Redraw()", "Toolbar"}},
        {"element added",
         62,
         0,
         0,
         rect,
         0,
         0,
         false,
         false,
         {"Stop", "Graph", "Captions", "Handles", "Snap", "CaptionArea", "Layout",
          "SetVerticalScroll(70)", "Scroll", "Redraw()", "CaptionPane(1)", "Titles(10,-5,90,40)",
          "Toolbar"}},
        {"element resized",
         63,
         0,
         0,
         {},
         0,
         0,
         false,
         false,
         {"Stop", "Graph", "Captions", "Snap", "CaptionArea", "Layout", "Scroll", "Redraw()",
          "CaptionPane(1)", "Toolbar"}},
        {"element resized, snap kept",
         63,
         0,
         0,
         {},
         1,
         0,
         false,
         false,
         {"Stop", "Graph", "Captions", "CaptionArea", "Layout", "Scroll", "Redraw()",
          "CaptionPane(1)", "Toolbar"}},
        {"element moved",
         64,
         0,
         0,
         {},
         0,
         0,
         false,
         false,
         {"Stop", "Graph", "Captions", "Snap", "CaptionArea", "SyncAnimations", "Layout",
          "SetVerticalScroll(70)", "Scroll", "Redraw()", "CaptionPane(1)", "Titles()", "Toolbar"}},
        {"element moved while dragging",
         64,
         0,
         0,
         {},
         1,
         0,
         false,
         false,
         {"Stop", "Graph", "Captions", "CaptionArea", "SyncAnimations", "Layout",
          "SetVerticalScroll(70)", "Scroll", "Redraw()", "CaptionPane(1)", "Titles()", "Toolbar"}},
        {"element split",
         65,
         0,
         0,
         {},
         0,
         0,
         false,
         false,
         {"Stop", "Graph", "Captions", "Snap", "CaptionArea", "Layout", "Scroll", "Redraw()",
          "CaptionPane(1)", "Toolbar"}},
        {"time inserted",
         66,
         0,
         0,
         {},
         0,
         0,
         false,
         false,
         {"Stop", "Graph", "Captions", "Snap", "CaptionArea", "SyncAnimations", "Layout",
          "Redraw()", "CaptionPane(1)", "Toolbar"}},
        {"elements cut",
         67,
         0,
         0,
         {},
         0,
         0,
         false,
         false,
         {"Stop", "Extent", "Captions", "Layout", "Scroll", "Graph", "CaptionPane(1)", "Handles",
          "Snap", "CaptionArea", "Redraw()", "Toolbar"}},
        {"layers removed with clip speed",
         68,
         4,
         10,
         {},
         1,
         2,
         false,
         false,
         {"Stop", "Extent", "Graph", "Layout", "ScrollForLayoutChange(4,10)", "Scroll",
          "Envelopes(1,e0)", "Envelopes(1,e1)", "Redraw()", "Titles()", "Toolbar"}},
        {"layers removed",
         68,
         0,
         0,
         {},
         0,
         2,
         false,
         false,
         {"Stop", "Layout", "ScrollForLayoutChange(0,0)", "Scroll", "Redraw()", "Toolbar"}},
        {"animation added",
         69,
         0,
         0,
         {},
         0,
         0,
         false,
         false,
         {"SyncAnimations", "Layout", "Redraw()", "Toolbar"}},
        {"animation split",
         71,
         0,
         0,
         {},
         0,
         0,
         false,
         false,
         {"Stop", "SyncAnimations", "Layout", "Redraw()"}},
        {"behaviours", 72, 0, 0, {}, 0, 0, false, false, {"Stop", "Layout", "Redraw()", "Toolbar"}},
        {"behaviour data",
         73,
         0,
         0,
         {},
         0,
         0,
         false,
         false,
         {"Stop", "Layout", "Redraw()", "Toolbar"}},
    };
    // The three kinds share one list. The first pair is spelled out because the element type of
    // the braced list is deduced from it; the plain braces after it convert to that type.
    for (const auto& [name, kind] : {std::pair{"freeze frame added", 59},
                                     {"freeze frame removed", 60},
                                     {"freeze frame durations", 61}})
        cases.push_back({name,
                         kind,
                         0,
                         0,
                         {},
                         0,
                         0,
                         false,
                         false,
                         {"Stop", "Extent", "Graph", "Layout", "Scroll", "Redraw()", "Toolbar"}});
    // All six kinds run with the recorder's default playhead at 100 to 116, inside the view from 0
    // to 800, so no scrolling step is expected.
    for (int kind = 41; kind <= 46; ++kind)
        cases.push_back({"playhead moved", kind, 0, 0, {}, 0, 0, false, false, kPlayheadMoved});
    // These kinds must leave the recorder empty. A kind that gains a step has to move from this
    // list to a row of its own.
    for (int kind : {2,  4,  5,  6,  7,  8,  9,  11, 12, 13, 14, 15, 16,
                     17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29})
        cases.push_back({"ignored", kind, 0, 0, {}, 0, 0, false, false, {}});
    return cases;
}

TEST(FrameDocumentNotify, EachKindRunsItsStepsInOrder) {
    // Pixel margins in the code under test are scaled by this static setting, so it is fixed
    // before any row runs and does not depend on the machine's screen.
    CDpiScale::SetScreenDpi(96, 96);
    for (const Case& c : Cases()) {
        // The rows share one assertion, so the name and kind are attached to a failure to show
        // which row it belongs to.
        SCOPED_TRACE(std::string(c.name) + " (kind " + std::to_string(c.kind) + ")");
        // A new recorder for each row keeps the calls and elements of one notification out of the
        // next.
        RecordingSteps steps;
        steps.scrollChanges = c.scrollChanges;
        // Differs from the bar position set below, so an expected SetVerticalScroll shows which of
        // the two values was used.
        steps.scrollY = 70;
        steps.verticalPosition = 30;
        for (int i = 0; i < c.listed; ++i)
            steps.objects.push_back(std::make_shared<Element>());
        CObserverNotificationData data;
        data.kind = c.kind;
        data.scrollMode = c.mode;
        data.value = c.value;
        data.rect = c.rect;
        data.flag = c.flag;
        // The notification must list the same objects as the recorder, since envelope calls are
        // named by comparing pointers.
        data.objects = steps.objects;
        // Null unless the row asks for a subject. With kind 36 that is the difference between
        // "Envelopes(0,e0)" and "Envelopes(0,document)".
        data.subject = c.subject ? steps.objects[0].get() : nullptr;
        RunDocumentNotifySteps(steps, data);
        EXPECT_EQ(steps.calls, c.expected);
    }
}

// The playhead outside the view: the view scrolls until it stands 60 pixels (scaled) inside.
TEST(FrameDocumentNotify, AMovedPlayheadIsKeptInsideTheView) {
    // The expected keep steps are only the part that varies; the steps around them are the same
    // for all rows and are added in the loop.
    struct KeepCase {
        // Scales the 60-pixel margin: 96 leaves it at 60, and 144 makes it 60 * 144 / 96 = 90.
        int dpi;
        // Given in the same coordinates as the view, so a negative left lies before the view's
        // left edge. A right side of exactly 800 still counts as inside, while 811 does not.
        CRect playhead;
        // Empty when the playhead needs no scrolling. Otherwise the new position comes first,
        // followed by an update of the handles.
        Calls keep;
    };
    // View 0..800 at scroll 500; handle 16 pixels wide.
    const KeepCase cases[] = {
        // One frame past the right edge: right + 60 + scroll - view right.
        {96, CRect(795, 0, 811, 20), {"SetTimelineScrollX(571)", "Handles"}},
        {144, CRect(795, 0, 811, 20), {"SetTimelineScrollX(601)", "Handles"}},
        // Left of the view: left + scroll - view left - 60.
        {96, CRect(-30, 0, -14, 20), {"SetTimelineScrollX(410)", "Handles"}},
        // Inside: nothing moves.
        {96, CRect(400, 0, 416, 20), {}},
        {96, CRect(784, 0, 800, 20), {}},
    };
    for (const KeepCase& c : cases) {
        SCOPED_TRACE(RectText(c.playhead) + " at " + std::to_string(c.dpi));
        // Must come before the steps run, because the margin depends on it. For the playhead
        // ending at 811, 96 gives 811 + 60 + 500 - 800 = 571 and 144 gives 811 + 90 + 500 - 800 =
        // 601.
        CDpiScale::SetScreenDpi(c.dpi, c.dpi);
        RecordingSteps steps;
        steps.view = CRect(0, 46, 800, 346);
        steps.playhead = c.playhead;
        // A non-zero scroll makes its share of the result visible. For the playhead at -30 the
        // expected position is -30 + 500 - 0 - 60 = 410.
        steps.scrollX = 500;
        CObserverNotificationData data;
        // One of the six playhead kinds, 41 to 46, which the table test expects to run the same
        // steps.
        data.kind = 41;
        RunDocumentNotifySteps(steps, data);
        Calls expected = {"CaptionArea", "CaptionPane(0)", "SyncAnimations"};
        // The scrolling steps must come after the animations are synchronised and before the
        // toolbar and the repaint. With an empty keep list this adds nothing, and the result
        // equals kPlayheadMoved.
        expected.insert(expected.end(), c.keep.begin(), c.keep.end());
        expected.push_back("Toolbar");
        expected.push_back("Redraw()");
        EXPECT_EQ(steps.calls, expected);
    }
    // The setting is static and outlives this test, so it is put back to 96 whatever the last row
    // used.
    CDpiScale::SetScreenDpi(96, 96);
}

// The caption area joins the picked rectangle of an enable change.
TEST(FrameDocumentNotify, AnEnableChangeRepaintsThePickedRectangleWithTheCaptionArea) {
    RecordingSteps steps;
    // Lies apart from the notification's rectangle, so the union is larger than either of them and
    // cannot be mistaken for one of the two.
    steps.captionArea = CRect(300, 60, 400, 90);
    CObserverNotificationData data;
    data.kind = 38;
    // Not empty, so the path without a Layout step is taken. The negative top also checks that the
    // joined rectangle is raised to 0.
    data.rect = CRect(10, -4, 50, 30);
    RunDocumentNotifySteps(steps, data);
    // The union of 10,-4,50,30 and 300,60,400,90 is 10,-4,400,90, and raising the top gives
    // 10,0,400,90. The top is held at 0, not at the view's own top of 46.
    const Calls expected = {"Graph",    "Captions", "CaptionArea", "Redraw(10,0,400,90)",
                            "Titles()", "Toolbar"};
    EXPECT_EQ(steps.calls, expected);
}

} // namespace
