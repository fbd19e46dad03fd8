/*
 * Keeps a document's list of media items: it turns file paths into items, sorts them, saves and
 * loads them, and offers them for dragging. Imports build items, then go through an add command;
 * AddItems puts items in the list, sorts it and queues unprobed ones. Probe workers find their
 * item by id and report back by a message to the bin window. Adding, removing and sorting hold
 * m_lock, which is not recursive, while the sort order is one shared state with its own lock. The
 * workers must be stopped before they are replaced or the manager goes away.
 */
#include "document/MediaInfoManager.h"

#include "controls/DpiScale.h"
#include "document/CurrentDocument.h"
#include "document/DragKinds.h"
#include "document/GeometryHelpers.h"
#include "document/JsonRead.h"
#include "document/MediaDragFeedback.h"
#include "document/MediaFrameCacheManager.h"
#include "document/TDocument.h"
#include "document/TextHelpers.h"
#include "editing/MediaInfoCommands.h"
#include "platform/mfc/DragDrop.h"
#include "platform/win/ParallelRows.h"
#include "platform/win/StringCompare.h"
#include "settings/ImageFileHelpers.h"
#include "settings/OleDataSourceEx.h"
#include "settings/OleDropSourceEx.h"
#include "settings/Options.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace {

// One sort order for the whole process, not one per manager: Sort() hands out a single static
// instance. Readers and writers take its own lock, separate from any manager's m_lock.
struct SortState {
    std::mutex lock;
    int type = kMediaSortByName;
    int descending = 0;
};

SortState& Sort() {
    static SortState state;
    return state;
}

// The list must end with nullptr, since that is the only thing that stops the loop. The whole
// extension has to match, ignoring case, so "mpg" finds L"MPG" but "mp" finds nothing.
bool InList(const CString& extension, const wchar_t* const* list) {
    for (; *list; ++list)
        if (extension.CompareNoCase(*list) == 0)
            return true;
    return false;
}

MediaRejectReason RejectReasonOf(int loadState) {
    switch (loadState) {
    case MediaLoadState::Missing:
        return MediaRejectReason::Missing;
    case MediaLoadState::Unreadable:
        return MediaRejectReason::Unreadable;
    default:
        // Any other state ends here, so a file that is neither missing nor unreadable is rejected
        // as unsupported.
        return MediaRejectReason::Unsupported;
    }
}

// Gives the order for sorting by type: video, image, audio, then the rest. The ranks are separate
// from the kind constants, so those can change value without moving items in the list.
int KindRank(int kind) {
    switch (kind) {
    case kMediaKindVideo:
        return 1;
    case kMediaKindImage:
        return 2;
    case kMediaKindAudio:
        return 3;
    default:
        return 4;
    }
}

// The wait cursor for as long as it lives, then the arrow.
class WaitCursorScope {
public:
    WaitCursorScope() { ::SetCursor(::LoadCursor(nullptr, IDC_WAIT)); }
    ~WaitCursorScope() { ::SetCursor(::LoadCursor(nullptr, IDC_ARROW)); }
    // A copy would set the arrow back when it is destroyed, while the original is still waiting.
    WaitCursorScope(const WaitCursorScope&) = delete;
    WaitCursorScope& operator=(const WaitCursorScope&) = delete;
};

// Compares instead of subtracting, because the difference of two large file sizes or times might
// not fit the int result.
template <typename T>
int Compare3(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Runs `use` on the generic option group under its lock; false without a settings object.
template <typename Use>
bool WithGenericOptions(Use use) {
    return WithOptionsGroup<CGenericOptions>(&COptions::GetGenericOptions, use);
}

// A 32-bit row of the width, rounded up to 4 bytes.
std::int64_t ThumbnailRowBytes(int width) {
    // Widened to 64 bits before multiplying, so a large width cannot overflow. A width of 120
    // gives (3840 + 31) / 8 = 483, and clearing the two low bits leaves 480.
    return ((std::int64_t(width) * 32 + 31) / 8) & ~std::int64_t(3);
}

std::int32_t MediaDragKind(int fromListView) {
    return fromListView ? kDragKindMediaList : kDragKindMediaThumbnails;
}

} // namespace

