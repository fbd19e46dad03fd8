// The move and crop tools on a real layer view over a scene, with a document that records the
// image edits: outlines, handles and cursors, the gestures and what each commits, and the
// handles and guides drawn offscreen.
#include "RendererTestSupport.h"
#include "canvas/RFCropTool.h"
#include "canvas/RFLayerView.h"
#include "canvas/RFMoveTool.h"
#include "document/TCaption.h"
#include "platform/mfc/WinUser.h"
#include "tests/platform/mfc/RecordingWnd.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

using rf::mfc::test::PressKey;
using rf::mfc::test::ReleaseKey;

// A snapping target at fixed view points.
class ToolAlignee : public CRFImageAlignee {
public:
    ToolAlignee(int id, std::vector<D2D1_POINT_2F> points)
        : m_id(id), m_points(std::move(points)) {}
    // The tool compares this id with that of its own layer, so a test can choose whether the
    // points count as foreign.
    int GetAlignId() const override { return m_id; }
    std::vector<D2D1_POINT_2F> GetAlignPoints() const override { return m_points; }

private:
    int m_id;
    std::vector<D2D1_POINT_2F> m_points;
};

// The view is larger than the image in both directions, leaving room around the outline for drags
// and for points that hit nothing. The 200 x 100 image has the ratio 2, and one unit is half a
// percent of its width and one percent of its height.
constexpr int kViewWidth = 600;
constexpr int kViewHeight = 400;
constexpr int kImageWidth = 200;
constexpr int kImageHeight = 100;

// Tests call the tool's handlers directly instead of sending mouse messages, then look at the
// edits the document recorded. The usual order is Install, Paint, then Hover or Gesture: Install
// reads the selection, Paint creates the hit areas, and a press acts on the handle found by the
// last hover.
class CanvasToolTest : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        rf::mfc::test::UseManualClock(true);
        view = std::make_unique<CRFLayerView>();
        ASSERT_TRUE(host.CreatePopup(RECT{50, 50, 50 + kViewWidth, 50 + kViewHeight}));
        ASSERT_TRUE(
            view->CreateView(&host, WS_CHILD | WS_VISIBLE, RECT{0, 0, kViewWidth, kViewHeight}, 7));
        shared = std::make_shared<CRFLayerRenderer>();
        // The renderer gets its scene before the view gets the renderer.
        shared->SetScene(scene);
        view->SetRenderer(shared);
        // Key presses reach the window with the focus, which keeps the modifier state.
        view->SetFocus();
        clip = Clip(kElementImage);
        Add(kLayerKindImage, clip, 0, MakeImage(kImageWidth, kImageHeight));
        // Selecting the layer here is what lets Install find an outline when it syncs the tool.
        scene->SelectLayerOfElement(clip);
    }
    // The view holds a plain pointer to the tool, so it must forget the tool before that is
    // destroyed. The checks for null and for a window handle let this run after a SetUp that
    // stopped half way. Left-over messages are pumped before the clock and the base fixture are
    // put back.
    void TearDown() override {
        if (view)
            view->SetTool(nullptr);
        tool.reset();
        if (view && view->GetSafeHwnd())
            view->DestroyWindow();
        view.reset();
        if (host.GetSafeHwnd())
            host.DestroyWindow();
        rf::mfc::test::PumpMessages();
        rf::mfc::test::UseManualClock(false);
        RendererTest::TearDown();
    }

    // Makes a fresh tool each time, so a hovered handle or hit areas from one table row do not
    // reach the next. The returned reference is good until the next call. The tool is attached
    // before it syncs, so that it can reach the view.
    template <class Tool>
    Tool& Install() {
        auto made = std::make_unique<Tool>();
        Tool& t = *made;
        tool = std::move(made);
        view->SetTool(tool.get());
        tool->Attach(view.get());
        tool->SyncWithSelection();
        return t;
    }

    // The tool's overlay drawn into an offscreen target of the view's size.
    ComPtr<ID2D1Bitmap1> Paint() {
        ComPtr<ID2D1DeviceContext> dc = wrapper->GetDeviceContext();
        ComPtr<ID2D1Bitmap1> target;
        const D2D1_BITMAP_PROPERTIES1 properties = D2D1::BitmapProperties1(
            D2D1_BITMAP_OPTIONS_TARGET,
            D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED));
        EXPECT_EQ(dc->CreateBitmap(D2D1::SizeU(kViewWidth, kViewHeight), nullptr, 0, &properties,
                                   target.GetAddressOf()),
                  S_OK);
        dc->SetTarget(target.Get());
        dc->BeginDraw();
        // Opaque black makes a partly covered pixel equal to the drawn colour times its coverage,
        // which Shows relies on. Alpha is then 255 everywhere, so comparisons mask it out.
        dc->Clear(D2D1::ColorF(0, 0, 0, 1));
        tool->Draw(wrapper);
        // Direct2D collects drawing errors and hands them out here, so this one check covers the
        // tool's drawing calls.
        EXPECT_EQ(dc->EndDraw(), S_OK);
        // The context is shared with later calls and must not hold on to the returned bitmap as
        // its target.
        dc->SetTarget(nullptr);
        return target;
    }

    // A canvas point of the outline in view pixels, rounded.
    CPoint ViewOf(D2D1_POINT_2F canvas) const {
        const D2D1_POINT_2F w = view->CanvasToWindowF(canvas);
        return CPoint(static_cast<int>(std::lround(w.x)), static_cast<int>(std::lround(w.y)));
    }
    // Takes 0 to 3 and follows the displayed outline: for an upright layer top-left, top-right,
    // bottom-right, bottom-left. In a turned layer corner 0 need not be at the top left.
    CPoint Corner(int i) const { return ViewOf(Move().GetDisplayedOutline()[i]); }
    // Edge i runs from corner i to the next one, so 0 is top, 1 right, 2 bottom and 3 left; the
    // modulo joins corner 3 back to corner 0.
    CPoint EdgeMiddle(int i) const {
        const auto& o = Move().GetDisplayedOutline();
        return ViewOf(
            D2D1_POINT_2F{(o[i].x + o[(i + 1) % 4].x) / 2, (o[i].y + o[(i + 1) % 4].y) / 2});
    }
    CPoint Centre() const { return ViewOf(Move().GetCentre()); }
    // Holds for a layer without z rotation; the knob turns with the layer, so the rotation test
    // works out its own point.
    CPoint Knob() const { return Centre() + CPoint(30, 0); }

    // The pointer over a view point: the tool takes its handle from the cursor request.
    int Hover(CPoint at) {
        POINT screen = at;
        ::ClientToScreen(view->GetSafeHwnd(), &screen);
        SetCursorPos(screen.x, screen.y);
        tool->OnSetCursor(view.get(), HTCLIENT, WM_MOUSEMOVE);
        return Move().GetHandle();
    }
    // Hover, press, move in the given steps and release, with the keys held from after the
    // hover (moving the pointer reads the modifiers afresh) to the release; the press's answer.
    int Gesture(CPoint from, std::vector<CPoint> path, std::vector<UINT> keys = {}) {
        Hover(from);
        for (const UINT key : keys)
            PressKey(key);
        const int pressed = tool->OnLButtonDown(MK_LBUTTON, from);
        for (const CPoint& p : path)
            tool->OnMouseMove(MK_LBUTTON, p);
        tool->OnLButtonUp(0, path.empty() ? from : path.back());
        for (const UINT key : keys)
            ReleaseKey(key);
        return pressed;
    }

    // The outline helpers go through this for the crop tool as well, so it relies on CRFCropTool
    // being a CRFMoveTool. A tool must be installed first.
    CRFMoveTool& Move() const { return static_cast<CRFMoveTool&>(*tool); }
    // Returns copies in a temporary vector, so callers copy an element before they keep it, and
    // check the size before they index.
    std::vector<EditRecordingDocument::Edit> Commits() const {
        std::vector<EditRecordingDocument::Edit> out;
        for (const auto& e : document.edits)
            if (e.commit)
                out.push_back(e);
        return out;
    }
    // Counts the edits sent during a gesture without the commit flag.
    int Previews() const {
        int n = 0;
        for (const auto& e : document.edits)
            n += e.commit ? 0 : 1;
        return n;
    }
    // A reference to the clip's own values: tests write a starting state through it before Install
    // and compare with it afterwards. The recorded edits are not written back to the clip, so
    // these stay the values from before the gesture.
    CImageTransform& StartValues() { return clip->Image()->m_transform; }

    RecordingWnd host;
    // Made in SetUp: the view loads its cursors, which needs the application.
    std::unique_ptr<CRFLayerView> view;
    std::shared_ptr<CRFLayerRenderer> shared;
    std::shared_ptr<TestClip> clip;
    std::unique_ptr<CRFLayerViewTool> tool;
};

