#include "document/OverlayLibraryStore.h"

#include "document/AppServices.h"
#include "platform/win/Log.h"
#include "platform/win/TextConversion.h"
#include "settings/ImageFileHelpers.h"
#include "shell/MultiLanguage.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <json/json.h>
#include <limits>
#include <memory>
#include <mutex>
#include <sstream>

namespace {

constexpr const wchar_t* kLibraryOverlaySection = L"LibraryOverlay";
constexpr const char* kOverlaySubfolder = "Qor Systems/Kestra Reelforge/40/Overlay";

struct StoreSlot {
    std::mutex lock;
    std::unique_ptr<COverlayLibraryStore> store;
};

StoreSlot& Slot() {
    static StoreSlot slot;
    return slot;
}

// Missing or null gives 0; numbers in the 32-bit range (reals truncated) and booleans are taken.
bool ReadInt(const Json::Value& root, const char* key, std::int32_t& out) {
    const Json::Value& value = root[key];
    if (value.isNull()) {
        out = 0;
        return true;
    }
    if (value.isBool()) {
        out = value.asBool() ? 1 : 0;
        return true;
    }
    if (!value.isNumeric() || !value.isConvertibleTo(Json::intValue))
        return false;
    out = value.isIntegral() ? value.asInt() : static_cast<std::int32_t>(value.asDouble());
    return true;
}

bool ReadText(const Json::Value& root, const char* key, CString& out) {
    const Json::Value& value = root[key];
    if (!value.isString())
        return false;
    out = CString(Windows1252ToWide(value.asString()).c_str());
    return true;
}

CTimeStamp FramesAt30(std::int32_t frames) {
    return CTimeStamp(frames / 30, frames % 30);
}

CString Join(const CString& folder, const CString& name) {
    return folder + CString(L"/") + name;
}

} // namespace

bool ParseOverlayDescriptor(const std::string& bytes, OverlayDescriptor& out) {
    const std::string text = bytes.substr(0, bytes.find('\xFF'));
    Json::CharReaderBuilder builder;
    Json::Value root;
    std::string errors;
    std::istringstream stream(text);
    if (!Json::parseFromStream(builder, stream, &root, &errors) || !root.isObject())
        return false;
    if (root.size() != 10 && root.size() != 11)
        return false;
    OverlayDescriptor d;
    if (!ReadInt(root, "id", d.id) || !ReadInt(root, "blend_mode", d.blendMode) ||
        !ReadInt(root, "category", d.category) ||
        !ReadInt(root, "preview_video_duration", d.previewVideoFrames) ||
        !ReadInt(root, "element_video_duration", d.elementVideoFrames))
        return false;
    if (!ReadText(root, "caption_key", d.captionKey) ||
        !ReadText(root, "default_caption", d.defaultCaption) ||
        !ReadText(root, "preview_video", d.previewVideo) ||
        !ReadText(root, "preview_thumbnail", d.previewThumbnail) ||
        !ReadText(root, "element_video", d.elementVideo))
        return false;
    if (!root["mask_video"].isNull() && !ReadText(root, "mask_video", d.maskVideo))
        return false;
    out = std::move(d);
    return true;
}

COverlayItem::COverlayItem(const OverlayDescriptor& d, const CString& folder, int loadPosition)
    : m_blendMode(d.blendMode), m_elementClipPath(Join(folder, d.elementVideo)),
      m_maskClipPath(d.maskVideo.IsEmpty() ? CString() : Join(folder, d.maskVideo)),
      m_elementLength(FramesAt30(d.elementVideoFrames)), m_category(d.category), m_id(d.id),
      m_previewClipPath(Join(folder, d.previewVideo)),
      m_previewLength(FramesAt30(d.previewVideoFrames)),
      m_displayName(
          GetMultiLanguage()->GetString(kLibraryOverlaySection, d.captionKey, d.defaultCaption)),
      m_index(loadPosition) {}

COverlayLibraryStore* COverlayLibraryStore::Instance() {
    StoreSlot& slot = Slot();
    const std::lock_guard<std::mutex> guard(slot.lock);
    if (!slot.store)
        slot.store.reset(new COverlayLibraryStore());
    return slot.store.get();
}

void COverlayLibraryStore::DestroyInstance() {
    StoreSlot& slot = Slot();
    const std::lock_guard<std::mutex> guard(slot.lock);
    slot.store.reset();
}

CString COverlayLibraryStore::GetOverlayFolder() {
    return FindSystemDataFolder(kOverlaySubfolder);
}

void COverlayLibraryStore::LoadDescriptors() {
    const CString folder = GetOverlayFolder();
    if (!folder.IsEmpty())
        LoadDescriptors(folder);
}

void COverlayLibraryStore::LoadDescriptors(const CString& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    std::vector<fs::path> files;
    for (fs::directory_iterator it(WideToUtf8(folder.GetString()), error), end; !error && it != end;
         it.increment(error))
        if (it->path().extension() == ".json" && it->is_regular_file(error))
            files.push_back(it->path());
    if (error)
        LogError("library", "overlay folder %s: %s", WideToUtf8(folder.GetString()).c_str(),
                 error.message().c_str());
    // The directory's order is arbitrary; load positions follow the names.
    std::sort(files.begin(), files.end());
    int accepted = 0;
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        if (!in)
            continue;
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        OverlayDescriptor descriptor;
        if (!ParseOverlayDescriptor(bytes, descriptor))
            continue;
        auto item = std::make_unique<COverlayItem>(descriptor, folder, accepted);
        CDIBPtr picture;
        const CString thumbnailPath = Join(folder, descriptor.previewThumbnail);
        if (LoadStillImageFile(thumbnailPath, picture)) {
            SIZE box{kThumbnailWidth, kThumbnailHeight};
            CDIBPtr fitted;
            if (FitImageWithin(std::move(picture), fitted, box) && fitted)
                item->SetThumbnail(std::move(fitted));
        }
        m_allItems.push_back(std::move(item));
        ++accepted;
    }
    std::stable_sort(m_allItems.begin(), m_allItems.end(),
                     [](const auto& a, const auto& b) { return a->GetId() < b->GetId(); });
    ApplyCategory(0);
}

void COverlayLibraryStore::ApplyCategory(int category) {
    m_visibleItems.clear();
    for (const std::unique_ptr<COverlayItem>& item : m_allItems)
        if (category == 0 || item->GetCategory() == category)
            m_visibleItems.push_back(item.get());
}

COverlayItem* COverlayLibraryStore::GetItemById(int id) const {
    if (id < 1 || id > static_cast<int>(m_allItems.size()))
        return nullptr;
    return m_allItems[static_cast<std::size_t>(id - 1)].get();
}

COverlayItem* COverlayLibraryStore::GetVisibleItem(int position) const {
    if (position < 0 || position >= static_cast<int>(m_visibleItems.size()))
        return nullptr;
    return m_visibleItems[static_cast<std::size_t>(position)];
}
