// CCloneHealCacheMgr: the image the clone-heal stage retouches and the stroke texts it applied,
// handed to the stage through a SharedHolder. A pipeline makes one per call; the last released
// reference destroys it.
#pragma once

#include "develop/SharedHolder.h"
#include "imaging/DIBPtr.h"
#include "platform/win/String.h"

#include <vector>

class CCloneHealCacheMgr {
public:
    CCloneHealCacheMgr() = default;
    CCloneHealCacheMgr(const CCloneHealCacheMgr&) = delete;
    CCloneHealCacheMgr& operator=(const CCloneHealCacheMgr&) = delete;
    virtual ~CCloneHealCacheMgr() = default;

    // A new reference to the image (empty before SetImage).
    CDIBPtr GetImage() const { return m_image; }
    void SetImage(CDIBPtr image) { m_image = std::move(image); }
    void AddStroke(CString text) { m_strokes.push_back(std::move(text)); }
    // A copy of stroke index, or an empty text for an index before the first or past the last.
    CString GetStroke(int index) const;
    int GetStrokeCount() const { return static_cast<int>(m_strokes.size()); }

private:
    CDIBPtr m_image;
    std::vector<CString> m_strokes;
};

using CCloneHealHolder = SharedHolder<CCloneHealCacheMgr>;
