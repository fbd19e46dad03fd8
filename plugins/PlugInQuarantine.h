// CPlugInQuarantine: the files that crashed an image decoder, refused from then on by every
// decoder, kept in the registry for good; and the path behind each open image handle, so that a
// crash during decoding can name its file.
#pragma once

#include "platform/win/CriticalSection.h"
#include "plugins/PlugInRecords.h"
#include "shell/Table.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A hash map from the whole 64-bit image handle to its path, with prime bucket counts: 3, then
// each next the smallest prime not below twice the previous plus one; it starts at 2729 and
// moves to the next count before an insert when the nodes outnumber 0.9 x the buckets.
class COpenImageMap {
public:
    static constexpr int kBucketCountTotal = 23;
    static constexpr int kStartIndex = 9; // 2729
    static const std::uint64_t* BucketCounts();

    COpenImageMap();
    // False, leaving the map as it is, when the key is present.
    bool Insert(std::uint64_t key, std::wstring path);
    // The path, or null.
    const std::wstring* Find(std::uint64_t key) const;
    bool Remove(std::uint64_t key);
    void Clear();
    std::size_t Size() const { return m_size; }
    std::size_t BucketCount() const { return m_buckets.size(); }

private:
    struct Node {
        std::uint64_t key;
        std::wstring path;
        std::unique_ptr<Node> next;
    };
    std::size_t BucketOf(std::uint64_t key) const { return key % m_buckets.size(); }
    void Grow();

    std::vector<std::unique_ptr<Node>> m_buckets;
    std::size_t m_size = 0;
    int m_countIndex = kStartIndex;
};

class CPlugInQuarantine {
public:
    // Reads "enable" and the lists from the Quarantine key.
    CPlugInQuarantine();
    ~CPlugInQuarantine();
    CPlugInQuarantine(const CPlugInQuarantine&) = delete;
    CPlugInQuarantine& operator=(const CPlugInQuarantine&) = delete;

    bool IsEnabled() const { return m_enabled != 0; }
    // Enabled, the path has a folder, and it is listed (compared exactly).
    bool IsQuarantined(const ImageOpenParams* params);
    // Adds the path (asking first unless silent); true when it is in the quarantine then.
    bool OfferQuarantine(const wchar_t* path, bool silent);
    bool OfferQuarantineForHandle(std::uint64_t handle, bool silent);
    void RegisterOpenHandle(std::uint64_t handle, const ImageOpenParams* params);
    void ForgetHandle(std::uint64_t handle);
    // Once: frees the open-image map (the manager's shutdown).
    void Release();

    std::size_t OpenImageCount();

private:
    void ReadLists();
    bool IsListed(const std::wstring& path) const;

    int m_enabled = 1;
    CRITICAL_SECTION m_lock;
    // Paths Windows-1252 can hold, as the registry value stores them.
    CNarrowStringTable m_list;
    // The others, kept losslessly as UTF-8 in a second value.
    std::vector<std::string> m_utf8List;
    COpenImageMap m_openImages;
    bool m_released = false;
};

// The process's quarantine.
CPlugInQuarantine& GetPlugInQuarantine();