// Returns the one shared set by reference, which is how SetDefaultMediaBinServices replaces it. No
// lock is taken here, and managers already built keep the services they were given.
CMediaBinServices& DefaultServices() {
    static CMediaBinServices services;
    return services;
}

CMediaBinServices GetDefaultMediaBinServices() {
    return DefaultServices();
}

void SetDefaultMediaBinServices(const CMediaBinServices& services) {
    DefaultServices() = services;
}

CMediaInfoManager::CMediaInfoManager(CTDocument* document, const CMediaBinServices& services)
    : m_document(document), m_bin(std::make_shared<CMediaBinShared>()),
      m_dragFeedback(std::make_shared<CMediaDragFeedback>()) {
    std::lock_guard<std::mutex> hold(m_lock);
    WithGenericOptions([](const CGenericOptions& generic) {
        // The setting counts the other way round: a nonzero mediaSortDirection means ascending.
        // Without a settings object the shared sort order stays as it is.
        ResetSortOrder(generic.mediaSortType, generic.mediaSortDirection ? 0 : 1);
    });
    m_audioDecode = std::make_unique<CAudioInfoDecodeService>();
    MakeWorkers(services);
}

bool CMediaInfoManager::AdoptServices(const CMediaBinServices& services) {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Services can be swapped only while the list is empty and the workers still run, because
        // items that joined the bin rely on its cache and prober.
        if (m_stopped || !m_items.empty())
            return false;
    }
    // Stopped outside the lock: a probe worker takes it to look its item up.
    m_frameRequests->Stop();
    // Both queues must be stopped before MakeWorkers replaces them; their callbacks point into
    // this manager.
    m_probeQueue->Stop();
    std::lock_guard<std::mutex> hold(m_lock);
    MakeWorkers(services);
    return true;
}

// Both callers hold m_lock. The order matters: the cache comes first, since the bin record and the
// frame queue are given it, and the prober is set before the probe queue takes it.
void CMediaInfoManager::MakeWorkers(const CMediaBinServices& services) {
    m_prober = services.prober;
    m_poster = services.poster;
    m_thumbnailCache = std::make_shared<CMediaFrameCacheManager>(services.decodeEngine);
    // Items get this record through JoinBin, so it has to name the same cache and prober that the
    // manager itself uses.
    m_bin->thumbnailCache = m_thumbnailCache;
    m_bin->prober = m_prober;
    m_probeQueue = std::make_unique<CMediaInfoRequestQueue>(
        [this](int id) {
            // Runs when the queue looks an item up, not here, so it takes the lock itself. The
            // shared pointer it returns keeps the item alive even if it is removed from the list
            // during the probe.
            std::lock_guard<std::mutex> held(m_lock);
            return FindById(id);
        },
        m_prober, [this](int id) { ReportProbed(id); });
    m_frameRequests =
        std::make_unique<CFrameRequestQueue>(m_thumbnailCache, m_poster, services.mainWindow);
    const int w = CDpiScale::ScaleXByStep(120);
    const int h = CDpiScale::ScaleYByStep(70);
    m_thumbnailCache->SetFrameBox(SIZE{w, h});
    // The capacity is the number of whole frames that fit the memory budget. For a 120 by 70 box
    // one frame takes 480 * 70 = 33,600 bytes, so a budget of 33,600,000 bytes holds 1000 frames.
    m_thumbnailCache->SetCapacity(
        int(m_thumbnailCache->GetMemoryBudget() / (double(ThumbnailRowBytes(w)) * h)));
}

CMediaInfoManager::~CMediaInfoManager() {
    // Comes first so that no worker can put a frame into the cache after it has been emptied.
    StopWorkers();
    // Items kept by the undo history still share the cache object; its frames go with the list.
    m_thumbnailCache->RemoveAll();
}

// --- kinds and items ----------------------------------------------------------------------------

