// DevelopGroupMask: forty presence flags telling which parts of the develop settings a settings
// text carried; the default store intersects masks and copies the groups they select.
#pragma once

#include <array>
#include <cstdint>

// The flags, in their fixed order.
enum DevelopGroupFlag : int {
    kFlagExposureTreatment = 0,
    kFlagExposureExposure = 1,
    kFlagExposureHighlightRecovery = 2,
    kFlagExposureContrast = 3,
    kFlagExposureFillLight = 4,
    kFlagExposureSaturation = 5,
    kFlagExposureDehaze = 6,
    kFlagExposureVibrance = 7,
    kFlagWhiteBalance = 8,
    kFlagColorProfile = 9,
    kFlagToneCurves = 10,
    kFlagBrightnessContrastCurves = 11,
    kFlagLighting = 12,
    kFlagSharpening = 13,
    kFlagNoiseReduction = 14,
    kFlagChromaticAberration = 15,
    kFlagLensDistortion = 16,
    kFlagRotation = 17,
    kFlagPerspective = 18,
    kFlagVignette = 19,
    kFlagCrop = 20,
    kFlagAdvancedHSL = 21,
    kFlagAdvancedBlackAndWhite = 22,
    kFlagSplitTone = 23,
    kFlagRedEye = 24,
    kFlagExposureClarityStrength = 25,
    kFlagTuningBrushes = 26,
    kFlagTuningGradients = 27,
    kFlagTuningRadialGradients = 28,
    kFlagDetailBrushes = 29,
    kFlagDetailGradients = 30,
    kFlagDetailRadialGradients = 31,
    kFlagPostCropVignette = 32,
    kFlagSoftFocus = 33,
    kFlagStyleCrossProcess = 34,
    kFlagCloneHeal = 35,
    kFlagStylePhotoEffect = 36,
    kFlagStyleAddColor = 37,
    kFlagStyleGradientMap = 38,
    kFlagSkinTune = 39,
};

struct DevelopGroupMask {
    static constexpr int kCount = 40;

    // A new mask has every flag set.
    DevelopGroupMask() { Flags.fill(1); }

    // Each flag 1 when set here and in other, else 0.
    void Intersect(const DevelopGroupMask& other) {
        for (int i = 0; i < kCount; ++i)
            Flags[i] = Flags[i] != 0 && other.Flags[i] != 0 ? 1 : 0;
    }
    void SetAll(int32_t value) { Flags.fill(value); }

    int32_t& operator[](int flag) { return Flags[flag]; }
    int32_t operator[](int flag) const { return Flags[flag]; }
    // Whether any flag from first to last (both included) is set.
    bool AnyIn(int first, int last) const {
        for (int i = first; i <= last; ++i)
            if (Flags[i] != 0)
                return true;
        return false;
    }
    bool operator==(const DevelopGroupMask&) const = default;

    std::array<int32_t, kCount> Flags;
};

// The Exposure group is present when any of its value flags (0-7, 25) is set.
inline bool HasExposureFlag(const DevelopGroupMask& mask) {
    return mask.AnyIn(kFlagExposureTreatment, kFlagExposureVibrance) ||
           mask[kFlagExposureClarityStrength] != 0;
}
