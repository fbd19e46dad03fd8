// The binary interface between the image plug-in host and its ".apl" modules, and between the
// still-image source and the decoders it drives: exported entry names, the records each entry
// reads or fills, and the result codes. Plain data with fixed-width fields, checked byte for
// byte below, so that a module built apart from the host agrees with it. Modules include this
// header and nothing of the host.
#pragma once

#include "plugins/PlugInRecords.h"

#include <cstddef>
#include <cstdint>

// A module's entries: C linkage, the only symbols a module makes visible.
#define RF_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

// --- entry names ---------------------------------------------------------------------------
// The host binds an entry by its kind's prefix followed by the entry name.
inline constexpr const char* kArchivePrefix = "AMP_";
inline constexpr const char* kCommandPrefix = "CXP_";
inline constexpr const char* kCameraPrefix = "DCP_";
inline constexpr const char* kDecoderPrefix = "IDP_";
inline constexpr const char* kEncoderPrefix = "IEP_";
inline constexpr const char* kPanePrefix = "PXP_";

// --- result codes --------------------------------------------------------------------------
// Every entry answers 0 for success and a negative value for failure; the host passes a
// module's own code on unchanged. The host's own codes (-4 entry missing, -7 quarantined,
// -12 crash, -14 not available) are never answered by our modules.
inline constexpr std::int32_t kModuleOk = 0;
inline constexpr std::int32_t kModuleBadArguments = -2; // a null or malformed record
inline constexpr std::int32_t kModuleCannotRead = -3;   // the file or the bytes are not there
inline constexpr std::int32_t kModuleNotOurFormat = -5; // no format of this module
inline constexpr std::int32_t kModuleBadHandle = -20;   // not an image this module opened
inline constexpr std::int32_t kModuleCorrupt = -21;     // the library refused the data
inline constexpr std::int32_t kModuleTooLarge = -22;    // more pixels than the limit or data
inline constexpr std::int32_t kModuleOutOfMemory = -23;
inline constexpr std::int32_t kModuleNoSuchPage = -24;
inline constexpr std::int32_t kModuleUnsupported = -25; // a variant of the format we refuse
inline constexpr std::int32_t kModuleNotStarted = -26;  // a step without a started decode
inline constexpr std::int32_t kModuleCannotWrite = -27; // an encoder could not write its file

// The largest picture a module decodes: 2^28 pixels (16384 x 16384), so that a header claiming
// more is refused before anything is allocated.
inline constexpr std::uint64_t kModuleMaxPixels = 1ull << 28;

// --- the open parameters -------------------------------------------------------------------
// PlugInOpenParams and its read callback are in PlugInRecords.h, which the host shares.
inline constexpr std::uint32_t kOpenPathFlagged = 0x01;

// --- image and page information ------------------------------------------------------------
struct PlugInImageInfo {
    std::uint32_t flags;      // 0x40 set by the host: the block at globalBlock is the host's
    std::uint32_t formatCode; // four characters in memory order; 1 before it is read
    std::int32_t width;
    std::int32_t height;
    std::int32_t reserved0[2];
    std::int32_t pageCount;
    std::int32_t reserved1;
    void* globalBlock; // HGLOBAL or null
};
static_assert(sizeof(PlugInImageInfo) == 40);
static_assert(offsetof(PlugInImageInfo, formatCode) == 4);
static_assert(offsetof(PlugInImageInfo, width) == 8);
static_assert(offsetof(PlugInImageInfo, height) == 12);
static_assert(offsetof(PlugInImageInfo, pageCount) == 24);
static_assert(offsetof(PlugInImageInfo, globalBlock) == 32);

inline constexpr std::uint32_t kImageInfoHostOwnsBlock = 0x40;

struct PlugInPageInfo {
    std::uint32_t flags; // request 0x800 (kPageInfoRequestSingleDecode); 0x10 scalable; 0x02 grey
    std::int32_t width;
    std::int32_t height;
    std::int32_t depthFactor0; // the two factors multiply to the page's bits per pixel:
    std::int32_t depthFactor1; // our modules give samples per pixel and bits per sample
    std::int32_t reserved[13];
    void* globalBlock; // HGLOBAL or null
};
static_assert(sizeof(PlugInPageInfo) == 80);
static_assert(offsetof(PlugInPageInfo, width) == 4);
static_assert(offsetof(PlugInPageInfo, height) == 8);
static_assert(offsetof(PlugInPageInfo, depthFactor0) == 12);
static_assert(offsetof(PlugInPageInfo, depthFactor1) == 16);
static_assert(offsetof(PlugInPageInfo, globalBlock) == 72);