int CMediaInfoManager::GetMediaTypeOfFile(const CString& path) {
    // The first six are the classic list; TIFF and WebP are decoded by the standard picture
    // plug-in.
    static const wchar_t* const kImages[] = {L"JPG",  L"JPEG", L"PNG",  L"BMP",  L"GIF",
                                             L"HEIC", L"TIF",  L"TIFF", L"WEBP", nullptr};
    // Camera RAW pictures, which the still-image source develops: the RAW module's extensions.
    static const wchar_t* const kCameraRaw[] = {
        L"DNG", L"CR2", L"CR3", L"CRW", L"NEF", L"NRW", L"ARW", L"SRF", L"SR2",
        L"ORF", L"RW2", L"RAF", L"PEF", L"SRW", L"ERF", L"MRW", L"DCR", L"KDC",
        L"3FR", L"IIQ", L"MOS", L"MEF", L"RWL", L"X3F", nullptr};
    // After the classic lists, what the engine decodes and writes besides: Matroska and WebM
    // (the editor produces WebM), FLAC, Opus and Ogg audio.
    static const wchar_t* const kAudio[] = {L"WMA", L"MP3",  L"WAV",  L"AAC", L"AC3", L"OGG",
                                            L"M4A", L"FLAC", L"OPUS", L"OGA", L"MKA", nullptr};
    static const wchar_t* const kVideo[] = {L"AVI", L"MP4",  L"MPG", L"MPEG", L"WMV", L"FLV",
                                            L"MOV", L"TS",   L"MTS", L"M2TS", L"ASF", L"M4V",
                                            L"MKV", L"WEBM", L"OGV", nullptr};
    // Without a dot the whole string is taken as the extension, so a bare "mp4" is accepted too.
    // For "C:\a.mp4\clip" the part after the last dot is "mp4\clip", which matches no list.
    const int dot = path.ReverseFind(L'.');
    const CString extension = dot < 0 ? path : path.Mid(dot + 1);
    // Has to come before the image list, which also contains GIF: a GIF is handled as video.
    if (extension.CompareNoCase(L"gif") == 0)
        return kMediaKindVideo;
    if (InList(extension, kImages) || InList(extension, kCameraRaw))
        return kMediaKindImage;
    if (InList(extension, kAudio))
        return kMediaKindAudio;
    if (InList(extension, kVideo))
        return kMediaKindVideo;
    return kMediaKindNone;
}

std::shared_ptr<CMediaInfo> CMediaInfoManager::MakeSharedVideoInfo(const CString& path) {
    return std::make_shared<CVideoInfo>(path);
}

std::shared_ptr<CMediaInfo> CMediaInfoManager::MakeSharedAudioInfo(const CString& path) {
    return std::make_shared<CAudioInfo>(path);
}

std::shared_ptr<CMediaInfo> CMediaInfoManager::MakeSharedImageInfo(const CString& path) {
    return std::make_shared<CImageInfo>(path);
}

// The extension decides first, and the file is opened only when the extension is unknown. A file
// with a known extension therefore gets its kind without being read here.
int CMediaInfoManager::ProbeMediaTypeOfFile(const CString& path, IMediaProber* prober) {
    const int kind = GetMediaTypeOfFile(path);
    // Only regular files are opened: a pipe or device would block the import.
    if (kind != kMediaKindNone || !prober || !OpensAsRegularFile(path.GetString()))
        return kind;
    return prober->ReadKind(path);
}

std::shared_ptr<CMediaInfo> CMediaInfoManager::MakeMediaInfoForFile(const CString& path) {
    return MakeMediaInfoOfKind(path, GetMediaTypeOfFile(path));
}

// Returns null for a kind outside the three, so callers must test the result before using it.
std::shared_ptr<CMediaInfo> CMediaInfoManager::MakeMediaInfoOfKind(const CString& path, int kind) {
    switch (kind) {
    case kMediaKindVideo:
        return MakeSharedVideoInfo(path);
    case kMediaKindAudio:
        return MakeSharedAudioInfo(path);
    case kMediaKindImage:
        return MakeSharedImageInfo(path);
    default:
        return {};
    }
}

// For callers that need only the rejected paths: the reasons are dropped, and the paths are
// appended to what the list already holds.
void CMediaInfoManager::CreateItemsForFiles(const std::vector<CString>& paths, int probePriority,
                                            ItemList& out, std::vector<CString>& rejected) {
    std::vector<CMediaRejection> reasons;
    CreateItemsForFiles(paths, probePriority, out, reasons);
    for (CMediaRejection& rejection : reasons)
        rejected.push_back(std::move(rejection.path));
}

