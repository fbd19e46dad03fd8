// The arithmetic of the canvas tools' gestures, apart from any window: handle numbering,
// rotation of points and outlines, the split of a drag along a turned layer's axes, the corners
// a resize handle moves, rotation tracking, the aspect constraint and the mirror test.
// Outlines are four corners (top-left, top-right, bottom-right, bottom-left) in canvas units.
#pragma once

#include "imaging/QuadGeometry.h"
#include "platform/win/Rect.h"

#include <vector>

// The tool's handle values.
enum CanvasToolHandle : int {
    kHandleTopLeft = 0,
    kHandleTopRight = 1,
    kHandleBottomRight = 2,
    kHandleBottomLeft = 3,
    kHandleTop = 4,
    kHandleRight = 5,
    kHandleBottom = 6,
    kHandleLeft = 7,
    kHandleBody = 8,
    kHandleNone = 9,
    kHandleKnob = 10,
};

constexpr bool IsResizeHandle(int handle) {
    return handle >= kHandleTopLeft && handle <= kHandleLeft;
}
constexpr bool IsCornerHandle(int handle) {
    return handle >= kHandleTopLeft && handle <= kHandleBottomLeft;
}

// The point turned by the drawing layer's rotation (clockwise on screen for positive degrees)
// about the centre.
D2D1_POINT_2F RotatePoint(D2D1_POINT_2F point, float degrees, D2D1_POINT_2F centre);
D2DQuad RotateQuad(D2DQuad quad, float degrees, D2D1_POINT_2F centre);
D2DQuad TranslateQuad(D2DQuad quad, float dx, float dy);
// The midpoint of the first and third corners.
D2D1_POINT_2F QuadCentre(const D2DQuad& quad);
// The corners of a rectangle in outline order.
D2DQuad QuadOfRect(const RECT& rect);

// The drag delta split along the layer's own axes for a layer turned by angle degrees: the part
// along its width (horizontal) and along its height (vertical), each truncated to whole units
// before it is turned back.
void SplitHandleDelta(POINT delta, float angle, D2D1_POINT_2F& horizontal, D2D1_POINT_2F& vertical);
// The outline with the corners a resize handle (0 to 7) moves: the dragged corner by the delta,
// its two neighbours by the parts of the split; other handles leave it unchanged.
D2DQuad MoveCornersForHandle(const D2DQuad& outline, int handle, POINT delta, float angle);

// The angle turned toward the pointer, by the shorter way, from the direction of the pointer
// seen from the centre (counter-clockwise on screen is positive). The angle accumulates: it is
// never wrapped.
float TrackRotation(float angle, POINT pointer, POINT centre);
// trunc(angle / 45) x 45.
float SnapAngleTo45(float angle);

// Truncation toward zero that ignores the last bits of floating-point noise, so that a delta
// turned there and back or split along axes keeps its whole units (7 stays 7, not 6.9999999).
double TruncateUnits(double value);
// The drawing layer's rotation of a vector about the origin, in double precision.
void TurnVector(double degrees, double& x, double& y);
// A corner handle's delta (in the layer's frame) made to keep the ratio (width / height): with
// dominance the height leads, else the width. Other handles keep it as it is.
void KeepCornerAspect(int handle, double ratio, bool dominance, double& x, double& y);
// The delta that keeps a corner handle's outline at the ratio (width / height), worked out in
// the layer's frame; with dominance the height leads, else the width. Edge handles, the body
// and the knob keep their delta, only turned there and back and truncated.
POINT ConstrainToAspect(int handle, double ratio, POINT delta, float angle, bool dominance);
// True when the delta is non-zero on both axes and delta.x / delta.y is within 0.0005 of ratio.
bool MatchesRatio(double ratio, POINT delta);

// A layer turned about an axis shows its back (and so its mirrored corners) when the rotation,
// reduced into [0, 360), lies strictly between 90 and 270. Both tools use this one test.
bool IsMirroredRotation(float degrees);
// The resize handle as it appears on screen for a layer turned by the two rotations: the x
// rotation swaps top and bottom, the y rotation left and right. Other handles are unchanged.
int MirrorHandle(int handle, float xRotation, float yRotation);

// Halves away from zero.
int RoundHalfAwayFromZero(double value);
