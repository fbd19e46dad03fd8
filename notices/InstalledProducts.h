// The machine-wide list of the maker's products that use the message centre (HKEY_LOCAL_MACHINE
// "Software\Qor Systems\QorIDHerald2\20\Products", one sub-key per product, written by package
// setup) and the one question the update repository asks of it: does an offered build apply
// here? Nothing is cached: every question reads the registry again.
#pragma once

#include <mutex>
#include <string>
#include <vector>

inline constexpr const wchar_t* kProductsKey = L"Software\\Qor Systems\\QorIDHerald2\\20\\Products";
// The installed build, a 4-byte value in the product's sub-key; a product without one has no
// summary, so no update applies to it.
inline constexpr const wchar_t* kInstalledBuildValue = L"build";

struct InstalledProduct {
    std::wstring productId; // the sub-key's name
    std::wstring name;
    std::wstring regPath; // the product's own key under HKEY_CURRENT_USER
    bool conly = false;
    bool controlsNotifications = false;
    bool controlsUpdates = false;
};

// Appends the sub-key names in the registry's order; true only when the list was read to its
// end (a name of 32 characters or more ends it with false, keeping the names before it).
bool EnumProductKeys(std::vector<std::wstring>& names);
// Appends every product whose "name", "reg_path" and 4-byte "conly" can be read; false, with
// nothing appended, when the product key cannot be listed.
bool LoadInstalledProducts(std::vector<InstalledProduct>& products);

struct ProductSummary {
    std::wstring productId;
    std::wstring installedBuild; // decimal
};

// The summaries of one update check.
class ProductSummaryList {
public:
    // Rebuilds the summaries; a list that cannot be read keeps the current ones.
    void Refresh();
    // Refreshes, then the first summary whose id equals `productId` ignoring case.
    bool FindProduct(const std::wstring& productId, ProductSummary& summary);

private:
    std::recursive_mutex m_lock; // guards m_summaries
    std::vector<ProductSummary> m_summaries;
};

// Whether the offered build is above 0 and above the installed build of that product.
bool CheckAppVersion(ProductSummaryList& list, const std::wstring& productId,
                     const std::wstring& offeredVersion);
