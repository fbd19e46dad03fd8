// The transition classes: one per transition type 0 to 29. The renderer makes one object per
// frame and side, sets its progress (and, for some types, an extent and a direction), asks for
// the effect chain on the frame's context wrapper and then for the transform that goes with it.
#pragma once

#include "effects/AdjustmentLayerEffect.h"
#include "effects/Direct2DContextWrapper.h"

#include <memory>

class CD2DTransition {
public:
    virtual ~CD2DTransition() = default;

    // A new chain with the type's one effect, input index 0; empty when it could not be made.
    virtual std::shared_ptr<CAdjustmentLayerEffectChain>
    CreateEffect(const std::shared_ptr<CDirect2DContextWrapper>& wrapper);
    // The transform the last successful CreateEffect computed; the identity before it.
    virtual D2D1_MATRIX_3X2_F GetTransform() const;

    float GetProgress() const { return m_progress; }
    void SetProgress(float progress) { m_progress = progress; }
    int GetExtent() const { return m_extent; }
    void SetExtent(int extent) { m_extent = extent; }
    int GetDirection() const { return m_direction; }
    void SetDirection(int direction) { m_direction = direction; }

protected:
    // "Left" as the two-property effects take it.
    float LeftValue() const { return m_direction != 0 ? 1.f : 0.f; }

private:
    float m_progress = 0.f;
    int m_extent = 0;
    int m_direction = 0;
};

// The number of transition types; types run from 0 to one below it.
inline constexpr int kD2DTransitionTypeCount = 30;

// A new object of the class for a transition type; null outside 0 to 29.
std::shared_ptr<CD2DTransition> CreateD2DTransitionOfType(int type);

// The classes, one per type, in type order.
class CD2DTransitionSlideLeft;        // 0
class CD2DTransitionSlideRight;       // 1
class CD2DTransitionBarn;             // 2
class CD2DTransitionInsert;           // 3
class CD2DTransitionDepositUp;        // 4
class CD2DTransitionBlinds;           // 5
class CD2DTransitionCheckerboard;     // 6
class CD2DTransitionSkew;             // 7
class CD2DTransitionFold;             // 8
class CD2DTransitionRoundZoom;        // 9
class CD2DTransitionFade;             // 10
class CD2DTransitionZigZag;           // 11
class CD2DTransitionPixelate;         // 12
class CD2DTransitionFadeThroughBlack; // 13
class CD2DTransitionIris;             // 14
class CD2DTransitionRadialWipe;       // 15
class CD2DTransitionWheel;            // 16
class CD2DTransitionStrips;           // 17
class CD2DTransitionSlideTop;         // 18
class CD2DTransitionSlideBottom;      // 19
class CD2DTransitionPuzzleIn;         // 20
class CD2DTransitionPuzzleOut;        // 21
class CD2DTransitionStretch;          // 22
class CD2DTransitionSpiral;           // 23
class CD2DTransitionFlip;             // 24
class CD2DTransitionFadeThroughWhite; // 25
class CD2DTransitionRipple;           // 26
class CD2DTransitionCircleStretch;    // 27
class CD2DTransitionCube;             // 28
class CD2DTransitionGradientWipe;     // 29
