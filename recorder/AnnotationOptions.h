// recorder::CAnnotationOptions: the time stamp, caption and watermark drawn into a recording.
// Used only under its holder's lock.
#pragma once

#include "platform/mfc/WinGdi.h"
#include "recorder/OptionsTemplate.h"

#include <vector>

namespace recorder {

// The caption lines, first line first.
using CStringArray = std::vector<CString>;

class CAnnotationOptions : public COptionsTemplate {
public:
    // The demonstration watermark's file name in the theme folder.
    static constexpr const wchar_t* kDemoWatermarkName = L"Watermark_Opacity_Demo.png";
    static constexpr const wchar_t* kDefaultCaption = L"Kestra Reelcapture 4";
    static constexpr const wchar_t* kDefaultFontName = L"Arial";

    // Reads the group; the theme folder (with its trailing separator) holds the demonstration
    // watermark.
    CAnnotationOptions(const CString& registryKey, const CString& themeFolder);

    void Load() override;
    // Every value but the three on/off switches; caption lines the list no longer has are
    // deleted, so that they do not come back at the next start.
    void Save() override;

    int GetTimeStampAdd() const { return m_timeStampAdd; }
    void SetTimeStampAdd(int value) { m_timeStampAdd = value; }
    int GetTimeStampPosition() const { return m_timeStampPosition; }
    void SetTimeStampPosition(int value) { m_timeStampPosition = value; }
    int GetTimeStampFontItalic() const { return m_timeStampFontItalic; }
    void SetTimeStampFontItalic(int value) { m_timeStampFontItalic = value; }
    int GetTimeStampFontStyle() const { return m_timeStampFontStyle; }
    void SetTimeStampFontStyle(int value) { m_timeStampFontStyle = value; }
    int GetTimeStampFontSize() const { return m_timeStampFontSize; }
    void SetTimeStampFontSize(int value) { m_timeStampFontSize = value; }
    int GetTimeStampFontStrikeout() const { return m_timeStampFontStrikeout; }
    void SetTimeStampFontStrikeout(int value) { m_timeStampFontStrikeout = value; }
    int GetTimeStampFontUnderline() const { return m_timeStampFontUnderline; }
    void SetTimeStampFontUnderline(int value) { m_timeStampFontUnderline = value; }
    int GetTimeStampFontColor() const { return m_timeStampFontColor; }
    void SetTimeStampFontColor(int value) { m_timeStampFontColor = value; }
    int GetTimeStampBkColor() const { return m_timeStampBkColor; }
    void SetTimeStampBkColor(int value) { m_timeStampBkColor = value; }
    int GetTimeStampBkTransparent() const { return m_timeStampBkTransparent; }
    void SetTimeStampBkTransparent(int value) { m_timeStampBkTransparent = value; }
    CString GetTimeStampFontName() const { return m_timeStampFontName; }
    void SetTimeStampFontName(const CString& value) { m_timeStampFontName = value; }

    int GetCaptionAdd() const { return m_captionAdd; }
    void SetCaptionAdd(int value) { m_captionAdd = value; }
    int GetCaptionPosition() const { return m_captionPosition; }
    void SetCaptionPosition(int value) { m_captionPosition = value; }
    int GetCaptionFontItalic() const { return m_captionFontItalic; }
    void SetCaptionFontItalic(int value) { m_captionFontItalic = value; }
    int GetCaptionFontStyle() const { return m_captionFontStyle; }
    void SetCaptionFontStyle(int value) { m_captionFontStyle = value; }
    int GetCaptionFontSize() const { return m_captionFontSize; }
    void SetCaptionFontSize(int value) { m_captionFontSize = value; }
    int GetCaptionFontStrikeout() const { return m_captionFontStrikeout; }
    void SetCaptionFontStrikeout(int value) { m_captionFontStrikeout = value; }
    int GetCaptionFontUnderline() const { return m_captionFontUnderline; }
    void SetCaptionFontUnderline(int value) { m_captionFontUnderline = value; }
    int GetCaptionFontColor() const { return m_captionFontColor; }
    void SetCaptionFontColor(int value) { m_captionFontColor = value; }
    int GetCaptionBkColor() const { return m_captionBkColor; }
    void SetCaptionBkColor(int value) { m_captionBkColor = value; }
    int GetCaptionBkTransparent() const { return m_captionBkTransparent; }
    void SetCaptionBkTransparent(int value) { m_captionBkTransparent = value; }
    int GetCaptionPrompt() const { return m_captionPrompt; }
    void SetCaptionPrompt(int value) { m_captionPrompt = value; }
    CString GetCaptionFontName() const { return m_captionFontName; }
    void SetCaptionFontName(const CString& value) { m_captionFontName = value; }