void CMediaInfoManager::CreateItemsForFiles(const std::vector<CString>& paths, int probePriority,
                                            ItemList& out, std::vector<CMediaRejection>& rejected) {
    // Sized up front so that each parallel part writes only its own slot and the vector never
    // grows meanwhile.
    ItemList made(paths.size());
    // Chars rather than bool, because vector<bool> packs its elements into shared bytes and
    // parallel writes to neighbours would collide.
    std::vector<char> kept(paths.size(), 0);
    // The kind looks and header reads of one import run side by side; the results keep the
    // order of the paths.
    rfpar::ForEachPart(static_cast<int>(made.size()), [&](int i) {
        const CString& path = paths[size_t(i)];
        std::shared_ptr<CMediaInfo>& item = made[size_t(i)];
        if (!(item = MakeMediaInfoOfKind(path, ProbeMediaTypeOfFile(path, m_prober.get()))))
            return;
        item->JoinBin(m_bin);
        kept[size_t(i)] = item->RefreshFileState() ? 1 : 0;
    });
    for (size_t i = 0; i < made.size(); ++i) {
        std::shared_ptr<CMediaInfo>& item = made[i];
        if (!item) {
            // No item means no kind was found, so the file itself is examined for the reason. If
            // it is there and readable the kind is unknown; otherwise the reason follows from its
            // state.
            const int state = CMediaInfo::FileStateAt(paths[i]);
            rejected.push_back({paths[i], state == MediaLoadState::NotProbed
                                              ? MediaRejectReason::UnknownKind
                                              : RejectReasonOf(state)});
            continue;
        }
        if (!kept[i]) {
            rejected.push_back({paths[i], RejectReasonOf(item->GetLoadState())});
            continue;
        }
        // Ids are taken in this serial loop, after the rejections, so they follow the order of the
        // paths and rejected files use none up.
        item->SetId(m_bin->TakeNextId());
        if (const auto* video = dynamic_cast<const CVideoInfo*>(item.get()))
            if (const std::shared_ptr<CAudioInfo> sound = video->GetAudioInfo())
                if (sound->GetId() < 0)
                    sound->SetId(m_bin->TakeNextId());
        item->SetProbePriority(probePriority);
        out.push_back(std::move(item));
    }
}

bool CMediaInfoManager::WouldExceedCapacity(int count) const {
    // Filling the bin exactly is allowed: with a capacity of 100 and 98 items, 2 more fit and 3 do
    // not. The sum is made in 64 bits so a huge count cannot overflow.
    return static_cast<long long>(GetCapacity()) < static_cast<long long>(count) + GetCount();
}

int CMediaInfoManager::GetCapacity() const {
    // The member is only the fallback for when there is no settings object; otherwise the setting
    // wins. IsExportIncludingMediaBin works the same way.
    int capacity = m_capacity;
    WithGenericOptions(
        [&](const CGenericOptions& generic) { capacity = generic.mediaBinCapacity; });
    return capacity;
}

void CMediaInfoManager::SetCapacity(int capacity) {
    m_capacity = capacity;
    WithGenericOptions([&](CGenericOptions& generic) { generic.mediaBinCapacity = capacity; });
}

int CMediaInfoManager::IsExportIncludingMediaBin() const {
    int include = m_exportIncludeMediaBin;
    WithGenericOptions(
        [&](const CGenericOptions& generic) { include = generic.exportIncludeMediaBin; });
    return include;
}

void CMediaInfoManager::SetExportIncludingMediaBin(int include) {
    m_exportIncludeMediaBin = include;
    WithGenericOptions([&](CGenericOptions& generic) { generic.exportIncludeMediaBin = include; });
}

// Walks the whole list, not just the latest additions, so an item queued earlier and still
// unprobed is returned again. Both conditions must hold, which is why RefreshMissingItems resets
// state and flag together. Callers hold m_lock.
CMediaInfoManager::ItemList CMediaInfoManager::UnprobedNewItems() const {
    ItemList out;
    for (const auto& item : m_items)
        if (item->GetLoadState() == MediaLoadState::NotProbed && !item->IsProbed())
            out.push_back(item);
    return out;
}

