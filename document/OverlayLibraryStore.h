// COverlayLibraryStore: the overlay library, one item per descriptor file of the overlay
// folder, kept for the whole run. Overlay clips hold pointers to the items; project files name
// an overlay by its 1-based position among all items ("id").
#pragma once

#include "document/TimeStamp.h"
#include "imaging/DIBPtr.h"
#include "platform/win/String.h"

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

// Reads a descriptor's text (up to its first 0xFF byte); false when the file is to be skipped.
bool ParseOverlayDescriptor(const std::string& bytes, OverlayDescriptor& out);

class COverlayItem {
public:
    // Availability states: the element clip file is there, or missing.
    static constexpr std::int32_t kElementPresent = 5;
    static constexpr std::int32_t kElementMissing = 1;

    COverlayItem(const OverlayDescriptor& descriptor, const CString& folder, int loadPosition);
    COverlayItem(const COverlayItem&) = delete;
    COverlayItem& operator=(const COverlayItem&) = delete;

    const CString& GetDisplayName() const { return m_displayName; }
    CString GetElementClipPath() const { return m_elementClipPath; }
    CString GetMaskClipPath() const { return m_maskClipPath; }
    const CString& GetPreviewClipPath() const { return m_previewClipPath; }
    const CTimeStamp& GetElementLength() const { return m_elementLength; }
    const CTimeStamp& GetPreviewLength() const { return m_previewLength; }
    std::int32_t GetBlendMode() const { return m_blendMode; }
    std::int32_t GetCategory() const { return m_category; }
    std::int32_t GetId() const { return m_id; }
    int GetIndex() const { return m_index; }
    const CDIBPtr& GetThumbnail() const { return m_thumbnail; }
    void SetThumbnail(CDIBPtr thumbnail) { m_thumbnail = std::move(thumbnail); }
    // Set by the clip layout and the drag start from the element clip's presence.
    std::int32_t GetState() const { return m_state; }
    void SetState(std::int32_t state) { m_state = state; }

private:
    std::int32_t m_blendMode;
    CString m_elementClipPath;
    CString m_maskClipPath;
    CTimeStamp m_elementLength;
    std::int32_t m_category;
    std::int32_t m_id;
    std::int32_t m_state = 0;
    CString m_previewClipPath;
    CTimeStamp m_previewLength;
    CString m_displayName;
    CDIBPtr m_thumbnail;
    int m_index;
};

class COverlayLibraryStore {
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
    // The visible list: every item for category 0, else the items of that category.
    void ApplyCategory(int category);

    const std::vector<std::unique_ptr<COverlayItem>>& GetAllItems() const { return m_allItems; }
    const std::vector<COverlayItem*>& GetVisibleItems() const { return m_visibleItems; }
    // Item k of a project file is all items' position k - 1; null outside.
    COverlayItem* GetItemById(int id) const;
    COverlayItem* GetVisibleItem(int position) const;

private:
    COverlayLibraryStore() = default;

    std::vector<std::unique_ptr<COverlayItem>> m_allItems; // by id
    std::vector<COverlayItem*> m_visibleItems;
};
