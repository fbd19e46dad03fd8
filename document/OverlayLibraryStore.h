// COverlayLibraryStore: the overlay library, one item per descriptor file of the overlay
// folder, kept for the whole run and ordered by id. Overlay clips hold pointers to the items;
// project files name an overlay by its descriptor's "id". A descriptor's file names are plain
// names inside the overlay folder; one naming anything else is skipped.
#pragma once

#include "document/LibraryItemStore.h"
#include "document/RFMiniVideoPreviewCtrl.h"
#include "document/TimeStamp.h"
#include "imaging/DIBPtr.h"
#include "platform/win/String.h"
#include "settings/DragDropWnd.h"

#include <cstdint>
#include <memory>
#include <vector>

// The values of one overlay descriptor file.
struct OverlayDescriptor {
    std::int32_t id = 0;
    std::int32_t blendMode = 0;
    std::int32_t category = 0;
    CString captionKey;
    CString defaultCaption;
    CString previewVideo;
    CString previewThumbnail;
    std::int32_t previewVideoFrames = 0;
    CString elementVideo;
    std::int32_t elementVideoFrames = 0;
    CString maskVideo; // empty: no mask
};

// Reads a descriptor's UTF-8 text (up to its first 0xFF byte); false when the file is to be
// skipped.
bool ParseOverlayDescriptor(const std::string& bytes, OverlayDescriptor& out);

// One overlay tile; its index is its load position (accepted descriptors counted from 0).
class COverlayItem : public CRFMiniVideoPreviewCtrl, public IDragDropRender {
public:
    // Availability states: the element clip file is there, or missing.
    static constexpr std::int32_t kElementPresent = 5;
    static constexpr std::int32_t kElementMissing = 1;

    // Without a player the tile never plays.
    COverlayItem(const OverlayDescriptor& descriptor, const CString& folder, int loadPosition,
                 LibraryPreviewPlayer* player = nullptr);

    CString GetElementClipPath() const { return m_elementClipPath; }
    CString GetMaskClipPath() const { return m_maskClipPath; }
    const CTimeStamp& GetElementLength() const { return m_elementLength; }
    std::int32_t GetBlendMode() const { return m_blendMode; }
    std::int32_t GetCategoryId() const { return m_categoryId; }
    std::int32_t GetId() const { return m_id; }
    // Set by the clip layout and the drag start from the element clip's presence.
    std::int32_t GetState() const { return m_state; }
    void SetState(std::int32_t state) { m_state = state; }
    // The drag picture: the thumbnail scaled into the picture area, the strip and the caption.
    void DrawDragImage(CDC* dc, BOOL single, int count) override;

private:
    std::int32_t m_blendMode;
    CString m_elementClipPath;
    CString m_maskClipPath;
    CTimeStamp m_elementLength;
    std::int32_t m_categoryId;
    std::int32_t m_id;
    std::int32_t m_state = 0;
};

class COverlayLibraryStore : public CLibraryItemStore {
public:
    // Largest thumbnail box.
    static constexpr int kThumbnailWidth = 240;
    static constexpr int kThumbnailHeight = 140;

    static COverlayLibraryStore* Instance();
    // Deletes the store and its items at shutdown.
    static void DestroyInstance();
    // The shared data folder of the installed overlays (the first of the system's data folders
    // that holds one, else the first candidate); empty when none can be told.
    static CString GetOverlayFolder();

    // Reads every "*.json" of the overlay folder once, at start-up.
    void LoadDescriptors();
    void LoadDescriptors(const CString& folder);
    // The visible list: every item for category 0, else the items of that category, by id.
    void ApplyCategory(int category);

    // The item whose "id" is id, as a project file names it; null when none has it.
    COverlayItem* GetItemById(int id) const;
    // The visible item at a drag payload's position; null outside the visible list.
    COverlayItem* GetVisibleOverlay(int position) const;
    // The drag of the first highlighted visible tile as [7, 1, its visible position], only
    // when its element clip exists; false when none is highlighted or the clip is missing.
    bool StartDrag(int index) override;

private:
    COverlayLibraryStore() = default;
};