// Null entries are skipped. Ids must be set beforehand, as CreateItemsForFiles does, because the
// probe queue looks items up by id.
void CMediaInfoManager::AddItems(const ItemList& items) {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        for (const auto& item : items)
            if (item)
                m_items.push_back(item);
        // Sorted before queuing, so the queue receives the items in list order.
        SortItems();
        m_probeQueue->Push(UnprobedNewItems());
    }
    Post(kMsgMediaItemsAdded);
}

void CMediaInfoManager::RemoveItems(const ItemList& items) {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Pending probes and decode jobs are cancelled before the items leave the list. Items that
        // are not in the list are passed over below.
        m_probeQueue->Cancel(items);
        for (const auto& item : items)
            if (item)
                DropDecodeJobs(*item);
        for (const auto& item : items) {
            const auto at = std::find(m_items.begin(), m_items.end(), item);
            if (at != m_items.end())
                m_items.erase(at);
        }
        SortItems();
        // The anchor is an index, so it is cleared once it points past the end. If 5 items shrink
        // to 3, an anchor of 3 or 4 becomes -1 and an anchor of 2 stays.
        if (m_anchor >= GetCount())
            m_anchor = -1;
    }
    Post(kMsgMediaItemsRemoved);
}

void CMediaInfoManager::ImportFiles(const std::vector<CString>& paths,
                                    std::vector<CString>& rejected, int probePriority) {
    std::vector<CMediaRejection> reasons;
    ImportFiles(paths, reasons, probePriority);
    for (CMediaRejection& rejection : reasons)
        rejected.push_back(std::move(rejection.path));
}

void CMediaInfoManager::ImportFiles(const std::vector<CString>& paths,
                                    std::vector<CMediaRejection>& rejected, int probePriority) {
    const WaitCursorScope wait;
    ItemList items;
    CreateItemsForFiles(paths, probePriority, items, rejected);
    // With nothing accepted there is neither a message nor a command, but the rejections have
    // already been reported to the caller.
    if (items.empty())
        return;
    Post(kMsgMediaImportStarting);
    // The list is not touched directly here: the items go through a command, so an import belongs
    // to the undo history.
    IssueAddMediaInfoCommand(*this, items);
}

// Removes only what the document does not use. someKept becomes 1 if used items were among those
// asked for, and they stay in the list.
void CMediaInfoManager::RemoveMediaItems(int selectedOnly, int& someKept) {
    ItemList unused, used;
    CollectByUse(unused, 0, selectedOnly);
    CollectByUse(used, 1, selectedOnly);
    someKept = used.empty() ? 0 : 1;
    if (!unused.empty())
        IssueRemoveMediaInfoCommand(*this, unused);
}

void CMediaInfoManager::RemoveUnusedMedia() {
    ItemList unused;
    CollectByUse(unused, 0, 0);
    if (!unused.empty())
        IssueRemoveMediaInfoCommand(*this, unused);
}

void CMediaInfoManager::CollectByUse(ItemList& out, int used, int selectedOnly) const {
    for (const auto& item : m_items) {
        if (selectedOnly && !item->m_selected)
            continue;
        // An item counts as used when the document recognises its path. Without a document all
        // items count as unused.
        const int inUse = m_document && m_document->NameEquals(item->GetPath()) ? 1 : 0;
        if (inUse == (used ? 1 : 0))
            out.push_back(item);
    }
}

// Gives null for an index out of range. The raw pointer does not keep the item alive, so it must
// not be held across a removal.
CMediaInfo* CMediaInfoManager::GetAt(int index) const {
    if (index < 0 || index >= GetCount())
        return nullptr;
    return m_items[static_cast<size_t>(index)].get();
}

// Takes no lock: the probe lookup and ReportProbed call it with m_lock held, and locking again
// would deadlock. It sees list items only, not the sound inside a video.
std::shared_ptr<CMediaInfo> CMediaInfoManager::FindById(int id) const {
    for (const auto& item : m_items)
        if (item->GetId() == id)
            return item;
    return {};
}

