// CGlobalMemoryDCManager: the process-wide memory device contexts of pictures drawn so often that
// they are prepared once and then only copied or blended: the four state frames of each scroll-bar
// orientation, the locked-track pattern and the freeze-frame pattern. Created empty on first use,
// filled by the main frame's creation, deleted by the main frame's destructor. Drawing code uses
// the contexts only as a source and selects nothing into them. Main thread only.
#pragma once

#include "platform/mfc/WinGdi.h"
#include "platform/win/Rect.h"

class CDC;
class CThemeImage;

// What CRFScrollControl::SetSkin reads: the frame arrays (0 disabled, 1 pressed, 2 hot, 3 normal)
// and their sizes, horizontal bar first.
struct RFScrollBarSkin {
    CDC** horizontalFrames = nullptr;
    CDC** verticalFrames = nullptr;
    const CSize* horizontalSizes = nullptr;
    const CSize* verticalSizes = nullptr;
};

class CGlobalMemoryDCManager {
public:
    static constexpr int kFrameCount = 4;
    // The locked-track pattern covers at least this width, so that one blend spans any screen.
    static constexpr int kPatternMinWidth = 3840;

    virtual ~CGlobalMemoryDCManager();
    CGlobalMemoryDCManager(const CGlobalMemoryDCManager&) = delete;
    CGlobalMemoryDCManager& operator=(const CGlobalMemoryDCManager&) = delete;

    // The one instance, made empty on first use.
    static CGlobalMemoryDCManager* GetInstance();
    // Deletes the instance (the main frame's destructor); the next GetInstance makes a new one.
    static void DeleteInstance();

    // Builds every part that does not exist yet; the skin record is set again on each call.
    void Initialize(CDC* reference);
    // A memory DC compatible with reference holding a copy of source's rectangle; its size goes
    // to size.
    static CDC* MakeFrameDC(CDC* reference, CSize& size, const CRect& rect, CDC* source);

    // Width and height of one frame of a theme strip of `count` states.
    static CSize FrameSizeOf(const CThemeImage& image);
    // The patterns' height: 30 rows of the stepped 5 plus the stepped 55.
    static int PatternHeight();

    const RFScrollBarSkin& GetSkin() const { return m_skin; }
    const CSize* GetFrameSizes() const { return m_frameSizes; }
    CDC* GetLockedTrackPattern() const { return m_lockedTrackPattern; }
    CDC* GetFreezeFramePattern() const { return m_freezeFramePattern; }

private:
    CGlobalMemoryDCManager() = default;

    CDC** MakeScrollFrames(CDC* reference, CThemeImage* image, bool rows, CSize* sizes);
    static CDC* MakePattern(CDC* reference, CThemeImage* tile, int columns, bool fill);

    RFScrollBarSkin m_skin;
    CSize m_frameSizes[2 * kFrameCount];
    CDC** m_horizontalFrames = nullptr;
    CDC** m_verticalFrames = nullptr;
    CDC* m_lockedTrackPattern = nullptr;
    CDC* m_freezeFramePattern = nullptr;
};
