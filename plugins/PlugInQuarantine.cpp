/*
 * Keeps a lasting list of refused file paths and a map from open image handles to their paths.
 * RegisterOpenHandle and ForgetHandle keep the map in step with the open images;
 * OfferQuarantineForHandle turns a handle back into a path and passes it to OfferQuarantine, which
 * extends the list and writes it to the registry. The list lies in two values, split by whether
 * Windows-1252 can hold the path. One critical section guards lists and map, and it is not held
 * while the user is being asked.
 */
#include "plugins/PlugInQuarantine.h"

#include "platform/mfc/MessageBox.h"
#include "platform/win/Log.h"
#include "platform/win/NoDestructor.h"
#include "platform/win/Paths.h"
#include "platform/win/ShellPath.h"
#include "platform/win/TextConversion.h"
#include "plugins/PlugInManager.h"
#include "plugins/PlugInPrompts.h"
#include "shell/FallbackRegKey.h"
#include "shell/PathHelpers.h"

#include <array>

namespace {

constexpr const wchar_t* kQuarantineKey = L"Software\\Qor Systems\\PlugIns\\V2\\Quarantine";
constexpr const wchar_t* kListValue = L"quarantinedfiles";
constexpr const wchar_t* kUtf8ListValue = L"quarantinedfilesutf8";

bool IsPrime(std::uint64_t value) {
    if (value < 2)
        return false;
    // A composite number has a divisor no greater than its square root, so the search can stop
    // there: for 7, 2 leaves a remainder and 3 * 3 is already past 7, which makes it prime.
    for (std::uint64_t divisor = 2; divisor * divisor <= value; ++divisor)
        if (value % divisor == 0)
            return false;
    return true;
}

std::array<std::uint64_t, COpenImageMap::kBucketCountTotal> MakeBucketCounts() {
    std::array<std::uint64_t, COpenImageMap::kBucketCountTotal> counts{};
    counts[0] = 3;
    for (int i = 1; i < COpenImageMap::kBucketCountTotal; ++i) {
        // From 3 this gives 7, then 15, which is not prime and moves up to 17, then 35, which
        // moves up to 37.
        std::uint64_t next = counts[i - 1] * 2 + 1;
        while (!IsPrime(next))
            ++next;
        counts[i] = next;
    }
    return counts;
}

// Whether Windows-1252 holds the path without loss.
bool FitsAnsi(const std::wstring& path) {
    return Windows1252ToWide(WideToWindows1252(path)) == path;
}

bool HasFolder(const wchar_t* path) {
    return path != nullptr && FindLastPathSeparator(path) != std::wstring_view::npos;
}

} // namespace

// --- COpenImageMap ------------------------------------------------------------------------

const std::uint64_t* COpenImageMap::BucketCounts() {
    // Computed once, on the first call; the array then stays in place, so the returned pointer
    // remains valid.
    static const auto counts = MakeBucketCounts();
    return counts.data();
}

COpenImageMap::COpenImageMap() : m_buckets(BucketCounts()[kStartIndex]) {}

bool COpenImageMap::Insert(std::uint64_t key, std::wstring path) {
    if (Find(key) != nullptr)
        return false;
    // With 2729 buckets the limit is 2456.1, cut to 2456: the map grows when it already holds 2457
    // nodes and a further one arrives.
    if (m_size > static_cast<std::size_t>(0.9 * static_cast<double>(m_buckets.size())))
        Grow();
    auto node = std::make_unique<Node>(Node{key, std::move(path), nullptr});
    // The bucket is chosen after Grow, since the key's remainder changes with the bucket count.
    auto& head = m_buckets[BucketOf(key)];
    node->next = std::move(head);
    head = std::move(node);
    ++m_size;
    return true;
}

// The pointer leads into the node and holds until that node is removed or the map cleared. Grow
// relinks nodes without copying them, so it leaves such pointers valid.
const std::wstring* COpenImageMap::Find(std::uint64_t key) const {
    for (const Node* node = m_buckets[BucketOf(key)].get(); node != nullptr;
         node = node->next.get())
        if (node->key == key)
            return &node->path;
    return nullptr;
}

bool COpenImageMap::Remove(std::uint64_t key) {
    // The link is the pointer that owns the current node, either the bucket head or the previous
    // node's next, so the first node of a chain is unlinked in the same way as a later one.
    for (std::unique_ptr<Node>* link = &m_buckets[BucketOf(key)]; *link; link = &(*link)->next) {
        if ((*link)->key == key) {
            *link = std::move((*link)->next);
            --m_size;
            return true;
        }
    }
    return false;
}

void COpenImageMap::Clear() {
    for (auto& bucket : m_buckets) {
        // Unlinked one by one, so that a long chain does not recurse.
        while (bucket)
            bucket = std::move(bucket->next);
    }
    m_size = 0;
}

void COpenImageMap::Grow() {
    // At the last count the map keeps its buckets and inserts still succeed; the chains just get
    // longer.
    if (m_countIndex + 1 >= kBucketCountTotal)
        return;
    std::vector<std::unique_ptr<Node>> old = std::move(m_buckets);
    // The new vector must be in place before the nodes move, because BucketOf divides by its size.
    m_buckets = std::vector<std::unique_ptr<Node>>(BucketCounts()[++m_countIndex]);
    for (auto& bucket : old) {
        while (bucket) {
            std::unique_ptr<Node> node = std::move(bucket);
            bucket = std::move(node->next);
            auto& head = m_buckets[BucketOf(node->key)];
            node->next = std::move(head);
            head = std::move(node);
        }
    }
}