// Locks by itself, so it must not be called with m_lock held. It also finds the sound of a video
// by that sound's own id.
std::shared_ptr<CMediaInfo> CMediaInfoManager::FindMediaById(int id) const {
    std::lock_guard<std::mutex> hold(m_lock);
    for (const auto& item : m_items) {
        if (item->GetId() == id)
            return item;
        if (const auto* video = dynamic_cast<const CVideoInfo*>(item.get()))
            if (std::shared_ptr<CAudioInfo> sound = video->GetAudioInfo();
                sound && sound->GetId() == id)
                return sound;
    }
    return {};
}

CMediaInfo* CMediaInfoManager::FindByPath(const CString& path) const {
    for (const auto& item : m_items)
        if (item->GetPath() == path)
            return item.get();
    return nullptr;
}

// --- sorting ------------------------------------------------------------------------------------

int CMediaInfoManager::GetSortType() {
    std::lock_guard<std::mutex> hold(Sort().lock);
    return Sort().type;
}

int CMediaInfoManager::IsSortDescending() {
    std::lock_guard<std::mutex> hold(Sort().lock);
    return Sort().descending;
}

// Changes the shared order only: it neither sorts a list nor writes the settings. Any nonzero
// direction is stored as 1.
void CMediaInfoManager::ResetSortOrder(int type, int descending) {
    std::lock_guard<std::mutex> hold(Sort().lock);
    Sort().type = type;
    Sort().descending = descending ? 1 : 0;
}

bool CMediaInfoManager::SetSortOrder(int type, int descending, int force) {
    // Reduced to 0 or 1 first, since the stored value has that form; otherwise a 5 would look like
    // a change from 1.
    descending = descending ? 1 : 0;
    if (!force && type == GetSortType() && descending == IsSortDescending())
        return false;
    ResetSortOrder(type, descending);
    WithGenericOptions([&](CGenericOptions& generic) {
        generic.mediaSortType = type;
        generic.mediaSortDirection = descending ? 0 : 1;
    });
    std::lock_guard<std::mutex> hold(m_lock);
    // Only this manager's list is sorted now. Other managers share the new order but apply it when
    // they next sort.
    SortItems();
    return true;
}

int CMediaInfoManager::CompareItems(const CMediaInfo& a, const CMediaInfo& b) {
    // Type and direction are copied together under the lock, so one comparison never mixes an old
    // type with a new direction.
    int type = 0, descending = 0;
    {
        std::lock_guard<std::mutex> hold(Sort().lock);
        type = Sort().type;
        descending = Sort().descending;
    }
    int result = 0;
    if (type == kMediaSortByType)
        result = Compare3(KindRank(a.GetKind()), KindRank(b.GetKind()));
    else if (type == kMediaSortBySize)
        result = Compare3(a.GetFileSize(), b.GetFileSize());
    else if (type == kMediaSortByTime)
        result = Compare3(a.GetModificationTime(), b.GetModificationTime());
    // Sorting by name leaves the result at 0 and is decided here, as are ties in the other orders.
    // The logical comparison reads digits as numbers, so "clip2" comes before "clip10".
    if (result == 0)
        result = StrCmpLogicalW(a.GetFileName().GetString(), b.GetFileName().GetString());
    // The direction turns the name tie-break around as well: by type descending, audio comes
    // before video and the names within each kind run backwards.
    return descending ? -result : result;
}

void CMediaInfoManager::SortItems() {
    if (m_items.size() < 2)
        return;
    // Stable, so items that compare equal keep their order and a later addition stays behind an
    // earlier one. Callers that change the list hold m_lock.
    std::stable_sort(m_items.begin(), m_items.end(),
                     [](const auto& a, const auto& b) { return CompareItems(*a, *b) < 0; });
}

// --- project file -------------------------------------------------------------------------------