// --- outline and handles -----------------------------------------------------------------------

TEST_F(CanvasToolTest, SyncReadsTheSelectedLayersOutline) {
    CRFMoveTool& move = Install<CRFMoveTool>();
    ASSERT_EQ(move.GetLayer(), scene->FindSelectedLayer());
    const D2DQuad& o = move.GetDisplayedOutline();
    // The value expected here is the width of the outline, 200; the diagonal of 200 x 100 would be
    // about 223.6. The next helper gives the height.
    EXPECT_NEAR(D2DRectDiagonal(o), kImageWidth, 1e-3);
    EXPECT_NEAR(QuadCornerDistance(o), kImageHeight, 1e-3);
    EXPECT_NEAR(o[0].y, o[1].y, 1e-3); // upright
    EXPECT_NEAR(move.GetCentre().x, (o[0].x + o[2].x) / 2, 1e-3);
    EXPECT_EQ(move.GetKind(), CRFLayerViewTool::kMoveTool);
    EXPECT_FALSE(move.IsSynced());

    // With nothing selected, the next sync must drop the layer and not keep the previous one.
    scene->DeselectAllLayers();
    move.SyncWithSelection();
    EXPECT_EQ(move.GetLayer(), LayerAddress::None());
}

// The clip stays selected throughout; only the playhead moves. The tool has to let go of the layer
// at 12 s and find it again at 5 s without a new selection.
TEST_F(CanvasToolTest, ASelectedClipOutsideThePlayheadShowsNoHandles) {
    CRFMoveTool& move = Install<CRFMoveTool>();
    Paint();
    ASSERT_TRUE(move.HasHandleGeometry(kHandleTopLeft));
    SetPlayhead(CTimeStamp(12, 0)); // the clip lies over [0 s, 10 s)
    move.SyncWithSelection();
    EXPECT_EQ(move.GetLayer(), LayerAddress::None());
    // Counts through the handle ids, so it needs them to be consecutive from top-left to body.
    for (int h = kHandleTopLeft; h <= kHandleBody; ++h)
        EXPECT_FALSE(move.HasHandleGeometry(h)) << h;
    SetPlayhead(CTimeStamp(5, 0));
    move.SyncWithSelection();
    EXPECT_EQ(move.GetLayer(), scene->FindSelectedLayer());
}

TEST_F(CanvasToolTest, CaptionAndOverlayLayersGetNoTool) {
    auto caption = Clip(kElementCaption);
    Add(kLayerKindText, caption, 1);
    scene->SelectLayerOfElement(caption);
    CRFMoveTool& move = Install<CRFMoveTool>();
    EXPECT_EQ(move.GetLayer(), LayerAddress::None());
    // With no layer to work on, the tool answers 0 and leaves the press to the view.
    EXPECT_EQ(move.OnLButtonDown(MK_LBUTTON, CPoint(10, 10)), 0);
}

