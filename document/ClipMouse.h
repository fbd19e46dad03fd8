// The steps that the mouse handlers of the clip kinds share: selection across the document, the
// press on a clip's body and trim handles, and the presses and releases on transition and
// animation bars.
#pragma once

#include "platform/win/Rect.h"

#include <functional>
#include <memory>

class CAnimationProperty;
class CTElement;
class CTrackViewerLink;
class CTransitionProperty;

namespace clip_mouse {

// Shift (0x4) or Ctrl (0x8) among the key flags of a button message.
constexpr unsigned kShiftOrCtrl = 0x4 | 0x8;
inline bool HasShiftOrCtrl(unsigned keyFlags) {
    return (keyFlags & kShiftOrCtrl) != 0;
}

// The view of the clip's document; null without either.
CTrackViewerLink* ViewOf(const CTElement& clip);
// Every element of the clip's document deselected.
void DeselectDocument(const CTElement& clip);
// The properties of every unselected element of the clip's document deselected.
void ClearUnselectedPropertySelections(const CTElement& clip);
// The grabbed edge's times, ScaleX(8) inside that edge and below the client rectangle.
void ShowTrimToolTip(const CTElement& clip);

// The clip has layer bars, their rows are shown and the point lies in them, off the rows toggle.
bool InRowsOffToggle(const CTElement& clip, POINT point);
// On the layer strip or the rows toggle of a clip with layer bars.
bool OnStripOrToggle(const CTElement& clip, POINT point);
// The release on the strip or the toggle where the press was: every element's rows collapse
// and the clip's own turn over. False for a release elsewhere.
bool ToggleRowsOnRelease(CTElement& clip, POINT point);

// The left press on the clip's body or trim handles: its properties are deselected; with Shift
// or Ctrl the clip joins the selection (wasSelected: its state before) and a press off the
// handles starts a drag-move of the selection; without, the clip becomes the only selection
// (newlySelected runs when it was not selected before) and either its grabbed handle starts a
// trim, with the times shown, or the press starts a drag-move. 1.
int PressBody(CTElement& clip, int& wasSelected, POINT point, unsigned keyFlags,
              const std::function<void()>& newlySelected = nullptr);

// The clip's transition whose bar holds the point, or null.
CTransitionProperty* TransitionBarAt(const CTElement& clip, POINT point);
// The transition and its partner on the neighbouring clip, after deselecting everything.
void SelectTransitionPair(const CTElement& clip, CTransitionProperty& transition);

// Where the duration tooltip of a grabbed transition stands: at the end of its bar on the clip's
// edge, or at the end towards the clip's middle.
enum class TransitionTip { kAtOuterEnd, kAtInnerEnd };
// The left press on a transition bar of the clip: on the transition's own handle, it and its
// partner become the selection and the view grabs the handle and shows the duration below the
// bar; elsewhere the view keeps the bar as pressed, without the handle.
void PressTransition(const CTElement& clip, CTransitionProperty& bar, POINT point,
                     TransitionTip tip);

// Whether any animation of the clip is selected.
bool AnyAnimationSelected(const CTElement& clip);
// The left press on an animation bar of the clip: selects it (alone without Shift or Ctrl) and
// grabs its edge or the whole bar for the view. wasSelected: its state before the press.
void PressAnimation(CTElement& clip, const std::shared_ptr<CAnimationProperty>& animation,
                    POINT point, unsigned keyFlags, int& wasSelected);
// The left release over it; selectedAtPress is the state remembered at the press.
void ReleaseAnimation(CTElement& clip, const std::shared_ptr<CAnimationProperty>& animation,
                      unsigned keyFlags, int selectedAtPress);
// The right press on it: an unselected animation becomes the only selection.
void RightPressAnimation(CTElement& clip, const std::shared_ptr<CAnimationProperty>& animation);

} // namespace clip_mouse
