/*
 * Checks the lens-name tables as data: how many distinct ids each one holds, whether its rows are
 * sorted and its names printable, and which names stand at chosen ids. The helper templates need
 * only rows with LensId and Name, so the five tables share them. One id may stand on several rows,
 * and the order of those rows is tested too. An edit that changes a pinned count, end row or group
 * size needs the matching expectation changed with it.
 */
#include "develop/LensNameTables.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>

namespace {

// The set drops repeated ids, so several names under one id count once, and a further name for an
// existing id leaves the result unchanged.
template <class Table>
std::size_t DistinctIds(const Table& t) {
    std::set<std::uint64_t> ids;
    for (const auto& row : t)
        ids.insert(row.LensId);
    return ids.size();
}

// Equal neighbours pass, because is_sorted fails only where a later id is smaller; rows that share
// an id may stand side by side.
template <class Table>
bool Ascending(const Table& t) {
    return std::is_sorted(t.begin(), t.end(),
                          [](const auto& a, const auto& b) { return a.LensId < b.LensId; });
}

// Scans the whole table and keeps its order, so index 0 is the first row stored for the id. An
// absent id gives an empty vector.
template <class Table>
std::vector<std::wstring> Group(const Table& t, std::uint64_t id) {
    std::vector<std::wstring> names;
    for (const auto& row : t)
        if (row.LensId == id)
            names.push_back(row.Name);
    return names;
}

// An empty name fails, as does a character outside 0x20 to 0x7E. A space counts as plain, so a
// name that ends in one passes.
template <class Table>
bool PlainAscii(const Table& t) {
    return std::all_of(t.begin(), t.end(), [](const auto& row) {
        return !row.Name.empty() && std::all_of(row.Name.begin(), row.Name.end(),
                                                [](wchar_t c) { return c >= 0x20 && c < 0x7F; });
    });
}

} // namespace

TEST(LensNameTables, CountsDistinctIdsOrderAndText) {
    EXPECT_EQ(DistinctIds(CanonLensNames), 201u);
    EXPECT_EQ(DistinctIds(NikonLensNames), 508u);
    EXPECT_EQ(DistinctIds(PentaxLensNames), 239u);
    EXPECT_EQ(DistinctIds(SamsungLensNames), 18u);
    EXPECT_EQ(DistinctIds(SonyMinoltaLensNames), 229u);
    EXPECT_TRUE(Ascending(CanonLensNames));
    EXPECT_TRUE(Ascending(NikonLensNames));
    EXPECT_TRUE(Ascending(PentaxLensNames));
    EXPECT_TRUE(Ascending(SamsungLensNames));
    EXPECT_TRUE(Ascending(SonyMinoltaLensNames));
    EXPECT_TRUE(PlainAscii(CanonLensNames));
    EXPECT_TRUE(PlainAscii(NikonLensNames));
    EXPECT_TRUE(PlainAscii(PentaxLensNames));
    EXPECT_TRUE(PlainAscii(SamsungLensNames));
    EXPECT_TRUE(PlainAscii(SonyMinoltaLensNames));
}

TEST(LensNameTables, TheCanonRows) {
    EXPECT_EQ(CanonLensNames.front().LensId, 1);
    EXPECT_EQ(CanonLensNames.front().Name, L"Canon EF 50mm f/1.8");
    EXPECT_EQ(CanonLensNames.back().LensId, 65535);
    EXPECT_EQ(CanonLensNames.back().Name, L"n/a");
    EXPECT_EQ(Group(CanonLensNames, 65535).size(), 1u);
    // The ids ascend and 65535 has a single row, so this row holds the highest id below 65535.
    const auto& beforeLast = CanonLensNames[CanonLensNames.size() - 2];
    EXPECT_EQ(beforeLast.LensId, 36912);
    EXPECT_EQ(beforeLast.Name, L"Canon EF-S 18-135mm f/3.5-5.6 IS USM");
    EXPECT_EQ(Group(CanonLensNames, 4),
              (std::vector<std::wstring>{L"Canon EF 35-105mm f/3.5-4.5",
                                         L"Sigma UC Zoom 35-135mm f/4-5.6"}));
    const auto six = Group(CanonLensNames, 6);
    ASSERT_EQ(six.size(), 5u);
    EXPECT_EQ(six[0], L"Canon EF 28-70mm f/3.5-4.5");
    const auto g137 = Group(CanonLensNames, 137), g33 = Group(CanonLensNames, 33);
    ASSERT_EQ(g137.size(), 17u);
    EXPECT_EQ(g137[0], L"Canon EF 85mm f/1.2L");
    // Starts at 1 because the first name has neither prefix. rfind with position 0 can match only
    // at the start, which makes it a prefix test.
    for (std::size_t i = 1; i < g137.size(); ++i)
        EXPECT_TRUE(g137[i].rfind(L"Sigma", 0) == 0 || g137[i].rfind(L"Tamron", 0) == 0) << i;
    ASSERT_EQ(g33.size(), 15u);
    EXPECT_EQ(g33[0], L"Voigtlander");
    // Shows that 137 has the largest group, with no other id reaching its 17 names.
    for (const auto& row : CanonLensNames)
        if (row.LensId != 137) {
            EXPECT_LT(Group(CanonLensNames, row.LensId).size(), 17u) << row.LensId;
        }
}