TEST_F(CanvasToolTest, LayerWithoutImageYetKeepsNoOutlineAndNoStaleHandles) {
    CRFMoveTool& move = Install<CRFMoveTool>();
    Paint();
    ASSERT_TRUE(move.HasHandleGeometry(kHandleTopLeft));
    // Remembered while the first layer still has an outline; the point is probed again below, when
    // a left-over hit square would answer there.
    const CPoint oldCorner = Corner(0);
    auto waiting = Clip(kElementImage);
    Add(kLayerKindImage, waiting, 1); // no frame yet
    scene->SelectLayerOfElement(waiting);
    move.SyncWithSelection();
    EXPECT_EQ(move.GetLayer(), LayerAddress::None());
    for (int h = kHandleTopLeft; h <= kHandleBody; ++h)
        EXPECT_FALSE(move.HasHandleGeometry(h)) << h;
    EXPECT_EQ(move.HitTestHandle(oldCorner), kHandleNone);
    // Nothing is drawn for it.
    const ComPtr<ID2D1Bitmap1> frame = Paint();
    // The alpha byte is masked because the target was cleared to opaque black; any other colour
    // would come from the tool.
    for (const UINT32 p : CanvasDrawingTest::Pixels(frame.Get()))
        ASSERT_EQ(p & 0xFFFFFF, 0u);
}

// The outline exists as soon as the tool has synced, so Corner already gives a point, but the hit
// areas are created only by drawing. Until then a hover must find nothing, even exactly on a
// corner.
TEST_F(CanvasToolTest, BeforeTheFirstPaintNothingIsHit) {
    CRFMoveTool& move = Install<CRFMoveTool>();
    EXPECT_EQ(Hover(Corner(0)), kHandleNone);
    EXPECT_EQ(Hover(Centre()), kHandleNone);
    Paint();
    EXPECT_EQ(Hover(Corner(0)), kHandleTopLeft);
    EXPECT_EQ(move.GetHandle(), kHandleTopLeft);
}

// The offsets probe the size of the hit squares: 3 pixels off a corner in both directions still
// hits, 6 pixels off does not. The body point lies left of and below the centre, clear of the knob
// 30 pixels to the right and of the edges.
TEST_F(CanvasToolTest, HandlesAreHitAtTheirPoints) {
    Install<CRFMoveTool>();
    Paint();
    struct Case {
        const char* name;
        CPoint at;
        int handle;
    };
    const Case cases[] = {
        {"top-left", Corner(0), kHandleTopLeft},
        {"top-right", Corner(1) + CPoint(3, -3), kHandleTopRight},
        {"bottom-right", Corner(2), kHandleBottomRight},
        {"bottom-left", Corner(3) + CPoint(-3, 3), kHandleBottomLeft},
        {"top edge", EdgeMiddle(0), kHandleTop},
        {"right edge", EdgeMiddle(1), kHandleRight},
        {"bottom edge", EdgeMiddle(2), kHandleBottom},
        {"left edge", EdgeMiddle(3), kHandleLeft},
        {"body", Centre() + CPoint(-40, 20), kHandleBody},
        {"knob", Knob(), kHandleKnob},
        {"outside", Corner(2) + CPoint(20, 20), kHandleNone},
        {"just beyond a corner's square", Corner(1) + CPoint(6, -6), kHandleNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Hover(c.at), c.handle);
    }
}

TEST_F(CanvasToolTest, MirroredLayersShowTheMirroredHandles) {
    struct Case {
        const char* name;
        float x, y;
        int atCorner0, atRightEdge; // -1: the edge-on outline is not probed there
    };
    // Exactly a quarter turn is not mirrored, for the move and the crop tool alike; the
    // outline is then edge-on and its corner 0 is the first square hit there.
    const Case cases[] = {
        {"upright", 0, 0, kHandleTopLeft, kHandleRight},
        {"turned over left to right", 0, 180, kHandleTopRight, kHandleLeft},
        {"turned over top to bottom", 180, 0, kHandleBottomLeft, kHandleRight},
        {"quarter turn about y", 0, 90, kHandleTopLeft, -1},
        {"three quarters about x", 270, 0, kHandleTopLeft, -1},
    };
    for (const bool crop : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (crop ? " crop" : " move"));
            // Written before Install, because the tool reads the transform when it syncs.
            StartValues().xrotatevalue = c.x;
            StartValues().yrotatevalue = c.y;
            if (crop)
                Install<CRFCropTool>();
            else
                Install<CRFMoveTool>();
            Paint();
            // The hit squares sit at the displayed corners: the displayed corner 0 answers the
            // handle of the screen position it shows at.
            EXPECT_EQ(Hover(Corner(0)), c.atCorner0);
            if (c.atRightEdge >= 0) {
                EXPECT_EQ(Hover(EdgeMiddle(1)), c.atRightEdge);
            }
        }
    }
}

// LoadCursor with a null instance gives the shared system cursor, so loading it again returns the
// same handle and the two can be compared directly.
TEST_F(CanvasToolTest, CursorsFollowTheHandle) {
    Install<CRFMoveTool>();
    Paint();
    Hover(Centre() + CPoint(-40, 20));
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_SIZEALL));
    Hover(Corner(0));
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_SIZENWSE));
    Hover(Corner(1));
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_SIZENESW));
    Hover(EdgeMiddle(0));
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_SIZENS));
    Hover(EdgeMiddle(1));
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_SIZEWE));
    Hover(Corner(2) + CPoint(30, 30));
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_ARROW));
    // Outside the client area the tool answers 0 and leaves the cursor to others.
    EXPECT_EQ(tool->OnSetCursor(view.get(), 2 /* caption */, WM_MOUSEMOVE), 0);
}

