/*
 * Loads the behaviour presets from their folder and serves them in two forms. Each accepted file
 * yields one shared record, which goes into the id map and is also held by a tile in the list of
 * its phase. The shown list lives in the base store and the other two in m_lists, so changing
 * lists is a matter of swapping vectors. The slot's lock guards the making and deleting of the
 * manager, while m_lock guards only the id map.
 */
#include "document/BehaviorPresetManager.h"

#include "document/AppServices.h"
#include "document/BehaviorItem.h"
#include "platform/win/Log.h"
#include "platform/win/TextConversion.h"
#include "settings/ImageFileHelpers.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <json/reader.h>
#include <sstream>

namespace {

constexpr const char* kBehaviorSubfolder = "Qor Systems/Kestra Reelforge/40/Behavior";

struct ManagerSlot {
    std::mutex lock;
    std::unique_ptr<CBehaviorPresetManager> manager;
};

// A local static is built once on the first call, even with several threads calling, so the lock
// exists before anyone needs it.
ManagerSlot& Slot() {
    static ManagerSlot slot;
    return slot;
}

// Gives an empty pointer when the file can't be loaded or fitted. The preset is kept all the same,
// with an empty thumbnail.
CDIBPtr LoadBehaviorThumbnail(const CString& path) {
    CDIBPtr picture;
    if (!LoadStillImageFile(path, picture))
        return CDIBPtr();
    SIZE box{CBehaviorPresetManager::kThumbnailWidth, CBehaviorPresetManager::kThumbnailHeight};
    CDIBPtr fitted;
    if (!FitImageWithin(std::move(picture), fitted, box))
        return CDIBPtr();
    return fitted;
}

} // namespace

Json::Value ReadJsonFile(const CString& path) {
    std::ifstream in(std::filesystem::path(WideToUtf8(path.GetString())), std::ios::binary);
    if (!in)
        return Json::Value();
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Without a 0xFF byte, find returns npos, the largest size_t, and min keeps the whole length.
    // With one at index 10, the first 10 bytes stay. UTF-8 never uses 0xFF, so the cut can't fall
    // on a byte of valid text.
    bytes.resize(std::min(bytes.size(), bytes.find('\xFF')));
    Json::CharReaderBuilder builder;
    Json::Value root;
    std::string errors;
    std::istringstream stream(bytes);
    if (!Json::parseFromStream(builder, stream, &root, &errors)) {
        LogError("library", "behaviour preset %s: %s", WideToUtf8(path.GetString()).c_str(),
                 errors.c_str());
        // A fresh null value is returned in place of root, which may be partly filled after a
        // parse error. LoadPresets skips a null.
        return Json::Value();
    }
    return root;
}

CBehaviorPresetManager& CBehaviorPresetManager::Instance() {
    ManagerSlot& slot = Slot();
    // Held during the load too, so a second caller waits until the presets are complete. Nothing
    // that LoadPresets calls may call Instance, as std::mutex can't be locked twice by the same
    // thread.
    const std::lock_guard<std::mutex> guard(slot.lock);
    if (!slot.manager) {
        slot.manager.reset(new CBehaviorPresetManager());
        slot.manager->LoadPresets();
    }
    return *slot.manager;
}

// References obtained from Instance are invalid after this.
void CBehaviorPresetManager::DestroyInstance() {
    ManagerSlot& slot = Slot();
    const std::lock_guard<std::mutex> guard(slot.lock);
    if (slot.manager)
        slot.manager->DeleteLists();
    slot.manager.reset();
}

CString CBehaviorPresetManager::GetBehaviorFolder() {
    return FindSystemDataFolder(kBehaviorSubfolder);
}

// DeleteItems handles the shown list in the base store, and the loop clears the lists kept here.
void CBehaviorPresetManager::DeleteLists() {
    DeleteItems();
    for (ItemList& list : m_lists)
        list.clear();
}

void CBehaviorPresetManager::LoadPresets() {
    LoadPresets(GetBehaviorFolder());
}

