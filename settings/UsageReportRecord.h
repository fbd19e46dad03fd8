// The record handed to the usage-report library at launch: 56 bytes, zero-filled, little-endian,
// exactly as the library reads it. Plain C layout: the library meets the program only through it.
#pragma once

#include <cstddef>
#include <cstdint>

struct UsageReportRecord {
    std::int32_t kind;          // always kUsageReportKind
    std::int32_t reserved;      // zero
    const char16_t* productKey; // zero-terminated UTF-16
    const char* productName;    // zero-terminated Windows-1252
    const char* productVersion; // zero-terminated Windows-1252
    const void* unused[3];      // null
};
static_assert(sizeof(UsageReportRecord) == 56);
static_assert(offsetof(UsageReportRecord, productKey) == 8);
static_assert(offsetof(UsageReportRecord, productName) == 16);
static_assert(offsetof(UsageReportRecord, productVersion) == 24);
static_assert(offsetof(UsageReportRecord, unused) == 32);

inline constexpr std::int32_t kUsageReportKind = 1;

// The exports' signature; their result is not used.
using UsageReportEntry = int (*)(const UsageReportRecord* record);