// The angle counts counter-clockwise, so at 90 degrees the top-left corner shows at the bottom
// left and the top edge on the left. The cursor has to match the direction in which the handle now
// pulls.
TEST_F(CanvasToolTest, ResizeCursorsTurnWithTheLayer) {
    StartValues().zrotatevalue = 90.0f;
    Install<CRFMoveTool>();
    Paint();
    // A quarter turn: the corner that was top-left now takes the other diagonal's cursor.
    Hover(Corner(0));
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_SIZENESW));
    Hover(EdgeMiddle(0));
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_SIZEWE));
}

// --- move gestures -----------------------------------------------------------------------------

TEST_F(CanvasToolTest, BodyDragPreviewsLiveAndCommitsOnce) {
    CRFMoveTool& move = Install<CRFMoveTool>();
    Paint();
    const CPoint from = Centre() + CPoint(-40, 10);
    // A press on the body lets the view handle the click too.
    EXPECT_EQ(Gesture(from, {from + CPoint(10, 5), from + CPoint(30, 20)}), 0);
    ASSERT_EQ(Commits().size(), 1u);
    // One preview per mouse move. Each is measured from the press and not from the previous move:
    // the result is 30 right and 20 down, the last point, not the sum of both points.
    EXPECT_EQ(Previews(), 2);
    EXPECT_EQ(document.edits[0].sender, &move);
    const EditRecordingDocument::Edit c = Commits()[0];
    EXPECT_EQ(c.element, clip.get());
    // At 100 % a view pixel is a canvas unit; the offsets count y upwards.
    EXPECT_FLOAT_EQ(c.values.xoffset, StartValues().xoffset + 30.0f);
    EXPECT_FLOAT_EQ(c.values.yoffset, StartValues().yoffset - 20.0f);
    EXPECT_FLOAT_EQ(c.values.xscale, 1.0f);
    EXPECT_FLOAT_EQ(c.values.yscale, 1.0f);
    EXPECT_FALSE(move.IsMoving());
    // The layer's snapping points follow the outline, the fifth on its diagonal.
    const auto points = scene->GetLayerAt(move.GetLayer())->GetAlignPoints();
    // Four corners and a centre; a body drag can snap by these.
    ASSERT_EQ(points.size(), 5u);
    EXPECT_NEAR(points[4].x, (points[0].x + points[2].x) / 2, 1e-3);
}

// For the move tool a press on a handle already starts a gesture, and its release commits even
// without a move. The crop tool differs: there a click commits nothing.
TEST_F(CanvasToolTest, ClickOnAHandleCommitsUnchangedValues) {
    Install<CRFMoveTool>();
    Paint();
    EXPECT_EQ(Gesture(Corner(2), {}), 1);
    ASSERT_EQ(Commits().size(), 1u);
    EXPECT_EQ(Commits()[0].values, StartValues());
}

// The press hits no handle, so the following move and release belong to no gesture and leave no
// commit.
TEST_F(CanvasToolTest, ClickOnEmptyCanvasCommitsNothing) {
    Install<CRFMoveTool>();
    Paint();
    const CPoint away = Corner(2) + CPoint(40, 40);
    EXPECT_EQ(Gesture(away, {away + CPoint(10, 0)}), 0);
    EXPECT_TRUE(Commits().empty());
}

