/*
 * Lists the products registered for the whole machine and decides whether an offered build is
 * newer than the installed one. EnumProductKeys supplies the sub-key names and
 * LoadInstalledProducts reads each product's values. ProductSummaryList::Refresh reduces these to
 * id and build, and FindProduct refreshes before it searches. CheckAppVersion compares the build
 * found there with the offered one. The summaries are the only state kept, guarded by the list's
 * lock.
 */
#include "notices/InstalledProducts.h"

#include "notices/HeraldLog.h"
#include "notices/RegKey.h"
#include "notices/Storage.h"
#include "notices/UpdateText.h"
#include "platform/win/CheckedNumber.h"

#include <cstdint>
#include <optional>

namespace {

// Names the 32-bit registry view explicitly, so 32-bit and 64-bit processes see the same product
// list.
constexpr REGSAM kReadAccess = KEY_READ | KEY_WOW64_32KEY;
constexpr DWORD kNameBufferChars = 32;

std::wstring ProductKeyOf(const std::wstring& productId) {
    return std::wstring(kProductsKey) + L"\\" + productId;
}

// A value of exactly 4 bytes; 0 when it cannot be read.
bool ReadFlag(QorID::Storage& storage, const std::wstring& key, const wchar_t* name) {
    std::uint32_t value = 0;
    // Only 1 counts as set; a stored 2 reads as false, just like a missing value.
    return storage.GetDword(HKEY_LOCAL_MACHINE, key, name, value, kReadAccess) && value == 1;
}

} // namespace

bool EnumProductKeys(std::vector<std::wstring>& names) {
    QorID::CRegKeyHolder key;
    if (key.Create(HKEY_LOCAL_MACHINE, kProductsKey, kReadAccess) != ERROR_SUCCESS)
        return false;
    for (DWORD index = 0;; ++index) {
        wchar_t name[kNameBufferChars];
        // Set again in each round, because RegEnumKeyExW replaces the capacity with the length of
        // the name it returned.
        DWORD chars = kNameBufferChars;
        const LSTATUS result =
            RegEnumKeyExW(key.Get(), index, name, &chars, nullptr, nullptr, nullptr, nullptr);
        // Running out of items is the normal end. Another error, such as a name too long for the
        // buffer, makes the list incomplete and the answer false.
        if (result != ERROR_SUCCESS)
            return result == ERROR_NO_MORE_ITEMS;
        names.emplace_back(name, chars);
    }
}

bool LoadInstalledProducts(std::vector<InstalledProduct>& products) {
    std::vector<std::wstring> names;
    if (!EnumProductKeys(names))
        return false;
    QorID::RegStorage storage;
    for (const std::wstring& name : names) {
        const std::wstring key = ProductKeyOf(name);
        InstalledProduct product;
        product.productId = name;
        std::uint32_t conly = 0;
        // A product that lacks one of these three is left out without ending the list. The two
        // flags read below are optional and fall back to false.
        if (!storage.GetWideText(HKEY_LOCAL_MACHINE, key, L"name", product.name, kReadAccess) ||
            !storage.GetWideText(HKEY_LOCAL_MACHINE, key, L"reg_path", product.regPath,
                                 kReadAccess) ||
            !storage.GetDword(HKEY_LOCAL_MACHINE, key, L"conly", conly, kReadAccess))
            continue;
        product.conly = conly == 1;
        product.controlsNotifications = ReadFlag(storage, key, L"controlsNotifications");
        product.controlsUpdates = ReadFlag(storage, key, L"controlsUpdates");
        products.push_back(std::move(product));
    }
    return true;
}

void ProductSummaryList::Refresh() {
    std::vector<InstalledProduct> products;
    if (!LoadInstalledProducts(products))
        return;
    QorID::RegStorage storage;
    std::vector<ProductSummary> summaries;
    for (const InstalledProduct& product : products) {
        std::uint32_t build = 0;
        if (storage.GetDword(HKEY_LOCAL_MACHINE, ProductKeyOf(product.productId),
                             kInstalledBuildValue, build, kReadAccess))
            summaries.push_back(
                {product.productId, std::to_wstring(static_cast<std::int32_t>(build))});
    }
    // The new list is complete before the lock is taken, and the early return above leaves the old
    // one in place.
    std::lock_guard lock(m_lock);
    m_summaries = std::move(summaries);
}

bool ProductSummaryList::FindProduct(const std::wstring& productId, ProductSummary& summary) {
    std::lock_guard lock(m_lock);
    // Refresh locks m_lock again on this thread, which is why the mutex is recursive. Holding it
    // across both steps keeps another thread from replacing the list before the search.
    Refresh();
    for (const ProductSummary& candidate : m_summaries) {
        if (EqualsNoCase(candidate.productId, productId)) {
            summary = candidate;
            return true;
        }
    }
    return false;
}

bool CheckAppVersion(ProductSummaryList& list, const std::wstring& productId,
                     const std::wstring& offeredVersion) {
    if (offeredVersion.empty())
        return false;
    ProductSummary summary;
    if (!list.FindProduct(productId, summary))
        return false;
    // Builds that do not fit are refused: such an update never applies.
    const std::optional<std::int64_t> offeredBuild =
        ReadLeadingDecimal(offeredVersion, INT32_MIN, INT32_MAX);
    const std::optional<std::int64_t> installedBuild =
        ReadLeadingDecimal(summary.installedBuild, INT32_MIN, INT32_MAX);
    if (!offeredBuild || !installedBuild)
        return false;
    const int offered = static_cast<int>(*offeredBuild);
    const int installed = static_cast<int>(*installedBuild);
    // Asked first so that the line is not put together for nothing while the log is off.
    if (IsLogEnabled())
        HeraldLog(L"App version check [" + productId + L"] found = " + std::to_wstring(installed) +
                  L" update = " + std::to_wstring(offered));
    // Equal builds do not apply: 1200 over 1200 is false, 1201 over 1200 true. The test against 0
    // matters when the installed build is negative, where an offered 0 would otherwise win.
    return offered > 0 && offered > installed;
}
