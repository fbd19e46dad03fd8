// CRFTextPosWnd: the recorder's overlay preview, an owner-drawn static that shows on a dark
// background (or a background picture) how an overlay will sit in the recording: a text
// (caption, time stamp) or a picture (watermark, webcam frame) in one of the nine cells of a
// 3 x 3 grid, or a picture centred at an opacity. The owning dialog sets it; it takes no input.
// Main thread only.
//
// The editor's watermark page has a preview of the same name with another interface, in its own
// namespace.
#pragma once

#include "platform/mfc/GdiObject.h"
#include "platform/mfc/Image.h"
#include "platform/mfc/Static.h"
#include "platform/mfc/WinGdi.h"
#include "platform/win/Rect.h"
#include "platform/win/String.h"

namespace recorder {

class CRFTextPosWnd : public CStatic {
    DECLARE_DYNAMIC(CRFTextPosWnd)

public:
    // Mode 0: text or picture in its cell; mode 1: the picture centred, blended at the opacity.
    static constexpr int kModePositioned = 0;
    static constexpr int kModeCentred = 1;

    CRFTextPosWnd();
    ~CRFTextPosWnd() override;

    // Each setter but SetMode and SetBackground repaints the preview.
    void SetText(const CString& text);
    void SetFont(const LOGFONTW& font);
    void SetTextColor(COLORREF color);
    void SetBkColor(COLORREF color);
    void SetTransparent(BOOL transparent);
    // 1 top left ... 9 bottom right, row by row.
    void SetPosition(int position);
    // A file that cannot be loaded leaves the preview without a picture.
    void SetImageFile(const CString& path);
    // The picture's box as a percent of the preview's width; 0 for the default box.
    void SetSizePercent(int percent);
    void SetOpacity(int percent);
    void SetMode(int mode);
    // Borrowed; drawn at the size given.
    void SetBackground(HBITMAP bitmap, CSize size);

    // Where the picture goes in the item rectangle: its box (30 x 25 scaled, or the size percent
    // of the width, square) with the picture's aspect kept, X(2)/Y(2) from the edges of its cell.
    // Empty for a position outside 1..9.
    CRect GetImageRect(const CRect& item) const;
    // Where a one-line text of the preview's font goes, X(5)/Y(5) from the edges; empty for a
    // position outside 1..9.
    CRect GetTextRect(CDC* dc, const CRect& item) const;

    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    // The text into the rectangle: transparent background, the preview's font and colour,
    // wrapped at words.
    virtual void DrawText(CDC* dc, const CString& text, const CRect& rect, BOOL hot);

    bool HasPicture() const { return !m_picture.IsNull(); }
    // What the setters left for the next paint.
    const CString& GetText() const { return m_text; }
    int GetPosition() const { return m_position; }
    int GetOpacity() const { return m_opacity; }
    int GetSizePercent() const { return m_sizePercent; }
    BOOL IsTransparent() const { return m_transparent; }
    COLORREF GetTextColor() const { return m_textColor; }
    COLORREF GetBkColor() const { return m_textBkColor; }
    const CString& GetImageFile() const { return m_imagePath; }
    // The font the text is drawn in; false without one.
    bool GetTextFont(LOGFONTW& font) const {
        return m_font.GetSafeHandle() && m_font.GetLogFont(&font) != 0;
    }

protected:
    void PreSubclassWindow() override;

private:
    void Repaint();
    void DrawPicture(CDC& dc, const CRect& item);
    void DrawCentredPicture(CDC& dc, const CRect& item);

    int m_position = 1;
    CString m_text;
    HBITMAP m_background = nullptr;
    CFont m_font;
    BOOL m_transparent = FALSE;
    COLORREF m_textColor = 0xFFFFFF;
    COLORREF m_textBkColor = 0x1C1711;
    CString m_imagePath;
    int m_mode = kModePositioned;
    int m_opacity = 100;
    BLENDFUNCTION m_blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    CSize m_backgroundSize{0, 0};
    // Only tells whether the file loads and its size; each paint loads the file again.
    CImage m_picture;
    int m_sizePercent = 0;
};

} // namespace recorder