// Scales are the new size over the old one. With Shift, (40, 5) at the bottom-right corner gives
// 240 x 105, so 1.2 and 1.05. At the top-left corner 20 to the right shrinks the width to 180, and
// the kept aspect brings the height to 90. The edge uses only the movement across it, so the 25
// down is dropped.
TEST_F(CanvasToolTest, ResizeHandlesKeepOrFreeTheAspect) {
    struct Case {
        const char* name;
        int corner; // -1: the right edge
        CPoint by;
        bool shift;
        float xscale, yscale;
    };
    const Case cases[] = {
        // 200 x 100 pulled 40 right: the width leads, 240 x 120.
        {"corner keeps the aspect", 2, {40, 5}, false, 1.2f, 1.2f},
        {"shift frees the corner", 2, {40, 5}, true, 1.2f, 1.05f},
        {"top-left corner shrinks", 0, {20, 0}, false, 0.9f, 0.9f},
        {"edge never keeps it", -1, {40, 25}, false, 1.2f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each row, since the row expects exactly one commit of its own.
        document.edits.clear();
        Install<CRFMoveTool>();
        Paint();
        const CPoint from = c.corner >= 0 ? Corner(c.corner) : EdgeMiddle(1);
        Gesture(from, {from + c.by}, c.shift ? std::vector<UINT>{VK_SHIFT} : std::vector<UINT>{});
        ASSERT_EQ(Commits().size(), 1u);
        EXPECT_NEAR(Commits()[0].values.xscale, c.xscale, 1e-4);
        EXPECT_NEAR(Commits()[0].values.yscale, c.yscale, 1e-4);
    }
}

// Shift is no axis lock here: both parts of the small drag must arrive.
TEST_F(CanvasToolTest, ShiftDoesNothingForTheBody) {
    Install<CRFMoveTool>();
    Paint();
    const CPoint from = Centre() + CPoint(-40, 10);
    Gesture(from, {from + CPoint(7, 3)}, {VK_SHIFT});
    ASSERT_EQ(Commits().size(), 1u);
    EXPECT_FLOAT_EQ(Commits()[0].values.xoffset, StartValues().xoffset + 7.0f);
    EXPECT_FLOAT_EQ(Commits()[0].values.yoffset, StartValues().yoffset - 3.0f);
}

TEST_F(CanvasToolTest, SnappingMovesOnlyTheDraggedCornerAndIgnoresSmallResizeCorrections) {
    struct Case {
        const char* name;
        bool body;     // else the top-right corner, with Shift (free aspect)
        CPoint target; // relative to where the dragged point ends without snapping
        bool ctrl;
        CPoint expected; // the committed change in canvas units (x right, y down)
    };
    // The drag is (+20, +10) in view pixels in every case.
    const Case cases[] = {
        {"body snaps its corner", true, {6, -4}, false, {26, 6}},
        {"body takes a one-unit correction", true, {1, 1}, false, {21, 11}},
        {"corner snaps", false, {-7, 5}, false, {13, 15}},
        {"corner ignores a one-unit correction", false, {1, -1}, false, {20, 10}},
        {"ctrl disables snapping", true, {6, -4}, true, {20, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        document.edits.clear();
        CRFMoveTool& move = Install<CRFMoveTool>();
        Paint();
        const CPoint from = c.body ? Centre() + CPoint(-40, 10) : Corner(1);
        // Where the snapping point would end without help. For the body this is corner 0 of the
        // outline, although the pointer holds a point inside.
        const CPoint end = (c.body ? Corner(0) : Corner(1)) + CPoint(20, 10);
        // A target has one point in view pixels, which can pull on x and y at once. It is set
        // after Install, because each new tool starts without the previous one's targets.
        move.SetAlignees({std::make_shared<ToolAlignee>(
            77,
            std::vector<D2D1_POINT_2F>{{float(end.x + c.target.x), float(end.y + c.target.y)}})});
        // Shift is held in each row: it frees the aspect for the corner and has no effect on the
        // body, so one call serves both.
        Gesture(from, {from + CPoint(20, 10)},
                c.ctrl ? std::vector<UINT>{VK_SHIFT, VK_CONTROL} : std::vector<UINT>{VK_SHIFT});
        ASSERT_EQ(Commits().size(), 1u);
        const CImageTransform v = Commits()[0].values;
        // The y offset counts upwards while the expected change counts downwards, so the
        // subtraction is turned round. Example: the drag (20, 10) plus the correction (6, -4)
        // gives 26 right and 6 down.
        if (c.body) {
            EXPECT_FLOAT_EQ(v.xoffset - StartValues().xoffset, float(c.expected.x));
            EXPECT_FLOAT_EQ(StartValues().yoffset - v.yoffset, float(c.expected.y));
        } else {
            // The top-right corner moved by (dx, dy): width 200 + dx, height 100 - dy.
            EXPECT_NEAR(v.xscale, (kImageWidth + c.expected.x) / float(kImageWidth), 1e-4);
            EXPECT_NEAR(v.yscale, (kImageHeight - c.expected.y) / float(kImageHeight), 1e-4);
        }
    }
}

TEST_F(CanvasToolTest, ACornerDragOffersOnlyThatCornerToTheGuides) {
    CRFMoveTool& move = Install<CRFMoveTool>();
    Paint();
    // Dragging the top-right corner leaves the bottom-left one where it is; a target 3 pixels
    // from it (and far from the top-right corner on both axes) would pull a move, not this drag.
    const CPoint bottomLeft = Corner(3);
    move.SetAlignees({std::make_shared<ToolAlignee>(
        77, std::vector<D2D1_POINT_2F>{{float(bottomLeft.x + 3), float(bottomLeft.y + 3)}})});
    Gesture(Corner(1), {Corner(1) + CPoint(20, 10)}, {VK_SHIFT});
    ASSERT_EQ(Commits().size(), 1u);
    EXPECT_NEAR(Commits()[0].values.xscale, 220.0f / kImageWidth, 1e-4);
    EXPECT_NEAR(Commits()[0].values.yscale, 90.0f / kImageHeight, 1e-4);

    // The same target pulls a move of the body by its bottom-left corner.
    document.edits.clear();
    // A new tool for the second half, so the targets are set again. The corner position is still
    // right because the first drag did not change the clip.
    CRFMoveTool& again = Install<CRFMoveTool>();
    Paint();
    again.SetAlignees({std::make_shared<ToolAlignee>(
        77, std::vector<D2D1_POINT_2F>{{float(bottomLeft.x + 3), float(bottomLeft.y + 3)}})});
    const CPoint from = Centre() + CPoint(-40, 10);
    Gesture(from, {from + CPoint(1, 1)});
    ASSERT_EQ(Commits().size(), 1u);
    // The drag takes the corner 1 unit, and the target is 3 from where it started, so snapping
    // adds the other 2.
    EXPECT_FLOAT_EQ(Commits()[0].values.xoffset - StartValues().xoffset, 3.0f);
}

TEST_F(CanvasToolTest, TheLayersOwnPointsNeverSnap) {
    CRFMoveTool& move = Install<CRFMoveTool>();
    Paint();
    const CPoint end = Corner(0) + CPoint(20, 10);
    // The target carries the layer's own id. With a foreign id a point 5 pixels off would be close
    // enough to pull, and the change would be 25 instead of 20.
    const int own = scene->GetLayerAt(move.GetLayer())->GetAlignId();
    move.SetAlignees({std::make_shared<ToolAlignee>(
        own, std::vector<D2D1_POINT_2F>{{float(end.x + 5), float(end.y + 5)}})});
    const CPoint from = Centre() + CPoint(-40, 10);
    Gesture(from, {from + CPoint(20, 10)});
    ASSERT_EQ(Commits().size(), 1u);
    EXPECT_FLOAT_EQ(Commits()[0].values.xoffset - StartValues().xoffset, 20.0f);
}

TEST_F(CanvasToolTest, RotationFollowsThePointerAndAccumulates) {
    struct Case {
        const char* name;
        float start;
        CPoint pointer; // relative to the centre
        bool shift;
        float expected;
    };
    const Case cases[] = {
        {"quarter turn counter-clockwise", 0.0f, {0, -50}, false, 90.0f},
        // Up and a little right: about 84 degrees; with Shift 45.
        {"shift lands on multiples of 45", 0.0f, {5, -50}, true, 45.0f},
        // From 350 the pointer at 45 degrees is 55 ahead: 405 is stored.
        {"keeps counting past a turn", 350.0f, {50, -50}, false, 405.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        document.edits.clear();
        StartValues().zrotatevalue = c.start;
        CRFMoveTool& move = Install<CRFMoveTool>();
        Paint();
        // The knob turns with the layer. The stored angle counts counter-clockwise and RotatePoint
        // clockwise, hence the minus sign; at 350 the knob therefore lies 10 degrees below the
        // horizontal.
        const CPoint knob =
            ViewOf(RotatePoint(D2D1_POINT_2F{move.GetCentre().x + 30, move.GetCentre().y}, -c.start,
                               move.GetCentre()));
        // The rest of the row means nothing unless the knob was found, so a miss ends the test
        // here.
        ASSERT_EQ(Hover(knob), kHandleKnob);
        EXPECT_EQ(Gesture(knob, {Centre() + c.pointer},
                          c.shift ? std::vector<UINT>{VK_SHIFT} : std::vector<UINT>{}),
                  1);
        ASSERT_EQ(Commits().size(), 1u);
        // The angle follows the pointer's position about the centre, not the distance dragged. Up
        // and right at (5, -50) is about 84.3 degrees, which Shift cuts down to 45 instead of
        // rounding it up to 90.
        EXPECT_NEAR(Commits()[0].values.zrotatevalue, c.expected, 1e-3);
        EXPECT_FLOAT_EQ(Commits()[0].values.xoffset, StartValues().xoffset);
    }
}

TEST_F(CanvasToolTest, ArrowKeysNudgeOnePixelPerKeyDownAppliedOnRelease) {
    CRFMoveTool& move = Install<CRFMoveTool>();
    Paint();
    EXPECT_EQ(move.OnKeyDown(VK_RIGHT, 1, 0), 1);
    EXPECT_TRUE(move.IsNudging());
    // The first press moves nothing yet.
    ASSERT_EQ(Previews(), 1);
    // The preview still shows the starting values although one key-down has been counted.
    EXPECT_EQ(document.edits.back().values, StartValues());
    EXPECT_EQ(move.OnKeyDown(VK_RIGHT, 1, 0), 1);
    EXPECT_EQ(move.OnKeyDown(VK_RIGHT, 1, 0), 1);
    EXPECT_EQ(move.OnKeyUp(VK_RIGHT, 1, 0), 1);
    EXPECT_FALSE(move.IsNudging());
    ASSERT_EQ(Commits().size(), 1u);
    // Three key-downs make three units, so the release has to include the step that the first
    // preview had not yet shown.
    EXPECT_FLOAT_EQ(Commits()[0].values.xoffset, StartValues().xoffset + 3.0f);
    EXPECT_FLOAT_EQ(Commits()[0].values.yoffset, StartValues().yoffset);
    EXPECT_EQ(move.OnKeyDown('A', 1, 0), 0);
    // A key-up without a nudge in progress is not the tool's business and is passed on.
    EXPECT_EQ(move.OnKeyUp(VK_UP, 1, 0), 0);

    // Up and hovering a corner still translates.
    document.edits.clear();
    // Leaves a resize handle as the hovered one; if the nudge used it, the scale would change
    // instead of the offset.
    Hover(Corner(2));
    move.OnKeyDown(VK_UP, 1, 0);
    move.OnKeyUp(VK_UP, 1, 0);
    ASSERT_EQ(Commits().size(), 1u);
    EXPECT_FLOAT_EQ(Commits()[0].values.yoffset, StartValues().yoffset + 1.0f);
    EXPECT_FLOAT_EQ(Commits()[0].values.xscale, 1.0f);
}

// A nudge and a drag would both edit the same values, so the tool refuses the key until the button
// is up again.
TEST_F(CanvasToolTest, KeysAreRefusedWhileTheButtonIsDown) {
    CRFMoveTool& move = Install<CRFMoveTool>();
    Paint();
    Hover(Corner(2));
    move.OnLButtonDown(MK_LBUTTON, Corner(2));
    EXPECT_EQ(move.OnKeyDown(VK_LEFT, 1, 0), 0);
    move.OnLButtonUp(0, Corner(2));
}

// The change is the wheel delta times a step that grows with the scale, over 1000: at scale 5 it
// is -120 x 2 / 1000 = -0.24, giving 4.76. At 0.03 the result would be 0, so the message is
// refused with answer 0 and no edit.
TEST_F(CanvasToolTest, CtrlWheelScalesInOneCommitPerMessage) {
    struct Case {
        float scale;
        short delta;
        int answer;
        float expected; // 0: refused
    };
    const Case cases[] = {
        {1.0f, 120, 1, 1.06f},   // 120 x 0.5 / 1000
        {0.5f, 120, 1, 0.53f},   // step 0.25
        {5.0f, -120, 1, 4.76f},  // step 2
        {3.0f, 240, 1, 3.24f},   // step 1
        {0.03f, -120, 0, 0.0f},  // would reach 0
        {0.05f, -120, 1, 0.02f}, // still above 0.01
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        document.edits.clear();
        StartValues().xscale = StartValues().yscale = c.scale;
        // The scale was written straight into the image, so the controller's snapshot is renewed
        // to match before the tool is installed. The old values checked at the end of the row
        // depend on it.
        clip->Controller().SetImageSnapshot(clip->Image());
        // No Paint is needed: the wheel works on the selected layer, not on a handle.
        CRFMoveTool& move = Install<CRFMoveTool>();
        EXPECT_EQ(move.OnMouseWheel(MK_CONTROL, c.delta, Centre()), c.answer);
        // Zero is a marker put in the table, not a computed scale, so the exact comparison is
        // fine.
        if (c.expected == 0.0f) {
            EXPECT_TRUE(document.edits.empty());
            continue;
        }
        ASSERT_EQ(Commits().size(), 1u);
        // The commit is the only edit: a wheel message sends no preview.
        EXPECT_EQ(document.edits.size(), 1u);
        EXPECT_NEAR(Commits()[0].values.xscale, c.expected, 1e-4);
        EXPECT_NEAR(Commits()[0].values.yscale, c.expected, 1e-4);
        EXPECT_FLOAT_EQ(Commits()[0].oldValues.xscale, c.scale);
    }
}

TEST_F(CanvasToolTest, WheelIsIgnoredDuringADrag) {
    CRFMoveTool& move = Install<CRFMoveTool>();
    Paint();
    Hover(Corner(2));
    move.OnLButtonDown(MK_LBUTTON, Corner(2));
    // The answer is 1, so the message counts as handled and does not go on to the view, yet
    // nothing is scaled.
    EXPECT_EQ(move.OnMouseWheel(MK_CONTROL, 120, Centre()), 1);
    move.OnLButtonUp(0, Corner(2));
    // Releasing a handle commits even without a move, so there may be an edit here; it must carry
    // the scale from before the wheel.
    for (const auto& c : Commits())
        EXPECT_FLOAT_EQ(c.values.xscale, 1.0f);
}

// The gesture belongs to the layer it was started on. Once the selection has moved to another
// layer, applying the drag would change the wrong image, so both preview and commit are dropped
// and the gesture just ends.
TEST_F(CanvasToolTest, AGestureWhoseLayerChangedEndsWithoutCommit) {
    CRFMoveTool& move = Install<CRFMoveTool>();
    Paint();
    auto other = Clip(kElementImage);
    Add(kLayerKindImage, other, 1, MakeImage(50, 50));
    Hover(Corner(2));
    move.OnLButtonDown(MK_LBUTTON, Corner(2));
    scene->DeselectAllLayers();
    scene->SelectLayerOfElement(other);
    move.SyncWithSelection();
    move.OnMouseMove(MK_LBUTTON, Corner(2) + CPoint(20, 20));
    move.OnLButtonUp(0, Corner(2) + CPoint(20, 20));
    EXPECT_TRUE(Commits().empty());
    EXPECT_EQ(Previews(), 0);
    EXPECT_FALSE(move.IsMoving());
}

// --- crop gestures -----------------------------------------------------------------------------

TEST_F(CanvasToolTest, CropEdgesStayWithinTheImage) {
    struct Case {
        const char* name;
        int edge; // handle
        CPoint by;
        float cropleft, croptop, cropright, cropbottom;
    };
    const Case cases[] = {
        // An uncropped image has no room to grow.
        {"left edge outward", kHandleLeft, {-30, 0}, 0, 0, 1, 1},
        {"right edge inward", kHandleRight, {-50, 0}, 0, 0, 0.75f, 1},
        {"right edge past the left", kHandleRight, {-300, 0}, 0, 0, 0, 1},
        {"left edge inward", kHandleLeft, {40, 0}, 0.2f, 0, 1, 1},
        // The outline's lower edge drives the crop top (rows are stored bottom-up).
        {"bottom edge inward", kHandleBottom, {0, -20}, 0, 0.2f, 1, 1},
        {"top edge inward", kHandleTop, {0, 30}, 0, 0, 1, 0.7f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        document.edits.clear();
        CRFCropTool& crop = Install<CRFCropTool>();
        EXPECT_EQ(crop.GetKind(), CRFLayerViewTool::kCropTool);
        Paint();
        // Turns the handle into an edge number, which needs the four edge handles to be
        // consecutive in the order top, right, bottom, left.
        const CPoint from = EdgeMiddle(c.edge - kHandleTop);
        ASSERT_EQ(Hover(from), c.edge);
        // The half-way point adds a second move; were the moves summed instead of measured from
        // the press, the crop would come out too large.
        EXPECT_EQ(Gesture(from, {from + CPoint(c.by.x / 2, c.by.y / 2), from + c.by}), 1);
        ASSERT_EQ(Commits().size(), 1u);
        const CImageTransform v = Commits()[0].values;
        EXPECT_NEAR(v.cropleft, c.cropleft, 1e-4);
        EXPECT_NEAR(v.croptop, c.croptop, 1e-4);
        EXPECT_NEAR(v.cropright, c.cropright, 1e-4);
        EXPECT_NEAR(v.cropbottom, c.cropbottom, 1e-4);
        // Cropping neither moves nor scales the image.
        EXPECT_FLOAT_EQ(v.xoffset, StartValues().xoffset);
        EXPECT_FLOAT_EQ(v.xscale, 1.0f);
    }
}

// The lower edge drives the crop top, as for the single edges. Keeping the aspect lifts it by 20
// of 100, so 0.2; with Shift it follows the pointer's 5, so 0.05. The width is 160 of 200 either
// way.
TEST_F(CanvasToolTest, CropCornerKeepsTheVisibleAspectUnlessShift) {
    for (const bool shift : {false, true}) {
        SCOPED_TRACE(shift);
        document.edits.clear();
        Install<CRFCropTool>();
        Paint();
        // The bottom-right corner 40 left and 5 up: 160 wide, so 80 high without Shift.
        Gesture(Corner(2), {Corner(2) + CPoint(-40, -5)},
                shift ? std::vector<UINT>{VK_SHIFT} : std::vector<UINT>{});
        ASSERT_EQ(Commits().size(), 1u);
        const CImageTransform v = Commits()[0].values;
        EXPECT_NEAR(v.cropright, 0.8f, 1e-4);
        EXPECT_NEAR(v.croptop, shift ? 0.05f : 0.2f, 1e-4);
    }
}

TEST_F(CanvasToolTest, CropBodyDragMovesTheLayerAndAClickCommitsNothing) {
    Install<CRFCropTool>();
    Paint();
    // The crop tool takes the press on a handle but commits only if something changed, unlike the
    // move tool.
    EXPECT_EQ(Gesture(Corner(2), {}), 1);
    const CPoint from = Centre() + CPoint(-40, 10);
    // A move to the point of the press is no change either; the check below covers both gestures.
    Gesture(from, {from});
    EXPECT_TRUE(Commits().empty());
    Gesture(from, {from + CPoint(15, -5)});
    ASSERT_EQ(Commits().size(), 1u);
    const CImageTransform v = Commits()[0].values;
    EXPECT_FLOAT_EQ(v.xoffset, StartValues().xoffset + 15.0f);
    // The pointer went 5 up, and the offset counts upwards, so the sign flips.
    EXPECT_FLOAT_EQ(v.yoffset, StartValues().yoffset + 5.0f);
    EXPECT_FLOAT_EQ(v.cropright, 1.0f);
}

TEST_F(CanvasToolTest, CropToolNudgesWhateverHandleWasHovered) {
    CRFCropTool& crop = Install<CRFCropTool>();
    Paint();
    // If the nudge acted on this handle, the crop would stay at its limit of 0 and the offset
    // would not move; two key-downs must shift the layer by 2 instead.
    Hover(EdgeMiddle(3)); // the left edge, which has no room outward
    crop.OnKeyDown(VK_LEFT, 1, 0);
    crop.OnKeyDown(VK_LEFT, 1, 0);
    crop.OnKeyUp(VK_LEFT, 1, 0);
    ASSERT_EQ(Commits().size(), 1u);
    EXPECT_FLOAT_EQ(Commits()[0].values.xoffset, StartValues().xoffset - 2.0f);
    EXPECT_FLOAT_EQ(Commits()[0].values.cropleft, 0.0f);
}

// --- drawing -----------------------------------------------------------------------------------

UINT32 Rgb(int r, int g, int b) {
    return (UINT32(r) << 16) | (UINT32(g) << 8) | UINT32(b);
}

// True when the pixel shows the colour over black at some coverage (a thin line drawn between
// pixel rows covers each row in part).
bool Shows(UINT32 pixel, UINT32 rgb) {
    const int p[3] = {int((pixel >> 16) & 0xFF), int((pixel >> 8) & 0xFF), int(pixel & 0xFF)};
    const int c[3] = {int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF)};
    const int top = std::max({c[0], c[1], c[2]});
    // The brightest channel gives the coverage, and the other channels must fit it. For (28, 57,
    // 100) against (55, 113, 199) it is about 0.5, which predicts (27.6, 56.8, 100), so the pixel
    // matches.
    const double coverage = double(std::max({p[0], p[1], p[2]})) / top;
    // Near black all colours look alike, so a fainter pixel counts as not drawn.
    if (coverage < 0.3)
        return false;
    // The tolerance of 4 levels takes up the rounding to whole channel values.
    for (int i = 0; i < 3; ++i)
        if (std::abs(p[i] - coverage * c[i]) > 4.0)
            return false;
    return true;
}

TEST_F(CanvasToolTest, HandlesAndOutlineAreDrawnInEachToolsColours) {
    struct Case {
        bool crop;
        UINT32 fill;
        UINT32 outline;
    };
    for (const Case& c : {Case{false, Rgb(55, 113, 199), Rgb(142, 142, 142)},
                          Case{true, Rgb(97, 222, 208), Rgb(97, 222, 208)}}) {
        SCOPED_TRACE(c.crop);
        if (c.crop)
            Install<CRFCropTool>();
        else
            Install<CRFMoveTool>();
        const ComPtr<ID2D1Bitmap1> frame = Paint();
        const auto at = [&](CPoint p) {
            return CanvasDrawingTest::PixelAt(frame.Get(), p.x, p.y) & 0xFFFFFF;
        };
        // The middle of a handle is fully covered, so its colour must match exactly; the thin
        // outline needs Shows.
        EXPECT_EQ(at(Corner(0)), c.fill);
        EXPECT_EQ(at(EdgeMiddle(1)), c.fill);
        EXPECT_EQ(at(Knob()), c.fill);
        // An edge a quarter of the way along.
        const CPoint a = Corner(0), b = Corner(1);
        // A quarter of the way is 50 pixels from the corner, clear of the squares on the corner
        // and on the middle of the edge.
        EXPECT_TRUE(Shows(at(CPoint((3 * a.x + b.x) / 4, a.y)), c.outline));
        // Inside the body nothing is drawn.
        EXPECT_EQ(at(Centre() + CPoint(-50, 25)), 0u);
    }
}

TEST_F(CanvasToolTest, GuidesShowWhileDraggingAndNotWhileIdle) {
    CRFMoveTool& move = Install<CRFMoveTool>();
    Paint();
    // A target on the row of the outline's top edge, far to the right of the layer.
    const CPoint top = Corner(0);
    move.SetAlignees({std::make_shared<ToolAlignee>(
        5, std::vector<D2D1_POINT_2F>{{float(kViewWidth - 10), float(top.y)}})});
    // Lies on the target's row but 20 pixels short of it and far from the layer, so only a guide
    // can colour it.
    const CPoint probe(kViewWidth - 30, top.y);
    EXPECT_EQ(CanvasDrawingTest::PixelAt(Paint().Get(), probe.x, probe.y) & 0xFFFFFF, 0u);
    const CPoint from = Centre() + CPoint(-40, 10);
    Hover(from);
    move.OnLButtonDown(MK_LBUTTON, from);
    // A move without distance is enough to enter the drag, and it keeps the top edge exactly on
    // the target's row, so the guide appears without any snapping.
    move.OnMouseMove(MK_LBUTTON, from + CPoint(0, 0));
    const ComPtr<ID2D1Bitmap1> dragging = Paint();
    // A thin line at a whole coordinate can fall on the boundary between two pixel rows, so either
    // the row itself or the one above may show it.
    EXPECT_TRUE(
        Shows(CanvasDrawingTest::PixelAt(dragging.Get(), probe.x, probe.y), Rgb(55, 113, 199)) ||
        Shows(CanvasDrawingTest::PixelAt(dragging.Get(), probe.x, probe.y - 1), Rgb(55, 113, 199)));
    // Ends the drag, so the tool is not torn down in the middle of a gesture.
    move.OnLButtonUp(0, from);
}

} // namespace