void CMediaInfoManager::WriteJson(Json::Value& project, int fileNamesOnly) const {
    ItemList written;
    // Only a names-only export with the media bin left out is cut down to the used items;
    // otherwise the whole list is written.
    if (fileNamesOnly && !IsExportIncludingMediaBin())
        CollectByUse(written, 1, 0);
    else
        written = m_items;
    Json::Value array(Json::arrayValue);
    for (const auto& item : written) {
        Json::Value entry(Json::objectValue);
        item->WriteJson(entry, fileNamesOnly);
        array.append(std::move(entry));
    }
    project["mediabin"] = std::move(array);
}

void CMediaInfoManager::ReadJson(const Json::Value& mediabin, ProgressReporterFn reporter,
                                 void* context, const CString& projectPath) {
    // Each item keeps the entry it was made from: the sort below reorders the items, and an
    // entry of unknown kind makes none, so array positions no longer match.
    std::vector<std::pair<std::shared_ptr<CMediaInfo>, const Json::Value*>> made;
    const Json::ArrayIndex n = JsonSize(mediabin);
    for (Json::ArrayIndex i = 0; i < n; ++i) {
        const Json::Value& entry = JsonAt(mediabin, i);
        const CString path = ResolveProjectMediaPath(JsonString(entry, "src"), projectPath);
        std::shared_ptr<CMediaInfo> item = MakeMediaInfoForFile(path);
        if (!item)
            continue;
        // The id is new and is taken from the bin here, before the entry's own data is read
        // further down.
        item->SetId(m_bin->TakeNextId());
        item->JoinBin(m_bin);
        made.emplace_back(item, &entry);
    }
    {
        std::lock_guard<std::mutex> hold(m_lock);
        for (const auto& pair : made)
            m_items.push_back(pair.first);
        SortItems();
    }
    CRect area = m_binClientRect;
    // For a client width of 400 and unscaled steps, 400 - 17 - 2 * 12 leaves 359 for the layout,
    // as the deflation takes 12 from both sides.
    area.right -= CDpiScale::ScaleXByStep(17);
    area.DeflateRect(CDpiScale::ScaleXByStep(12), CDpiScale::ScaleYByStep(10));
    ComputeContentHeight(0, area.Width());
    LayoutItems(0, area, 0);
    // Must stay ahead of the division by made.size() below.
    if (made.empty())
        return;
    const std::unordered_map<const CMediaInfo*, const Json::Value*> entryOf = [&] {
        std::unordered_map<const CMediaInfo*, const Json::Value*> map;
        for (const auto& [item, entry] : made)
            map.emplace(item.get(), entry);
        return map;
    }();
    // Spreads the progress over the items: 4 items give a step of 22 and starting values of 5, 27,
    // 49 and 71.
    const int step = 90 / static_cast<int>(made.size());
    int i = 0;
    for (const auto& item : m_items) {
        // The list may hold items from before this load; they have no entry and are skipped
        // without using up a progress step.
        const auto own = entryOf.find(item.get());
        if (own == entryOf.end())
            continue;
        item->ReadJson(*own->second, reporter, context, 5 + i * step, m_prober.get());
        ++i;
    }
}

// Works in two directions. With markMissing set, probed items whose file is gone are marked
// missing; otherwise missing items whose file is back are made ready for a new probe. In the first
// case the result is also true for an item that was already marked.
bool CMediaInfoManager::RefreshMissingItems(int markMissing) {
    bool any = false;
    if (markMissing) {
        for (const auto& item : m_items) {
            if (!item->IsProbed())
                continue;
            if (CMediaInfo::FileStateAt(item->GetPath()) == MediaLoadState::Missing) {
                item->SetLoadState(MediaLoadState::Missing);
                any = true;
            }
        }
        return any;
    }
    for (const auto& item : m_items) {
        if (item->GetLoadState() != MediaLoadState::Missing)
            continue;
        if (CMediaInfo::FileStateAt(item->GetPath()) == MediaLoadState::NotProbed) {
            // State and flag are both reset, because UnprobedNewItems picks an item only when
            // neither says it was probed.
            item->SetLoadState(MediaLoadState::NotProbed);
            item->SetProbed(0);
            any = true;
        }
    }
    if (any) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_probeQueue->Push(UnprobedNewItems());
    }
    return any;
}

// --- drag and drop ------------------------------------------------------------------------------

