/*
 * Builds the library of overlay clips from a folder of JSON descriptors and lets the user drag one
 * out. LoadDescriptors reads the files, ParseOverlayDescriptor checks each one, and every accepted
 * descriptor becomes a COverlayItem with its paths, lengths, caption and thumbnail. ApplyCategory
 * then picks the items on view, and StartDrag works on the highlighted one of those. The single
 * store lives in a slot whose mutex guards its creation and destruction, not its use.
 */
#include "document/OverlayLibraryStore.h"

#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "document/AppServices.h"
#include "document/DragKinds.h"
#include "imaging/DrawDIB.h"
#include "platform/mfc/DC.h"
#include "platform/win/Log.h"
#include "platform/win/TextConversion.h"
#include "settings/ImageFileHelpers.h"
#include "settings/OleDataSourceEx.h"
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

// A function-local static is built on first use, and the language makes that construction
// thread-safe.
StoreSlot& Slot() {
    static StoreSlot slot;
    return slot;
}

// Missing or null gives 0; numbers in the 32-bit range (reals truncated) and booleans are taken.
bool ReadInt(const Json::Value& root, const char* key, std::int32_t& out) {
    // Reading a missing key through a const Json::Value gives a null value and adds nothing to the
    // object.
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
    // 12.9 becomes 12, and 30.0 counts as integral. A value such as 3000000000 was refused above
    // because it does not fit 32 bits.
    out = value.isIntegral() ? value.asInt() : static_cast<std::int32_t>(value.asDouble());
    return true;
}

bool ReadText(const Json::Value& root, const char* key, CString& out) {
    const Json::Value& value = root[key];
    // Unlike ReadInt, a missing or null member is a failure here, so optional text has to be
    // tested for null by the caller.
    if (!value.isString())
        return false;
    out = CString(Utf8ToWide(value.asString()).c_str());
    return true;
}

// A file inside the overlay folder: no separator, no "..", not absolute, not empty.
bool IsPlainFileName(const CString& name) {
    // Two dots in a row are refused anywhere in the name, so "clip..v2.mp4" fails as well.
    const std::wstring text = name.GetString();
    return !text.empty() && text.find_first_of(L"/\\") == std::wstring::npos &&
           text.find(L"..") == std::wstring::npos;
}

// Splits a frame count at 30 frames a second into whole seconds and the frames left over: 95
// becomes 3 and 5.
CTimeStamp FramesAt30(std::int32_t frames) {
    return CTimeStamp(frames / 30, frames % 30);
}

CString Join(const CString& folder, const CString& name) {
    return folder + CString(L"/") + name;
}

} // namespace

bool ParseOverlayDescriptor(const std::string& bytes, OverlayDescriptor& out) {
    // The text ends at the first 0xFF byte, a value that cannot occur in valid UTF-8. Without one,
    // find returns npos and substr keeps everything.
    const std::string text = bytes.substr(0, bytes.find('\xFF'));
    Json::CharReaderBuilder builder;
    Json::Value root;
    std::string errors;
    std::istringstream stream(text);
    // The object test has to come before the reads below, since a lookup by key is an error on an
    // array or a plain value.
    if (!Json::parseFromStream(builder, stream, &root, &errors) || !root.isObject())
        return false;
    // Ten members are read below and mask_video is the optional eleventh. Only the number is
    // checked here, not which members they are.
    if (root.size() != 10 && root.size() != 11)
        return false;
    // Filled separately and moved out at the end, so the caller's descriptor is untouched when a
    // check fails.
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
    // The names come from a folder other users may write: they must stay inside it.
    for (const CString* name : {&d.previewVideo, &d.previewThumbnail, &d.elementVideo})
        if (!IsPlainFileName(*name)) {
            LogWarning("library", "overlay descriptor %d: \"%s\" is not a plain file name", d.id,
                       WideToUtf8(name->GetString()).c_str());
            return false;
        }
    // An absent, null or empty mask means that the overlay has none; the three names above may not
    // be empty.
    if (!d.maskVideo.IsEmpty() && !IsPlainFileName(d.maskVideo)) {
        LogWarning("library", "overlay descriptor %d: mask \"%s\" is not a plain file name", d.id,
                   WideToUtf8(d.maskVideo.GetString()).c_str());
        return false;
    }
    out = std::move(d);
    return true;
}

// Without a mask the path stays empty instead of becoming the bare folder, so an empty path tells
// that there is no mask. The caption is looked up by its key, with the descriptor's default text
// passed along.
COverlayItem::COverlayItem(const OverlayDescriptor& d, const CString& folder, int loadPosition,
                           LibraryPreviewPlayer* player)
    : CRFMiniVideoPreviewCtrl(player, nullptr, loadPosition, kCategoryOverlay),
      m_blendMode(d.blendMode), m_elementClipPath(Join(folder, d.elementVideo)),
      m_maskClipPath(d.maskVideo.IsEmpty() ? CString() : Join(folder, d.maskVideo)),
      m_elementLength(FramesAt30(d.elementVideoFrames)), m_categoryId(d.category), m_id(d.id) {
    SetPreviewPath(Join(folder, d.previewVideo));
    SetPreviewLength(FramesAt30(d.previewVideoFrames));
    SetCaption(
        GetMultiLanguage()->GetString(kLibraryOverlaySection, d.captionKey, d.defaultCaption));
}