inline constexpr std::uint32_t kPageInfoGrey = 0x02;
inline constexpr std::uint32_t kPageInfoScalable = 0x10;

// --- whole-page decode ---------------------------------------------------------------------
struct PlugInDecodeParams {
    std::uint32_t flags; // 0x02 full size; 0x04 straight alpha; 0x08 the caller's further flag
    std::int32_t page;
    std::int32_t reserved0[4];
    std::int32_t width; // the develop or target size, when both are above 0
    std::int32_t height;
    std::int32_t plugInMode;
    std::int32_t reserved1;
    void* pointer0;
    void* pointer1;
    std::uint64_t reserved2;
};
static_assert(sizeof(PlugInDecodeParams) == 64);
static_assert(offsetof(PlugInDecodeParams, page) == 4);
static_assert(offsetof(PlugInDecodeParams, width) == 24);
static_assert(offsetof(PlugInDecodeParams, height) == 28);
static_assert(offsetof(PlugInDecodeParams, plugInMode) == 32);
static_assert(offsetof(PlugInDecodeParams, pointer0) == 40);
static_assert(offsetof(PlugInDecodeParams, pointer1) == 48);

inline constexpr std::uint32_t kDecodeFullSize = 0x02;
inline constexpr std::uint32_t kDecodeStraightAlpha = 0x04;
inline constexpr std::uint32_t kDecodeFurtherFlag = 0x08;

struct PlugInRawInfo;

struct PlugInDecodeResult {
    std::uint32_t flags; // 0x01 rawInfo attached; 0x02/0x04/0x08 page flags; 0x10 premultiplied
    std::uint32_t reserved0;
    void* packedDib; // HGLOBAL: header, colour table, pixels; the caller's once returned
    void* metafile;
    std::uint64_t reserved1[2];
    const PlugInRawInfo* rawInfo; // the module's, valid until the image is closed
};
static_assert(sizeof(PlugInDecodeResult) == 48);
static_assert(offsetof(PlugInDecodeResult, packedDib) == 8);
static_assert(offsetof(PlugInDecodeResult, metafile) == 16);
static_assert(offsetof(PlugInDecodeResult, rawInfo) == 40);

inline constexpr std::uint32_t kDecodeResultRawInfo = 0x01;
inline constexpr std::uint32_t kDecodeResultQuarterTurn = 0x08;
inline constexpr std::uint32_t kDecodeResultPremultiplied = 0x10;

// --- stepwise decode -----------------------------------------------------------------------
struct PlugInQuad {
    std::uint8_t blue, green, red, reserved;
};

struct PlugInStartInfo {
    std::uint32_t flags; // how steps deliver: kStep* below; 0x200/0x400/0x800 page flags
    std::int32_t reserved[4];
    std::int32_t width;
    std::int32_t height;
    std::int32_t bitsPerPixel;
    std::int32_t paletteEntries;
    PlugInQuad palette[256];
};
static_assert(sizeof(PlugInStartInfo) == 1060);
static_assert(offsetof(PlugInStartInfo, width) == 20);
static_assert(offsetof(PlugInStartInfo, height) == 24);
static_assert(offsetof(PlugInStartInfo, bitsPerPixel) == 28);
static_assert(offsetof(PlugInStartInfo, paletteEntries) == 32);
static_assert(offsetof(PlugInStartInfo, palette) == 36);

inline constexpr std::uint32_t kStepRowsTopDown = 0x01;
inline constexpr std::uint32_t kStepRowsBottomUp = 0x02;
inline constexpr std::uint32_t kStepColumnsLeftToRight = 0x04;
inline constexpr std::uint32_t kStepColumnsRightToLeft = 0x08;
inline constexpr std::uint32_t kStepRowsAtPositions = 0x10;

struct PlugInRect {
    std::int32_t left, top, right, bottom;
};

struct PlugInStepResult {
    std::uint32_t reserved0;
    PlugInRect delivered; // empty: nothing delivered in this step
    std::uint32_t reserved1;
    const std::uint8_t* line; // the delivered row (or column), in the start info's format
    std::int32_t done;
    std::int32_t total;
    std::int32_t overallDone;
    std::int32_t overallTotal;
};
static_assert(sizeof(PlugInStepResult) == 48);
static_assert(offsetof(PlugInStepResult, delivered) == 4);
static_assert(offsetof(PlugInStepResult, line) == 24);
static_assert(offsetof(PlugInStepResult, done) == 32);
static_assert(offsetof(PlugInStepResult, total) == 36);
static_assert(offsetof(PlugInStepResult, overallDone) == 40);
static_assert(offsetof(PlugInStepResult, overallTotal) == 44);