std::vector<std::uint8_t> CMediaInfoManager::BuildDragPayload(int fromListView) const {
    // The payload is a row of 32-bit words: kind, count, then the ids in list order. Selected ids
    // 7 and 9 give kind, 2, 7, 9, which is 16 bytes. Without a selection it is empty and StartDrag
    // does not begin.
    std::vector<std::int32_t> words;
    for (const auto& item : m_items)
        if (item->m_selected)
            words.push_back(item->GetId());
    if (words.empty())
        return {};
    // The count is read while the braces are evaluated, before the insertion, so it covers the ids
    // alone and not the two header words.
    words.insert(words.begin(),
                 {MediaDragKind(fromListView), static_cast<std::int32_t>(words.size())});
    std::vector<std::uint8_t> bytes(words.size() * sizeof(std::int32_t));
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

bool CMediaInfoManager::StartDrag(int fromListView) {
    const std::vector<std::uint8_t> payload = BuildDragPayload(fromListView);
    if (payload.empty())
        return false;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, payload.size());
    if (!block)
        return false;
    // A movable block has no fixed address, so it must be locked to be written and unlocked before
    // it is handed to the data source.
    std::memcpy(GlobalLock(block), payload.data(), payload.size());
    GlobalUnlock(block);
    COleDataSourceEx source;
    source.CacheGlobalData(static_cast<CLIPFORMAT>(RegisterClipboardFormat(L"RF_DRAGDROP")), block);
    if (m_dragFeedback)
        m_dragFeedback->BeginDrag(MediaDragKind(fromListView), -1);
    COleDropSourceEx dropSource;
    // Returns only when the drag is over, so the feedback set up above lasts exactly as long as
    // the drag.
    source.DoDragDrop(DROPEFFECT_COPY, nullptr, &dropSource);
    if (m_dragFeedback)
        m_dragFeedback->EndDrag();
    if (CTDocument* current = GetCurrentDocument())
        current->NotifyDropPreviewCleared();
    // True means that a drag took place, not that something was dropped.
    return true;
}

// --- workers ------------------------------------------------------------------------------------

bool CMediaInfoManager::QueueThumbnailFrames(const CTElement& clip) {
    // The same scaled 120 by 70 as the frame box in MakeWorkers. The two must change together,
    // since the cache capacity is worked out for frames of that size.
    const std::uint64_t size = PackSize(CDpiScale::ScaleXByStep(120), CDpiScale::ScaleYByStep(70));
    return m_frameRequests->QueueFrameRequest(clip.GetMediaId(), clip.GetInPoint(), size,
                                              clip.GetID());
}

// Can be called more than once; only the first call stops anything. After it AdoptServices
// refuses, so the workers are not started again. Call it without m_lock, which a probe worker may
// be waiting for.
void CMediaInfoManager::StopWorkers() {
    if (m_stopped)
        return;
    m_stopped = true;
    m_frameRequests->Stop();
    m_probeQueue->Stop();
    m_audioDecode->Stop();
}

void CMediaInfoManager::ReportProbed(int id) {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // The item may have been removed while its probe ran; then no message is sent.
        if (!FindById(id))
            return;
    }
    // Posted after the lock is released. The message carries the id rather than a pointer, so the
    // receiver has to look the item up again.
    if (m_poster && m_binWindow)
        m_poster->Post(m_binWindow, kMsgMediaItemProbed, 0, static_cast<LPARAM>(id));
}

// Decode jobs are filed under the id of the sound: for an audio item its own id, for a video the
// id of the sound inside it. Images have none to drop.
void CMediaInfoManager::DropDecodeJobs(const CMediaInfo& item) {
    if (item.GetKind() == kMediaKindAudio)
        m_audioDecode->Remove(item.GetId());
    if (const auto* video = dynamic_cast<const CVideoInfo*>(&item))
        if (const std::shared_ptr<CAudioInfo> sound = video->GetAudioInfo())
            m_audioDecode->Remove(sound->GetId());
}

// Does nothing without a poster or a bin window, so the list can be changed before a window is
// attached.
void CMediaInfoManager::Post(UINT message) {
    if (m_poster && m_binWindow)
        m_poster->Post(m_binWindow, message, 0, 0);
}