void COverlayItem::DrawDragImage(CDC* dc, BOOL, int) {
    const int width = GetItemRect().Width();
    const int height = GetItemRect().Height();
    // The bottom 20 scaled pixels are kept for the caption. An unscaled item of 120 by 90 gets a
    // picture 70 high and the caption from 70 to 90; max keeps the height from going negative for
    // a very low item.
    const CRect picture(0, 0, width, std::max(0, height - CDpiScale::ScaleYByStep(20)));
    dc->FillSolidRect(0, 0, width, height, CUITheme::GetColor067());
    if (const CDIBPtr& thumbnail = GetThumbnail()) {
        const COLORREF background = 255;
        DrawDIBToDC(thumbnail, dc->GetSafeHdc(), picture, 0, &background);
    }
    // The strip covers the top rows of the caption area, so the caption is drawn after it, and the
    // frame comes last to stay on top of everything.
    const int strip = CDpiScale::ScaleYByStep(2);
    dc->FillSolidRect(0, picture.bottom, width, strip, CUITheme::GetColor128());
    DrawLibraryCaption(dc, GetCaption(), CRect(0, picture.bottom, width, height));
    DrawLibraryFrame(dc, CRect(0, 0, width, height), 1);
}

// Creates the store on the first call. The slot keeps ownership, so the returned pointer is
// invalid after DestroyInstance, and a later call makes a new store.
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
    // The error_code forms keep a missing or unreadable folder from throwing. An error ends the
    // scan, but the files found before it are still loaded. The extension test is case-sensitive.
    for (fs::directory_iterator it(WideToUtf8(folder.GetString()), error), end; !error && it != end;
         it.increment(error))
        if (it->path().extension() == ".json" && it->is_regular_file(error))
            files.push_back(it->path());
    if (error)
        LogError("library", "overlay folder %s: %s", WideToUtf8(folder.GetString()).c_str(),
                 error.message().c_str());
    // The directory's order is arbitrary; load positions follow the names.
    std::sort(files.begin(), files.end());
    // Counts accepted descriptors only, so load positions have no gaps: if the second of three
    // files is refused, the others get 0 and 1.
    int accepted = 0;
    std::vector<std::unique_ptr<COverlayItem>> loaded;
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        if (!in)
            continue;
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        OverlayDescriptor descriptor;
        if (!ParseOverlayDescriptor(bytes, descriptor))
            continue;
        auto item = std::make_unique<COverlayItem>(descriptor, folder, accepted, GetPlayer());
        CDIBPtr picture;
        const CString thumbnailPath = Join(folder, descriptor.previewThumbnail);
        // A thumbnail that cannot be loaded or fitted does not reject the overlay; the item is
        // added without one.
        if (LoadStillImageFile(thumbnailPath, picture)) {
            SIZE box{kThumbnailWidth, kThumbnailHeight};
            CDIBPtr fitted;
            if (FitImageWithin(std::move(picture), fitted, box) && fitted)
                item->SetThumbnail(std::move(fitted));
        }
        loaded.push_back(std::move(item));
        ++accepted;
    }
    // Items are listed by id but keep the load position from the file order. If a.json has id 9
    // and b.json id 4, the list runs 4, 9 with positions 1, 0. The stable sort leaves equal ids in
    // file name order.
    std::stable_sort(loaded.begin(), loaded.end(),
                     [](const auto& a, const auto& b) { return a->GetId() < b->GetId(); });
    for (std::unique_ptr<COverlayItem>& item : loaded)
        AddItem(std::move(item));
    // Comes after the items are added, because the visible list is built from them; category 0
    // shows them all.
    ApplyCategory(0);
}

// The visible list holds plain pointers to items that the store owns. An item whose own category
// is 0 shows up only while 0 is chosen. The cast relies on the store holding nothing but
// COverlayItem, which is what LoadDescriptors adds.
void COverlayLibraryStore::ApplyCategory(int category) {
    std::vector<CRFMiniVideoPreviewCtrl*> visible;
    for (const auto& item : GetItems())
        if (category == 0 || static_cast<COverlayItem*>(item.get())->GetCategoryId() == category)
            visible.push_back(item.get());
    SetVisibleItems(std::move(visible));
}

// Searches all items, including those the current category hides, and gives the first match when
// an id occurs twice.
COverlayItem* COverlayLibraryStore::GetItemById(int id) const {
    for (const auto& item : GetItems())
        if (auto* overlay = static_cast<COverlayItem*>(item.get()); overlay->GetId() == id)
            return overlay;
    return nullptr;
}

COverlayItem* COverlayLibraryStore::GetVisibleOverlay(int position) const {
    return static_cast<COverlayItem*>(GetVisibleItem(position));
}

bool COverlayLibraryStore::StartDrag(int) {
    int position = -1;
    auto* item = static_cast<COverlayItem*>(FindHighlightedVisibleItem(&position));
    if (!item)
        return false;
    std::error_code error;
    // The clip is looked for only now, as loading does not check that it exists. A failed query
    // counts as missing.
    const bool present =
        std::filesystem::exists(WideToUtf8(item->GetElementClipPath().GetString()), error);
    // Set before the early return, so that the item also records a missing clip.
    item->SetState(present ? COverlayItem::kElementPresent : COverlayItem::kElementMissing);
    if (!present) {
        LogWarning("library", "overlay %d: its clip %s is missing; no drag", item->GetId(),
                   WideToUtf8(item->GetElementClipPath().GetString()).c_str());
        return false;
    }
    // The source is owned here and lent to the drag by reference, so it lives until the drag call
    // returns.
    const std::unique_ptr<COleDataSourceEx> source =
        CreateLibraryDataSource(kDragKindOverlay, position);
    if (!source)
        return false;
    RunLibraryItemDrag(*source, kDragKindOverlay, -1);
    // True means that the drag was run, not that anything was dropped.
    return true;
}