// --- CPlugInQuarantine --------------------------------------------------------------------

CPlugInQuarantine::CPlugInQuarantine() {
    InitializeCriticalSection(&m_lock);
    const CFallbackRegKey key(HKEY_CURRENT_USER, kQuarantineKey);
    m_enabled = static_cast<int>(key.GetDword(L"enable", 1));
    ReadLists();
}

CPlugInQuarantine::~CPlugInQuarantine() {
    Release();
    DeleteCriticalSection(&m_lock);
}

// Takes no lock itself: OfferQuarantine calls it with m_lock held, and the constructor before
// another thread can have the object.
void CPlugInQuarantine::ReadLists() {
    const CFallbackRegKey key(HKEY_CURRENT_USER, kQuarantineKey);
    std::vector<std::string> list;
    key.GetMultiString(kListValue, list);
    m_list.RemoveAll();
    for (const std::string& path : list)
        m_list.Add(DuplicateNarrowString(path.c_str()));
    m_utf8List.clear();
    key.GetMultiString(kUtf8ListValue, m_utf8List);
}

// The caller holds m_lock. Each entry is widened for the comparison, and another spelling of the
// same file, such as a relative path, does not match.
bool CPlugInQuarantine::IsListed(const std::wstring& path) const {
    for (int i = 0; i < m_list.GetCount(); ++i)
        if (Windows1252ToWide(m_list[i]) == path)
            return true;
    for (const std::string& entry : m_utf8List)
        if (Utf8ToWide(entry) == path)
            return true;
    return false;
}

bool CPlugInQuarantine::IsQuarantined(const ImageOpenParams* params) {
    CCriticalSectionLock lock(m_lock);
    if (!IsEnabled() || params == nullptr || !HasFolder(params->path))
        return false;
    return IsListed(params->path);
}

bool CPlugInQuarantine::OfferQuarantine(const wchar_t* path, bool silent) {
    if (!IsEnabled() || path == nullptr || *path == L'\0')
        return false;
    if (!silent) {
        // Asked on the main thread before the lock is taken: no other thread waits for it.
        const std::wstring text = L"The file " + std::wstring(PathFindFileNameW(path)) +
                                  L" is corrupt and causing plug-in errors. Should this file be "
                                  L"added to the quarantine?";
        int answer = IDNO;
        RunPlugInPrompt([&] {
            answer = MessageBox(nullptr, text.c_str(), L"Unrecoverable Plug-in Error",
                                MB_ICONERROR | MB_YESNO);
        });
        if (answer != IDYES)
            return false;
    }
    CCriticalSectionLock lock(m_lock);
    // The write below sends a whole list, so entries another process has added since the last read
    // are fetched first and not lost.
    ReadLists();
    const std::wstring wide(path);
    if (IsListed(wide))
        return true;
    CFallbackRegKey key(HKEY_CURRENT_USER, kQuarantineKey);
    LONG error = 0;
    // A path with an accented Latin letter such as é goes to the first value, one with Japanese
    // characters to the UTF-8 value. Just the value that changed is written.
    if (FitsAnsi(wide)) {
        m_list.Add(DuplicateNarrowString(WideToWindows1252(wide).c_str()));
        std::vector<std::string> list;
        for (int i = 0; i < m_list.GetCount(); ++i)
            list.emplace_back(m_list[i]);
        error = key.SetMultiString(kListValue, list);
    } else {
        m_utf8List.push_back(WideToUtf8(wide));
        error = key.SetMultiString(kUtf8ListValue, m_utf8List);
    }
    // The path is in the list in memory by now, so a failed write is logged and the answer stays
    // true.
    if (error != 0)
        LogError("plugins", "quarantine %s: registry error %ld", WideToUtf8(wide).c_str(),
                 static_cast<long>(error));
    return true;
}

bool CPlugInQuarantine::OfferQuarantineForHandle(std::uint64_t handle, bool silent) {
    std::wstring path;
    {
        CCriticalSectionLock lock(m_lock);
        if (!IsEnabled() || handle == 0 || m_openImages.Size() == 0)
            return false;
        const std::wstring* found = m_openImages.Find(handle);
        if (found == nullptr)
            return false;
        // Copied under the lock, because ForgetHandle on another thread could free the node. The
        // lock then ends before OfferQuarantine, which may wait for the user.
        path = *found;
    }
    return OfferQuarantine(path.c_str(), silent);
}

void CPlugInQuarantine::RegisterOpenHandle(std::uint64_t handle, const ImageOpenParams* params) {
    if (handle == 0 || params == nullptr || !HasFolder(params->path))
        return;
    CCriticalSectionLock lock(m_lock);
    // Insert refuses a key it already holds, so a handle registered twice without ForgetHandle in
    // between keeps its first path.
    if (!m_released)
        m_openImages.Insert(handle, params->path);
}

void CPlugInQuarantine::ForgetHandle(std::uint64_t handle) {
    CCriticalSectionLock lock(m_lock);
    if (m_openImages.Size() != 0)
        m_openImages.Remove(handle);
}

void CPlugInQuarantine::Release() {
    CCriticalSectionLock lock(m_lock);
    if (m_released)
        return;
    // From here on RegisterOpenHandle adds nothing, so a late open cannot refill the map; the path
    // lists go on working.
    m_released = true;
    m_openImages.Clear();
}

std::size_t CPlugInQuarantine::OpenImageCount() {
    CCriticalSectionLock lock(m_lock);
    return m_openImages.Size();
}

CPlugInQuarantine& GetPlugInQuarantine() {
    static NoDestructor<CPlugInQuarantine> quarantine;
    return quarantine.get();
}