// --- the encoder kind --------------------------------------------------------------------
// An encoder's format entry: a flat 68-byte block the host copies without reading.
struct ImageEncoderEntry {
    std::uint32_t flags;
    std::uint32_t formatCode; // four characters, the first in the low byte
    char name[40];
    char shortName[8];
    std::uint32_t pixelFormats; // kEncode* below: the layouts the format takes
    std::uint32_t reserved[2];
};
static_assert(sizeof(ImageEncoderEntry) == kEncoderEntryBytes);
static_assert(offsetof(ImageEncoderEntry, shortName) == kEncoderShortNameOffset);

// Layouts of the packed DIB an encoder takes (GetValidPixelFormats answers a set of them).
inline constexpr std::uint32_t kEncodeGreyOrPalette8 = 0x01;
inline constexpr std::uint32_t kEncodeBgr24 = 0x02;
inline constexpr std::uint32_t kEncodeBgra32 = 0x04;
inline constexpr std::uint32_t kEncodeGrey16 = 0x08;
inline constexpr std::uint32_t kEncodeRgba64 = 0x10;

// What ImageEncodeW writes: a packed DIB (header, colour table, pixels; rows bottom-up, or
// top-down for a negative height) into a new file at path.
struct PlugInEncodeParams {
    std::uint32_t formatCode;
    std::int32_t quality; // JPEG: 1 to 100, 0 the module's default; others ignore it
    const void* packedDib;
    std::uint64_t packedDibSize; // the bytes readable at packedDib
    const wchar_t* path;
    std::uint64_t reserved[2];
};
static_assert(sizeof(PlugInEncodeParams) == 48);
static_assert(offsetof(PlugInEncodeParams, packedDib) == 8);
static_assert(offsetof(PlugInEncodeParams, packedDibSize) == 16);
static_assert(offsetof(PlugInEncodeParams, path) == 24);

// The same record for ImageEncode, with the path in Windows-1252.
struct PlugInEncodeParamsA {
    std::uint32_t formatCode;
    std::int32_t quality;
    const void* packedDib;
    std::uint64_t packedDibSize;
    const char* path;
    std::uint64_t reserved[2];
};
static_assert(sizeof(PlugInEncodeParamsA) == sizeof(PlugInEncodeParams));
static_assert(offsetof(PlugInEncodeParamsA, path) == offsetof(PlugInEncodeParams, path));

// --- what the RAW decoder attaches to its page decode --------------------------------------
// Texts of 255 UTF-16 units with their terminator.
using RawText = char16_t[255];

// A matrix of up to 4 x 4 doubles, row by row; 0 rows (or columns) means "none".
struct PlugInRawMatrix {
    std::uint32_t rows;
    std::uint32_t cols;
    double values[4][4];
};
static_assert(sizeof(PlugInRawMatrix) == 136);
static_assert(offsetof(PlugInRawMatrix, values) == 8);

// The rectilinear lens warp of the file's opcodes: per plane four radial and two tangential
// coefficients around an optical centre given as fractions of the width and height. 0 planes
// means "none".
struct PlugInRawWarp {
    std::uint32_t planes;
    std::uint32_t reserved;
    double centerX;
    double centerY;
    double radial[4][4];
    double tangential[4][2];
};
static_assert(sizeof(PlugInRawWarp) == 216);
static_assert(offsetof(PlugInRawWarp, centerX) == 8);
static_assert(offsetof(PlugInRawWarp, radial) == 24);
static_assert(offsetof(PlugInRawWarp, tangential) == 152);

// The camera's rendering description (flag 0x40): its colour profile under two calibration
// illuminants (EXIF light sources; 0 unknown), the camera calibration, the lens warp, the
// profile's white level in the units of the handed samples and the baseline exposure in stops.
struct PlugInRawRenderParams {
    std::uint32_t illuminant1;
    std::uint32_t illuminant2;
    std::int32_t profileWhiteLevel;
    std::int32_t reserved;
    double baselineExposure;
    PlugInRawMatrix colorMatrix1; // XYZ to camera: planes x 3
    PlugInRawMatrix colorMatrix2;
    PlugInRawMatrix forwardMatrix1; // white-balanced camera to XYZ D50: 3 x planes
    PlugInRawMatrix forwardMatrix2;
    PlugInRawMatrix calibration1; // planes x planes
    PlugInRawMatrix calibration2;
    PlugInRawWarp warp;
};
static_assert(offsetof(PlugInRawRenderParams, profileWhiteLevel) == 8);
static_assert(offsetof(PlugInRawRenderParams, baselineExposure) == 16);
static_assert(offsetof(PlugInRawRenderParams, colorMatrix1) == 24);
static_assert(offsetof(PlugInRawRenderParams, colorMatrix2) == 160);
static_assert(offsetof(PlugInRawRenderParams, forwardMatrix1) == 296);
static_assert(offsetof(PlugInRawRenderParams, forwardMatrix2) == 432);
static_assert(offsetof(PlugInRawRenderParams, calibration1) == 568);
static_assert(offsetof(PlugInRawRenderParams, calibration2) == 704);
static_assert(offsetof(PlugInRawRenderParams, warp) == 840);
static_assert(sizeof(PlugInRawRenderParams) == 1056);