TEST(LensNameTables, TheNikonRows) {
    EXPECT_EQ(NikonLensNames.front().LensId, 0x0000000000000001u);
    EXPECT_EQ(NikonLensNames.front().Name, L"Manual Lens No CPU");
    // The top bit of this id is set, so it sorts last only when ids are compared as unsigned
    // 64-bit values.
    EXPECT_EQ(NikonLensNames.back().LensId, 0xFF402D802C404B06u);
    EXPECT_EQ(NikonLensNames.back().Name, L"Sigma 18 - 200mm F3.5 - 6.3 DC ");
    EXPECT_EQ(Group(NikonLensNames, 0xE112), std::vector<std::wstring>{L"TC - 17E II"});
    EXPECT_EQ(Group(NikonLensNames, 0x00361C2D343C0006u),
              std::vector<std::wstring>{
                  L"Tamron SP AF 11 - 18mm f / 4.5 - 5.6 Di II LD Aspherical(IF) (A13)"});
    EXPECT_EQ(Group(NikonLensNames, 0x32546A6A24243502u),
              (std::vector<std::wstring>{L"AF Micro - Nikkor 105mm f / 2.8D",
                                         L"Sigma Macro 105mm F2.8 EX DG"}));
    // Counts rows, not distinct ids, whose value fits in the low 16 bits. The ids 1 and 0xE112
    // checked above are two of them; 0x00361C2D343C0006 is not, since its higher bits remain after
    // the shift.
    int zeroFront = 0;
    for (const auto& row : NikonLensNames) {
        zeroFront += (row.LensId >> 16) == 0;
        EXPECT_LE(Group(NikonLensNames, row.LensId).size(), 2u);
    }
    EXPECT_EQ(zeroFront, 4);
}

TEST(LensNameTables, ThePentaxSamsungAndSonyRows) {
    EXPECT_EQ(PentaxLensNames.front().LensId, 0);
    EXPECT_EQ(PentaxLensNames.front().Name, L"M-42 or No Lens");
    EXPECT_EQ(Group(PentaxLensNames, 0x0100), std::vector<std::wstring>{L"K-M Lens"});
    EXPECT_EQ(Group(PentaxLensNames, 0x0300).front(), L"SIGMA");
    EXPECT_EQ(Group(PentaxLensNames, 0x0311),
              std::vector<std::wstring>{L"smc PENTAX-FA SOFT 85mm F2.8"});
    EXPECT_EQ(Group(PentaxLensNames, 0x0900).front(), L"645 Manual Lens");
    EXPECT_EQ(Group(PentaxLensNames, 0x1500).front(), L"Pentax Q manual lens");
    const std::size_t n = PentaxLensNames.size();
    // Counted from the end, so rows added earlier in the table do not disturb these checks.
    EXPECT_EQ(PentaxLensNames[n - 3].LensId, 0x1603);
    EXPECT_EQ(PentaxLensNames[n - 2].LensId, 0x1604);
    EXPECT_EQ(PentaxLensNames[n - 1].LensId, 0x1605);
    EXPECT_EQ(PentaxLensNames[n - 1].Name, L"05 Toy Lens Telephoto 18mm F8");

    EXPECT_EQ(SamsungLensNames.front().Name, L"Built - in or Manual Lens");
    // Row index and id agree up to 15, then row 16 jumps to id 20. An id must be searched for, not
    // used as an index.
    EXPECT_EQ(SamsungLensNames[15].LensId, 15);
    EXPECT_EQ(SamsungLensNames[15].Name, L"Samsung NX 16 - 50mm F3.5 - 5.6 Power Zoom ED OIS");
    EXPECT_EQ(SamsungLensNames[16].LensId, 20);
    EXPECT_EQ(SamsungLensNames[16].Name, L"Samsung NX 50 - 150mm F2.8 S ED OIS");
    EXPECT_EQ(SamsungLensNames.back().LensId, 21);
    EXPECT_EQ(SamsungLensNames.back().Name, L"Samsung NX 300mm F2.8 ED OIS");

    EXPECT_EQ(SonyMinoltaLensNames.front().LensId, 0);
    EXPECT_EQ(SonyMinoltaLensNames.front().Name, L"Minolta AF 28 - 85mm F3.5 - 4.5 New");
    // Both ids carry a group of 56 names that opens with the same name.
    for (const std::uint16_t id : {6553, 65535}) {
        const auto g = Group(SonyMinoltaLensNames, id);
        ASSERT_EQ(g.size(), 56u) << id;
        EXPECT_EQ(g.front(), L"E - Mount, T - Mount, no lens");
    }
    const auto g128 = Group(SonyMinoltaLensNames, 128);
    ASSERT_EQ(g128.size(), 22u);
    EXPECT_EQ(g128.front(), L"Tamron or Sigma Lens(128)");
    // The last row belongs to the 65535 group whose first name was checked above, so both ends of
    // that group are pinned.
    EXPECT_EQ(SonyMinoltaLensNames.back().LensId, 65535);
    EXPECT_EQ(SonyMinoltaLensNames.back().Name, L"Helios 44 - 2 58mm F2.0");
}
