// CBehaviorPresetManager: the behaviour presets installed with the program, read once per run
// from the shared behaviour folder: by id for the clips that use them, and as the In, During
// and Out lists of the "Behaviors" library grid, one of which is shown at a time.
#pragma once

#include "document/BehaviorData.h"
#include "document/LibraryItemStore.h"

#include <array>
#include <json/value.h>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

class CWnd;

// A preset file's JSON: the bytes up to the first 0xFF byte, parsed; null when the file can't
// be read or parsed.
Json::Value ReadJsonFile(const CString& path);

// The manager is made on first use, by whichever caller comes first, and reads the presets
// then. FindPreset, AddPreset and RemoveAll may be called from any thread; the lists and the
// grid belong to the UI thread. The records it hands out are shared: readers copy a record
// before they change anything in it.
class CBehaviorPresetManager : public CLibraryItemStore {
public:
    using ItemList = std::vector<std::unique_ptr<CRFMiniVideoPreviewCtrl>>;
    // Thumbnails are fitted within this box once, at load.
    static constexpr int kThumbnailWidth = 240;
    static constexpr int kThumbnailHeight = 140;

    static CBehaviorPresetManager& Instance();
    // Deletes the items and the manager at exit; the next Instance makes and loads a new one.
    static void DestroyInstance();
    // The first of the system's data folders that holds "Qor Systems/Kestra Reelforge/40/
    // Behavior", else the first candidate; empty when none can be told.
    static CString GetBehaviorFolder();

    // Forgets every preset and item, then reads the "*.json" files of the folder in name order;
    // the In list becomes current. Files that can't be read or converted are skipped.
    void LoadPresets();
    void LoadPresets(const CString& folder);

    // The stored record, or empty for an unknown id.
    std::shared_ptr<CBehaviorData> FindPreset(int id) const;
    // Stores a preset under its id without an item; a later preset with the same id replaces
    // the entry.
    void AddPreset(const std::shared_ptr<CBehaviorData>& preset);
    // Empties the id map; the lists stay.
    void RemoveAll();

    // Every item of the three lists draws into the items window from now on; nothing before
    // the presets have been loaded.
    void AttachItemsToWindow(CWnd* itemsWindow);
    // kBehaviorIn, kBehaviorDuring or kBehaviorOut becomes the shown list; another value keeps
    // the current one.
    void SelectList(int phase);
    int GetCurrentList() const { return m_current; }
    // The items of a phase in load order; empty for another value.
    const ItemList& GetList(int phase) const;
    bool IsLoaded() const { return m_loaded; }

    // The drag of the item of the shown list at that position.
    bool StartDrag(int index) override;

protected:
    // Every preset plays its clip; a missing one shows no frames.
    bool CanPreview(const CRFMiniVideoPreviewCtrl&) const override { return true; }

private:
    CBehaviorPresetManager() = default;
    void DeleteLists();

    mutable std::mutex m_lock; // guards the map
    std::unordered_map<int, std::shared_ptr<CBehaviorData>> m_presets;
    // The shown list lives in the store's own item list; its slot here is empty meanwhile.
    std::array<ItemList, 3> m_lists;
    int m_current = kBehaviorIn;
    bool m_loaded = false;
};