    int GetWatermarkAdd() const { return m_watermarkAdd; }
    void SetWatermarkAdd(int value) { m_watermarkAdd = value; }
    int GetWatermarkPosition() const { return m_watermarkPosition; }
    void SetWatermarkPosition(int value) { m_watermarkPosition = value; }
    int GetWatermarkOpacity() const { return m_watermarkOpacity; }
    void SetWatermarkOpacity(int value) { m_watermarkOpacity = value; }
    CString GetWatermarkPath() const { return m_watermarkPath; }
    void SetWatermarkPath(const CString& path) { m_watermarkPath = path; }
    // The theme folder's demonstration picture, whether or not it exists.
    CString GetDefaultWatermarkPath() const;

    // The font as Load built it or the setter stored it.
    LOGFONTW GetTimeStampFont() const { return m_timeStampFont; }
    LOGFONTW GetCaptionFont() const { return m_captionFont; }
    // Keeps the font as given and derives the name, style, size and flags from it.
    void SetTimeStampFont(const LOGFONTW& font);
    void SetCaptionFont(const LOGFONTW& font);

    // Empties `lines`, then appends a copy of every line.
    void GetCaptionLines(CStringArray& lines) const;
    void SetCaptionLines(const CStringArray& lines);
    // The first line; empty for an empty list.
    CString GetCaptionFirst() const;

    // A font from its fields: height minus the size, weight by style (0: 300, 2: 700, 3: 900,
    // else 400), at most 31 characters of face name.
    static LOGFONTW BuildFont(const CString& name, int style, int size, int italic, int underline,
                              int strikeout);

private:
    struct FontFields {
        CString* name;
        int* italic;
        int* style;
        int* size;
        int* strikeout;
        int* underline;
    };
    static void DeriveFontFields(const LOGFONTW& font, const FontFields& fields);
    static std::span<const IntValue<CAnnotationOptions>> Numbers();

    CString m_themeFolder;

    int m_timeStampAdd = 0;
    int m_timeStampPosition = 5;
    CString m_timeStampFontName;
    int m_timeStampFontItalic = 0;
    int m_timeStampFontStyle = 1;
    int m_timeStampFontSize = 24;
    int m_timeStampFontStrikeout = 0;
    int m_timeStampFontUnderline = 0;
    int m_timeStampFontColor = 0xFFFFFF;
    int m_timeStampBkColor = 0;
    int m_timeStampBkTransparent = 0;
    LOGFONTW m_timeStampFont{};

    int m_captionAdd = 0;
    CStringArray m_captionLines;
    int m_captionPosition = 5;
    CString m_captionFontName;
    int m_captionFontItalic = 0;
    int m_captionFontStyle = 1;
    int m_captionFontSize = 24;
    int m_captionFontStrikeout = 0;
    int m_captionFontUnderline = 0;
    int m_captionFontColor = 0xFFFFFF;
    LOGFONTW m_captionFont{};
    int m_captionBkColor = 0;
    int m_captionBkTransparent = 0;
    int m_captionPrompt = 0;

    int m_watermarkAdd = 0;
    CString m_watermarkPath;
    int m_watermarkPosition = 5;
    int m_watermarkOpacity = 100;
};

} // namespace recorder
