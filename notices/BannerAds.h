// The banner list of one product: the banners Herald publishes as the XML text of the value
// "BannerManifest2" in the product's Herald key. The programs create the list empty and never
// load or show it. Not thread-safe.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace QorID {

// Each getter returns the text's length in characters and copies the text with its terminator
// only when `buffer` is given and `size` is at least the length plus one.
class IQorIDBannerAd {
public:
    virtual ~IQorIDBannerAd() = default;
    virtual unsigned GetPid(wchar_t* buffer, unsigned size) const = 0;
    virtual unsigned GetText(wchar_t* buffer, unsigned size) const = 0;
    virtual unsigned GetContentUrl(wchar_t* buffer, unsigned size) const = 0;
    virtual unsigned GetLinkUrl(wchar_t* buffer, unsigned size) const = 0;
    virtual unsigned GetDate(wchar_t* buffer, unsigned size) const = 0;
    virtual unsigned GetType(wchar_t* buffer, unsigned size) const = 0;
};

class IQorIDBannerAds {
public:
    virtual ~IQorIDBannerAds() = default;
    // Replaces the list by the manifest's banners; false (the list unchanged) when the value is
    // missing or empty or no banner is complete.
    virtual bool Load() = 0;
    virtual unsigned GetCount() const = 0;
    // Null when index >= GetCount().
    virtual std::shared_ptr<IQorIDBannerAd> GetAt(unsigned index) const = 0;
};

} // namespace QorID

struct BannerAdRecord {
    std::wstring pid;
    std::wstring text;
    std::wstring contentUrl;
    std::wstring linkUrl;
    std::wstring date;
    std::wstring type;
};

// The complete banners of a manifest in document order: the children "banner-ad" of its root,
// each with "pid", "content-url", "link-url", "text", "date" and "type" in that order ("text"
// and "type" may be missing). A banner missing a required text is skipped.
std::vector<BannerAdRecord> ParseBannerManifest(const std::wstring& text);

namespace QorID {

class BannerAd : public IQorIDBannerAd {
public:
    explicit BannerAd(const BannerAdRecord& record);
    unsigned GetPid(wchar_t* buffer, unsigned size) const override;
    unsigned GetText(wchar_t* buffer, unsigned size) const override;
    unsigned GetContentUrl(wchar_t* buffer, unsigned size) const override;
    unsigned GetLinkUrl(wchar_t* buffer, unsigned size) const override;
    unsigned GetDate(wchar_t* buffer, unsigned size) const override;
    unsigned GetType(wchar_t* buffer, unsigned size) const override;

private:
    std::wstring m_pid;
    std::wstring m_text;
    std::wstring m_contentUrl;
    std::wstring m_linkUrl;
    std::wstring m_date;
    std::wstring m_type;
};

class BannerAds : public IQorIDBannerAds {
public:
    explicit BannerAds(std::wstring productKey) : m_productKey(std::move(productKey)) {}
    bool Load() override;
    unsigned GetCount() const override;
    std::shared_ptr<IQorIDBannerAd> GetAt(unsigned index) const override;

private:
    std::wstring m_productKey;
    std::vector<std::shared_ptr<BannerAd>> m_banners;
};

} // namespace QorID
