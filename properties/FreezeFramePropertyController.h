// CFreezeFrameProperty and CFreezeFramePropertyController: the held pictures of a video clip.
#pragma once

#include "document/TimeStamp.h"

#include <memory>
#include <vector>

namespace QorVE::layer {
class QorVECell;
}

// A held picture over [begin, end) of a clip.
class CFreezeFrameProperty {
public:
    bool ContainsTime(const CTimeStamp& t) const { return !m_begin.IsAfter(t) && m_end.IsAfter(t); }

    CTimeStamp m_begin;
    CTimeStamp m_end;
    int m_selected = 0;
};

// The clip's freeze frames, sorted by begin.
class CFreezeFramePropertyController {
public:
    // The freeze frame whose range contains the time, or empty.
    std::shared_ptr<CFreezeFrameProperty> FindAt(const CTimeStamp& t) const;
    // Hands the cell the freeze frames as {begin, end - begin} in list order.
    void FillEngineCell(QorVE::layer::QorVECell& cell) const;

    std::vector<std::shared_ptr<CFreezeFrameProperty>> m_freezeFrames;
};