struct PlugInRawInfo {
    std::uint8_t flags; // which parts hold: kRawInfo* below
    std::uint8_t reserved0[7];
    const wchar_t* developText; // 0x01
    float multipliers[4];       // 0x02: as-shot white balance of R, G, B, G2; green 1
    std::uint8_t reserved1[192];
    // 0x04: level scale, black level (0: the samples are handed with it subtracted), plane
    // count, white level, colour-filter pattern word, two binning factors, reduction power.
    std::int32_t shotValues[8];
    std::int32_t shotValues2[5]; // 0x08
    RawText make;                // 0x08
    RawText model;               // 0x08
    RawText text3;               // 0x08
    std::uint8_t reserved2[34];
    std::int32_t value1840; // 0x08
    std::int32_t reserved3;
    std::int32_t sensorRotation; // 0x10: degrees, clockwise
    std::int32_t sensorFlip;     // 0x10: 1 mirrored
    std::int32_t values1856[4];  // 0x20
    std::uint8_t reserved4[48];
    const PlugInRawRenderParams* renderParams; // 0x40
    // 0x04 with 0x80: the demosaic's colour balance of R, G, B, G2, the largest 1.
    double demosaicFactors[4];
};
static_assert(offsetof(PlugInRawInfo, developText) == 8);
static_assert(offsetof(PlugInRawInfo, multipliers) == 16);
static_assert(offsetof(PlugInRawInfo, shotValues) == 224);
static_assert(offsetof(PlugInRawInfo, shotValues2) == 256);
static_assert(offsetof(PlugInRawInfo, make) == 276);
static_assert(offsetof(PlugInRawInfo, model) == 786);
static_assert(offsetof(PlugInRawInfo, text3) == 1296);
static_assert(offsetof(PlugInRawInfo, value1840) == 1840);
static_assert(offsetof(PlugInRawInfo, sensorRotation) == 1848);
static_assert(offsetof(PlugInRawInfo, sensorFlip) == 1852);
static_assert(offsetof(PlugInRawInfo, values1856) == 1856);
static_assert(offsetof(PlugInRawInfo, renderParams) == 1920);
static_assert(offsetof(PlugInRawInfo, demosaicFactors) == 1928);
static_assert(sizeof(PlugInRawInfo) == 1960);

inline constexpr std::uint8_t kRawInfoDevelopText = 0x01;
inline constexpr std::uint8_t kRawInfoMultipliers = 0x02;
inline constexpr std::uint8_t kRawInfoShotValues = 0x04;
inline constexpr std::uint8_t kRawInfoCamera = 0x08;
inline constexpr std::uint8_t kRawInfoOrientation = 0x10;
inline constexpr std::uint8_t kRawInfoValues1856 = 0x20;
inline constexpr std::uint8_t kRawInfoRenderParams = 0x40;
inline constexpr std::uint8_t kRawInfoDemosaicFactors = 0x80;

// The shot values' places.
inline constexpr int kShotLevelScale = 0;
inline constexpr int kShotBlackLevel = 1;
inline constexpr int kShotPlaneCount = 2;
inline constexpr int kShotWhiteLevel = 3;
inline constexpr int kShotFilterPattern = 4;
inline constexpr int kShotBinning1 = 5;
inline constexpr int kShotBinning2 = 6;
inline constexpr int kShotReductionPower = 7;

// The colour-filter pattern word: two bits a cell (0 R, 1 G, 2 B, 3 second G) of a pattern of 8
// rows by 2 columns, cell (row, column) at bit 2 * (2 * (row mod 8) + column mod 2), rows
// counted as the packed DIB stores them (row 0 the bottom row). 0 is no mosaic, 9 X-Trans.
inline constexpr std::int32_t kFilterPatternNone = 0;
inline constexpr std::int32_t kFilterPatternXTrans = 9;