void CBehaviorPresetManager::LoadPresets(const CString& folder) {
    namespace fs = std::filesystem;
    DeleteLists();
    m_current = kBehaviorIn;
    {
        // The lock covers just the clearing. AddPreset takes it again for each preset, so holding
        // it through the load would deadlock.
        const std::lock_guard<std::mutex> guard(m_lock);
        m_presets.clear();
    }
    std::vector<fs::path> files;
    std::error_code error;
    if (!folder.IsEmpty()) {
        // The overloads with an error code report trouble without throwing. If the listing breaks
        // off, the files gathered so far are still loaded. The extension must match exactly, so
        // "A.JSON" is passed over.
        for (fs::directory_iterator it(WideToUtf8(folder.GetString()), error), end;
             !error && it != end; it.increment(error))
            if (it->path().extension() == ".json" && it->is_regular_file(error))
                files.push_back(it->path());
        // A folder that doesn't exist is not logged and simply gives empty lists.
        if (error && error != std::errc::no_such_file_or_directory)
            LogError("library", "behaviour folder %s: %s", WideToUtf8(folder.GetString()).c_str(),
                     error.message().c_str());
    }
    // The directory's order is arbitrary; the item indices follow the names.
    std::sort(files.begin(), files.end());
    // Counts accepted presets, not files, so a skipped file leaves no gap in the item indices.
    int accepted = 0;
    for (const fs::path& file : files) {
        const CString path(Utf8ToWide(file.string()).c_str());
        const Json::Value root = ReadJsonFile(path);
        if (root.isNull())
            continue;
        const std::shared_ptr<CBehaviorData> data = MakeSharedBehaviorData();
        if (!data->ReadPreset(root, folder)) {
            LogError("library", "behaviour preset %s: a key can't be read; skipped",
                     file.string().c_str());
            continue;
        }
        auto item = std::make_unique<CBehaviorItem>(GetPlayer(), accepted, data);
        item->SetThumbnail(LoadBehaviorThumbnail(data->previewThumbnail));
        // A preset with another type, say 5, gets no place in the lists and its tile is destroyed
        // at the end of this turn. Its record is still stored below for FindPreset, and it still
        // uses up an index.
        if (data->type >= kBehaviorIn && data->type <= kBehaviorOut)
            m_lists[static_cast<std::size_t>(data->type)].push_back(std::move(item));
        AddPreset(data);
        ++accepted;
    }
    // The In list is shown: it moves into the store's item list.
    SwapItems(m_lists[kBehaviorIn]);
    // Set even when no preset was found, so AttachItemsToWindow also records the window for empty
    // lists.
    m_loaded = true;
}

// The caller shares ownership, so a record stays valid after RemoveAll or a reload.
std::shared_ptr<CBehaviorData> CBehaviorPresetManager::FindPreset(int id) const {
    const std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_presets.find(id);
    return found != m_presets.end() ? found->second : nullptr;
}

void CBehaviorPresetManager::AddPreset(const std::shared_ptr<CBehaviorData>& preset) {
    if (!preset)
        return;
    const std::lock_guard<std::mutex> guard(m_lock);
    m_presets[preset->id] = preset;
}

void CBehaviorPresetManager::RemoveAll() {
    const std::lock_guard<std::mutex> guard(m_lock);
    m_presets.clear();
}

// GetList picks the right place for each phase, so the shown items in the base store are reached
// as well as the hidden ones.
void CBehaviorPresetManager::AttachItemsToWindow(CWnd* itemsWindow) {
    if (!m_loaded)
        return;
    SetOwnerWindow(itemsWindow);
    for (int phase = kBehaviorIn; phase <= kBehaviorOut; ++phase)
        for (const auto& item : GetList(phase))
            item->SetOwner(itemsWindow);
}

void CBehaviorPresetManager::SelectList(int phase) {
    if (phase < kBehaviorIn || phase > kBehaviorOut || phase == m_current)
        return;
    // The first swap puts the shown items back in their own slot, and the second brings in the
    // chosen ones. Going from In to Out, slot 0 regains the In items while the store is empty,
    // then the store takes the Out items and slot 2 is left empty. The order counts, because the
    // first swap relies on the slot of the shown list being empty.
    SwapItems(m_lists[static_cast<std::size_t>(m_current)]);
    SwapItems(m_lists[static_cast<std::size_t>(phase)]);
    m_current = phase;
}

const CBehaviorPresetManager::ItemList& CBehaviorPresetManager::GetList(int phase) const {
    // A static list, so the reference returned for an unknown phase stays valid.
    static const ItemList kNone;
    if (phase < kBehaviorIn || phase > kBehaviorOut)
        return kNone;
    return phase == m_current ? GetItems() : m_lists[static_cast<std::size_t>(phase)];
}

bool CBehaviorPresetManager::StartDrag(int position) {
    // The cast also passes a null pointer through as null, so one test covers both no item and an
    // item of another class.
    const auto* item = dynamic_cast<const CBehaviorItem*>(GetVisibleItem(position));
    if (!item)
        return false;
    item->StartDrag();
    return true;
}
