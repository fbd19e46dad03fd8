#include "develop/LensNameTables.h"

#include <cstddef>
#include <utility>

namespace {

struct LensNameRow {
    std::uint16_t id;
    const wchar_t* name;
};

struct NikonLensNameRow {
    std::uint64_t id;
    const wchar_t* name;
};

#include "develop/LensNameTableRows.inc"

// The rows built first to last, each copying its name; a row that cannot be built destroys the
// ones before it, last first, and start-up fails.
template <class Entry, class Row, std::size_t N, std::size_t... I>
std::array<Entry, N> Build(const Row (&rows)[N], std::index_sequence<I...>) {
    return {{Entry{rows[I].id, rows[I].name}...}};
}

template <class Entry, class Row, std::size_t N>
std::array<Entry, N> Build(const Row (&rows)[N]) {
    return Build<Entry>(rows, std::make_index_sequence<N>());
}

} // namespace

// In this order, as one translation unit defines them.
const std::array<LensNameEntry, 281> PentaxLensNames = Build<LensNameEntry>(kPentaxRows);
const std::array<LensNameEntry, 502> SonyMinoltaLensNames = Build<LensNameEntry>(kSonyMinoltaRows);
const std::array<LensNameEntry, 18> SamsungLensNames = Build<LensNameEntry>(kSamsungRows);
const std::array<NikonLensNameEntry, 513> NikonLensNames = Build<NikonLensNameEntry>(kNikonRows);
const std::array<LensNameEntry, 334> CanonLensNames = Build<LensNameEntry>(kCanonRows);
