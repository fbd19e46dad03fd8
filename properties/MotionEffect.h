// MotionEffect: one effect key of a behaviour preset, a transform at a point of its phase.
#pragma once

// Scales and rotations at a keyframe position (0..1 within the phase); opacity in percent.
struct MotionEffect {
    float keyframe = 0.0f;
    float xscale = 1.0f;
    float yscale = 1.0f;
    float xrotate = 0.0f;
    float yrotate = 0.0f;
    float zrotate = 0.0f;
    int opacity = 100;

    friend bool operator==(const MotionEffect&, const MotionEffect&) = default;
};
