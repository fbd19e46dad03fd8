// CRepairToolInstructions: one clone or heal stroke of the develop settings (mode 11 heals,
// any other clones): the airbrush's points, size, feather, mode and percent, plus the point the
// texture comes from and the point it goes to, all as fractions of the picture. Its one-line
// text is written in the classic locale whatever the process's.
#pragma once

#include "develop/AirbrushInstructions.h"

class CRepairToolInstructions : public CAirbrushInstructions {
public:
    static constexpr int32_t kHealMode = 11;

    // Tool name "Repair", display name string 8828, mode 9, size 1, feather 0, percent 100.
    CRepairToolInstructions();
    CRepairToolInstructions(const CRepairToolInstructions& other) = default;
    CRepairToolInstructions& operator=(const CRepairToolInstructions& other) = default;
    ~CRepairToolInstructions() override = default;

    // "1, 0.500000,0.250000, 0.020000, 0.500000, 11, 0.600000,0.300000, 0.500000,0.250000, 100"
    CString ToText() const override;
    // Reads that form, appending to the points. False when the text ends early (the fields
    // read until then keep their new values), and for a stroke no one can paint: a negative
    // count, a value that is not finite, a size outside (0, 1] or a feather outside [0, 1].
    // A text that stops after the target point reads as percent 100.
    bool FromText(CString text) override;
    std::shared_ptr<DrawingInstruction> Clone() const override;

    POINTF SourcePoint{0.0f, 0.0f};
    POINTF TargetPoint{0.0f, 0.0f};
};
