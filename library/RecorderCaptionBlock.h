// RecorderCaptionBlock: the caption overlay block of the settings record handed to the capture
// libraries by address, in the fixed 64-bit Windows layout they read (little-endian).
#pragma once

#include "capture/CaptureRecord.h"
#include "platform/win/String.h"

#include <cstddef>
#include <cstdint>

// One pointer to NUL-terminated UTF-16 text that it owns, never null (empty: a lone NUL), as
// the capture libraries read a wide string.
class CaptionText {
public:
    CaptionText();
    ~CaptionText();
    CaptionText(const CaptionText& other);
    CaptionText& operator=(const CaptionText& other);

    CString Get() const;
    // Stored as UTF-16 (characters above U+FFFF as surrogate pairs).
    void Set(const CString& text);
    const std::uint16_t* Units() const { return m_units; }

private:
    std::uint16_t* m_units;
};
static_assert(sizeof(CaptionText) == 8);

// Built with its defaults: caption off, opaque background, position 1, empty text, a zeroed
// font, green text on black; 4 bytes of padding end it.
struct RecorderCaptionBlock {
    RecorderCaptionBlock() = default;

    std::int32_t shown = 0;
    std::int32_t backgroundTransparent = 0;
    // Written by nothing.
    std::int32_t reserved = 0;
    // Numbered as the recorder's caption options number it.
    std::int32_t position = 1;
    CaptionText text;
    CaptionFontRecord font{};
    std::uint32_t textColor = 0x00FF00;
    std::uint32_t backgroundColor = 0;
};
static_assert(offsetof(RecorderCaptionBlock, shown) == 0);
static_assert(offsetof(RecorderCaptionBlock, backgroundTransparent) == 4);
static_assert(offsetof(RecorderCaptionBlock, reserved) == 8);
static_assert(offsetof(RecorderCaptionBlock, position) == 12);
static_assert(offsetof(RecorderCaptionBlock, text) == 16);
static_assert(offsetof(RecorderCaptionBlock, font) == 24);
static_assert(offsetof(RecorderCaptionBlock, textColor) == 116);
static_assert(offsetof(RecorderCaptionBlock, backgroundColor) == 120);
static_assert(sizeof(RecorderCaptionBlock) == 128 && alignof(RecorderCaptionBlock) == 8);
// The same bytes as the capture record's caption block.
static_assert(sizeof(RecorderCaptionBlock) == sizeof(CaptureCaptionBlock));
static_assert(offsetof(RecorderCaptionBlock, text) == offsetof(CaptureCaptionBlock, text));
static_assert(offsetof(RecorderCaptionBlock, font) == offsetof(CaptureCaptionBlock, font));
static_assert(offsetof(RecorderCaptionBlock, backgroundColor) ==
              offsetof(CaptureCaptionBlock, backgroundColor));
