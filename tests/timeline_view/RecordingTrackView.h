// A track view for the element tests: answers its rectangles and the button-down point it is
// given, and records every call the elements make on it, in order.
#pragma once

#include "document/TrackViewerLink.h"

#include <memory>
#include <string>
#include <vector>

// Setters and menu calls write their name into calls and keep their arguments in a field of their
// own. The getters answer from the fields and leave no trace, so a test may query them freely
// between checks.
class RecordingTrackView : public CTrackViewerLink {
public:
    struct ToolTip {
        CString text;
        POINT point{};
        CRect anchor;
        int follow = 0;
    };

    // The name is recorded even without data, so notified can hold fewer entries than there are
    // "Notify" calls.
    int Notify(CObservable*, CObserverNotificationData* data) override {
        calls.push_back("Notify");
        if (data)
            notified.push_back(data->kind);
        return 0;
    }
    void LayoutDocument() override { calls.push_back("LayoutDocument"); }
    // Shares the invalidated list with InvalidateRect below, but only this one also adds a name to
    // calls. Looking for the name therefore does not find rectangles that came through
    // InvalidateRect.
    void Invalidate(const RECT& rect, int) override {
        calls.push_back("Invalidate");
        invalidated.push_back(rect);
    }
    void PopupTimeSelectionMenu(POINT point) override {
        calls.push_back("PopupTimeSelectionMenu");
        menuPoint = point;
    }
    void InvalidateRect(const RECT& rect) override { invalidated.push_back(rect); }
    CRect GetClientRect() const override { return client; }
    CRect GetViewRect() const override { return view; }

    // The mode is kept and given back by GetDragMode, so an element that sets it during a press
    // sees it again in later calls.
    void SetDragMode(int mode) override {
        calls.push_back("SetDragMode");
        dragMode = mode;
    }
    int GetDragMode() const override { return dragMode; }
    void SetPressedProperty(CLayerProperty* property) override {
        calls.push_back("SetPressedProperty");
        pressedProperty = property;
    }
    void SetPressedTransition(CTransitionProperty* transition, int edgeGrabbed) override {
        calls.push_back("SetPressedTransition");
        pressedTransition = transition;
        transitionEdge = edgeGrabbed;
    }
    void SetGrabbedAnimation(std::shared_ptr<CAnimationProperty> animation, int edgeHit) override {
        calls.push_back("SetGrabbedAnimation");
        // Holds a share of the animation, which keeps it alive until the next grab or ClearRecord.
        grabbedAnimation = std::move(animation);
        animationEdge = edgeHit;
    }
    POINT GetButtonDownPoint() const override { return buttonDownPoint; }
    int HasDragMoved() const override { return dragMoved; }

    void PopupTrackMenu(int fromTrackArea, POINT point) override {
        calls.push_back("PopupTrackMenu");
        trackMenuFromTrackArea = fromTrackArea;
        // menuPoint is also written by PopupTimeSelectionMenu, so it holds the point of whichever
        // of the two came last.
        menuPoint = point;
    }
    void PopupElementMenu(CTElement& element) override {
        calls.push_back("PopupElementMenu");
        // Just the address is kept. It can be used for comparing while the element still exists.
        menuElement = &element;
    }
    void PopupEffectMenu(CTElement& element, CLayerProperty* property) override {
        calls.push_back("PopupEffectMenu");
        menuElement = &element;
        menuProperty = property;
    }
    void PopupTransitionMenu(CTElement& element, CTransitionProperty* transition) override {
        calls.push_back("PopupTransitionMenu");
        menuElement = &element;
        menuTransition = transition;
    }
    void PopupAnimationMenu(CTElement& element,
                            std::shared_ptr<CAnimationProperty> animation) override {
        calls.push_back("PopupAnimationMenu");
        menuElement = &element;
        menuAnimation = std::move(animation);
    }
    void PopupAudioPointMenu(CTElement& element) override {
        calls.push_back("PopupAudioPointMenu");
        menuElement = &element;
    }
    void ShowToolTip(const CString& text, POINT point, const RECT& anchor, int follow) override {
        calls.push_back("ShowToolTip");
        toolTips.push_back({text, point, CRect(anchor), follow});
    }

    // True when the call was recorded at least once.
    bool Called(const std::string& name) const {
        for (const std::string& call : calls)
            if (call == name)
                return true;
        return false;
    }
    // Forgets the calls and the press state, keeping the rectangles.
    void ClearRecord() {
        calls.clear();
        notified.clear();
        invalidated.clear();
        toolTips.clear();
        dragMode = kDragNone;
        pressedProperty = nullptr;
        pressedTransition = nullptr;
        transitionEdge = 0;
        grabbedAnimation.reset();
        animationEdge = 0;
        menuElement = nullptr;
        menuProperty = nullptr;
        menuTransition = nullptr;
        menuAnimation.reset();
    }

    // What the test sets.
    CRect client{0, 0, 1000, 300};
    CRect view{0, 0, 1000, 300};
    POINT buttonDownPoint{};
    int dragMoved = 0;

    // What the elements did.
    std::vector<std::string> calls;
    std::vector<int> notified;
    std::vector<CRect> invalidated;
    std::vector<ToolTip> toolTips;
    int dragMode = kDragNone;
    CLayerProperty* pressedProperty = nullptr;
    CTransitionProperty* pressedTransition = nullptr;
    int transitionEdge = 0;
    std::shared_ptr<CAnimationProperty> grabbedAnimation;
    int animationEdge = 0;
    POINT menuPoint{};
    // -1 stands for no track menu so far, which keeps it apart from a recorded 0.
    int trackMenuFromTrackArea = -1;
    CTElement* menuElement = nullptr;
    CLayerProperty* menuProperty = nullptr;
    CTransitionProperty* menuTransition = nullptr;
    std::shared_ptr<CAnimationProperty> menuAnimation;
};
