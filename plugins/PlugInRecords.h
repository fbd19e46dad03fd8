// The records exchanged between the image plug-in host and the ".apl" modules, byte for byte:
// the host-information block every module's Init receives, the information record a module
// describes itself with, the decoder's format entries and the open parameters. Modules include
// this header; it holds no host code.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
// Handed by address to every module's Init entry.
struct PlugInHostInfo {
    std::int32_t hostFlag;
    char companyName[40]; // Windows-1252, with its zero byte
    char productName[16]; // Windows-1252; a longer name runs on, but never over the marker
    std::uint64_t marker; // kHostValueMarker when hostValue is given
    std::uint64_t hostValue;
    std::uint64_t answerRoutine; // address of a PlugInHostAnswer
    std::uint8_t handleExceptions;
    std::uint8_t ignoreFileExtension;
    std::uint8_t quiet; // while set, the host shows no loading window and no crash dialog
};
#pragma pack(pop)
static_assert(offsetof(PlugInHostInfo, companyName) == 4);
static_assert(offsetof(PlugInHostInfo, productName) == 44);
static_assert(offsetof(PlugInHostInfo, marker) == 60);
static_assert(offsetof(PlugInHostInfo, hostValue) == 68);
static_assert(offsetof(PlugInHostInfo, answerRoutine) == 76);
static_assert(offsetof(PlugInHostInfo, handleExceptions) == 84);
static_assert(offsetof(PlugInHostInfo, ignoreFileExtension) == 85);
static_assert(offsetof(PlugInHostInfo, quiet) == 86);

// Tells a module that PlugInHostInfo::hostValue holds a value.
constexpr std::uint64_t kHostValueMarker = 0x4555'4C41'5654'534Full;

// The host answer routine: a number from the text and the host's company name.
using PlugInHostAnswer = std::int32_t (*)(const char* text);

// The information record of every kind but the pane kind.
struct PlugInInfo {
    std::uint32_t value0; // kept, not read by the host
    std::uint32_t value1; // kept, not read by the host
    char name[40];        // Windows-1252
    std::int32_t iconIndex;
    std::int32_t entryCount;
    const void* entries; // the format entries, laid out by kind
};
static_assert(offsetof(PlugInInfo, name) == 8);
static_assert(offsetof(PlugInInfo, iconIndex) == 48);
static_assert(offsetof(PlugInInfo, entryCount) == 52);
static_assert(offsetof(PlugInInfo, entries) == 56);
constexpr std::size_t kPlugInInfoCachedBytes = 56;

// The pane kind's information record; each item begins with its own 16-bit length in bytes.
struct PanePlugInInfo {
    std::uint32_t values[3];
    char name[40];
    std::int32_t iconIndex;
    std::int32_t itemCount;
    std::uint32_t reserved;
    const std::uint8_t* const* items;
};
static_assert(offsetof(PanePlugInInfo, name) == 12);
static_assert(offsetof(PanePlugInInfo, iconIndex) == 52);
static_assert(offsetof(PanePlugInInfo, itemCount) == 56);
static_assert(offsetof(PanePlugInInfo, items) == 64);
constexpr std::size_t kPanePlugInInfoCachedBytes = 64;

// A format entry of the decoder and archive kinds as a module hands it.
struct ImageFormatEntry {
    std::uint32_t flags;      // bits 2 and 3: not a still image for the document
    std::uint32_t formatCode; // four characters, the first in the low byte
    char name[40];
    char shortName[8];
    const char* extensions; // without dots, a multi-string
    char text8[8];
    std::uint32_t value0;
    std::uint32_t value1;
    const char* text; // or null
};
static_assert(offsetof(ImageFormatEntry, shortName) == 48);
static_assert(offsetof(ImageFormatEntry, extensions) == 56);
static_assert(offsetof(ImageFormatEntry, text8) == 64);
static_assert(offsetof(ImageFormatEntry, value0) == 72);
static_assert(offsetof(ImageFormatEntry, text) == 80);
static_assert(sizeof(ImageFormatEntry) == 88);

// One supported-metadata record of a decoder format, passed through unread.
struct MetadataRecord {
    std::uint8_t bytes[16];
};

// Entries the host copies and caches as flat blocks.
constexpr std::size_t kCommandEntryBytes = 276;
constexpr std::size_t kCommandEntryShortBytes = 236; // when bit 0 of the first byte is clear
constexpr std::size_t kCameraEntryBytes = 52;
constexpr std::size_t kEncoderEntryBytes = 68;
constexpr std::size_t kEncoderShortNameOffset = 48;

// Makes sure the first n bytes of the source can be read; *available (when not null) receives
// how many can. Answers 1 when they can, 0 when fewer are there.
using ImageSourceReadFunction = std::int32_t (*)(void* source, std::uint32_t n,
                                                 std::int32_t* available, void* extra);

// The open parameters of a decoder's OpenImageW, filled by the still-image source. The host
// reads only the path; a module reads data and size when data is given, and opens the path
// read-only only when it is not.
struct PlugInOpenParams {
    std::uint32_t flags; // 0x01: the source's path came with its flag set
    std::uint32_t reserved0;
    const wchar_t* path; // full path, or null or empty for a source without a file
    const std::uint8_t* data;
    std::uint32_t size;
    std::uint32_t reserved1;
    ImageSourceReadFunction read;
    void* source; // the callback's first argument
};
static_assert(sizeof(PlugInOpenParams) == 48);
static_assert(offsetof(PlugInOpenParams, path) == 8);
static_assert(offsetof(PlugInOpenParams, data) == 16);
static_assert(offsetof(PlugInOpenParams, size) == 24);
static_assert(offsetof(PlugInOpenParams, read) == 32);
static_assert(offsetof(PlugInOpenParams, source) == 40);

// The host's name for the same record.
using ImageOpenParams = PlugInOpenParams;

// The same record for OpenImage, with the path in Windows-1252.
struct ImageOpenParamsA {
    std::uint32_t flags;
    std::uint32_t reserved0;
    const char* path;
    const std::uint8_t* data;
    std::uint32_t size;
    std::uint32_t reserved1;
    ImageSourceReadFunction read;
    void* source;
};
static_assert(sizeof(ImageOpenParamsA) == sizeof(PlugInOpenParams));
static_assert(offsetof(ImageOpenParamsA, path) == offsetof(PlugInOpenParams, path));
static_assert(offsetof(ImageOpenParamsA, read) == offsetof(PlugInOpenParams, read));

// Reaction flags an ErrorHandler answers after a crash inside its module.
constexpr std::int32_t kCrashReport = 1;
constexpr std::int32_t kCrashDisableForGood = 2;
constexpr std::int32_t kCrashDisableForRun = 4;

// Page-information request and answer bits of the still-image source.
constexpr std::uint32_t kPageInfoRequestSingleDecode = 0x800;
constexpr std::uint32_t kPageInfoSingleDecode = 0x10;
