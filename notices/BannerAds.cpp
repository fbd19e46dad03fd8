/*
 * Turns the manifest text stored under a product's Herald key into a list of banner objects. Load
 * fetches the text, ParseBannerManifest walks its elements into plain records, and each accepted
 * record becomes a shared BannerAd whose strings stay fixed after construction. Callers then reach
 * the banners by index and copy their texts out through one common helper.
 */
#include "notices/BannerAds.h"

#include "notices/HeraldValues.h"
#include "notices/Markup.h"

#include <algorithm>

namespace {

// The length comes back even when nothing is copied, so a caller can ask with a null buffer,
// allocate and call again. For "abc" a size of 4 copies the text and its terminator; a size of 3
// writes nothing and still returns 3.
unsigned CopyText(const std::wstring& text, wchar_t* buffer, unsigned size) {
    const auto length = static_cast<unsigned>(text.size());
    if (buffer && size >= length + 1)
        std::copy(text.c_str(), text.c_str() + length + 1, buffer);
    return length;
}

struct ManifestField {
    const wchar_t* element;
    bool required;
    std::wstring BannerAdRecord::*field;
};
// The order of the rows is the order of the search, which only moves forward. If "content-url"
// stands before "pid", it is already passed when its turn comes, and the banner is refused.
constexpr ManifestField kManifestFields[] = {
    {L"pid", true, &BannerAdRecord::pid},
    {L"content-url", true, &BannerAdRecord::contentUrl},
    {L"link-url", true, &BannerAdRecord::linkUrl},
    {L"text", false, &BannerAdRecord::text},
    {L"date", true, &BannerAdRecord::date},
    {L"type", false, &BannerAdRecord::type},
};

// The banner's fields, each searched after the previous find; false at the first required
// field that is missing or empty.
bool ReadBanner(QorID::CMarkup& markup, BannerAdRecord& record) {
    for (const ManifestField& field : kManifestFields) {
        std::wstring& value = record.*field.field;
        value.clear();
        if (markup.FindNextChild(field.element))
            value = QorID::UnescapeNumericRefs(markup.GetChildText());
        // An empty required element counts as a missing one.
        if (field.required && value.empty())
            return false;
    }
    return true;
}

} // namespace

std::vector<BannerAdRecord> ParseBannerManifest(const std::wstring& text) {
    std::vector<BannerAdRecord> records;
    QorID::CMarkup markup;
    if (!markup.LoadDocument(text.c_str()))
        return records;
    while (markup.FindNextChild(L"banner-ad")) {
        markup.EnterElement();
        BannerAdRecord record;
        if (ReadBanner(markup, record))
            records.push_back(std::move(record));
        // Runs for a refused banner too, so that the next search continues among the root's
        // children.
        markup.LeaveElement();
    }
    return records;
}

namespace QorID {

BannerAd::BannerAd(const BannerAdRecord& record)
    : m_pid(record.pid), m_text(record.text), m_contentUrl(record.contentUrl),
      m_linkUrl(record.linkUrl), m_date(record.date), m_type(record.type) {}

unsigned BannerAd::GetPid(wchar_t* buffer, unsigned size) const {
    return CopyText(m_pid, buffer, size);
}
unsigned BannerAd::GetText(wchar_t* buffer, unsigned size) const {
    return CopyText(m_text, buffer, size);
}
unsigned BannerAd::GetContentUrl(wchar_t* buffer, unsigned size) const {
    return CopyText(m_contentUrl, buffer, size);
}
unsigned BannerAd::GetLinkUrl(wchar_t* buffer, unsigned size) const {
    return CopyText(m_linkUrl, buffer, size);
}
unsigned BannerAd::GetDate(wchar_t* buffer, unsigned size) const {
    return CopyText(m_date, buffer, size);
}
unsigned BannerAd::GetType(wchar_t* buffer, unsigned size) const {
    return CopyText(m_type, buffer, size);
}

bool BannerAds::Load() {
    std::wstring manifest;
    if (!ReadBannerManifest(m_productKey, manifest) || manifest.empty())
        return false;
    const std::vector<BannerAdRecord> records = ParseBannerManifest(manifest);
    if (records.empty())
        return false;
    // Cleared only once the new records are known to be usable. Banners that GetAt handed out
    // earlier live on with their holders.
    m_banners.clear();
    for (const BannerAdRecord& record : records)
        m_banners.push_back(std::make_shared<BannerAd>(record));
    return true;
}

unsigned BannerAds::GetCount() const {
    return static_cast<unsigned>(m_banners.size());
}

std::shared_ptr<IQorIDBannerAd> BannerAds::GetAt(unsigned index) const {
    return index < m_banners.size() ? m_banners[index] : nullptr;
}

} // namespace QorID
