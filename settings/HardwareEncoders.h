// The hardware encoders the engine reports, in the order both programs list them.
#pragma once

#include "platform/win/String.h"
#include "platform/win/WinTypes.h"

#include <vector>

namespace QorVE {
class IQorVideoEngine;
}

// One hardware encoder the engine reported.
struct CHardwareEncoder {
    INT32 kind = 0; // 1, 2 or 3; their meaning is the engine's
    CString name;
};

// The engine's answer, with its entries in `entries` (emptied first). Any thread; the engine's
// listing is its own to make safe.
bool ProbeHardwareEncoders(QorVE::IQorVideoEngine* engine, std::vector<CHardwareEncoder>& entries);

// The entries of kind 2, then 3, then 1, each in the engine's order, a name listed only once
// (letter case aside, the first one kept); other kinds are left out.
std::vector<CHardwareEncoder> OrderHardwareEncoders(const std::vector<CHardwareEncoder>& entries);

// The chosen kind when the list has it or is empty, else the first entry's kind.
int ChooseHardwareEncoderKind(const std::vector<CHardwareEncoder>& list, int chosenKind);
