#include "imaging/FilterKindTable.h"

#include "imaging/AddNoise.h"
#include "imaging/FreeAngleRotate.h"
#include "imaging/GaussianBlur.h"
#include "imaging/ImageFilter.h"
#include "imaging/PerspectiveCorrection.h"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>

namespace {

template <class Filter>
std::unique_ptr<CImageFilter> Make() {
    return std::make_unique<Filter>();
}

struct KindRow {
    int kind;
    std::unique_ptr<CImageFilter> (*make)();
};

// Ascending by kind. Each filter class adds its row here when it lands.
constexpr std::array kRows{
    KindRow{CGaussianBlur::kKind, &Make<CGaussianBlur>},
    KindRow{CFreeAngleRotate::kKind, &Make<CFreeAngleRotate>},
    KindRow{CAddNoise::kKind, &Make<CAddNoise>},
    KindRow{CPerspectiveCorrection::kKind, &Make<CPerspectiveCorrection>},
};

constexpr std::array kKinds = [] {
    std::array<int, kRows.size()> kinds{};
    for (std::size_t i = 0; i < kRows.size(); ++i)
        kinds[i] = kRows[i].kind;
    return kinds;
}();

std::mutex g_testLock;
std::map<int, CFilterKindTestRow::Maker>& TestRows() {
    static std::map<int, CFilterKindTestRow::Maker> rows;
    return rows;
}

} // namespace

std::unique_ptr<CImageFilter> CreateFilterOfKind(int kind) {
    const auto row = std::lower_bound(kRows.begin(), kRows.end(), kind,
                                      [](const KindRow& r, int k) { return r.kind < k; });
    if (row != kRows.end() && row->kind == kind)
        return row->make();
    std::lock_guard<std::mutex> guard(g_testLock);
    const auto test = TestRows().find(kind);
    return test != TestRows().end() ? test->second() : nullptr;
}

const int* FilterKindsWithRows(int& count) {
    count = int(kKinds.size());
    return kKinds.data();
}

CFilterKindTestRow::CFilterKindTestRow(int kind, Maker maker) : m_kind(kind) {
    std::lock_guard<std::mutex> guard(g_testLock);
    TestRows()[kind] = maker;
}

CFilterKindTestRow::~CFilterKindTestRow() {
    std::lock_guard<std::mutex> guard(g_testLock);
    TestRows().erase(m_kind);
}
