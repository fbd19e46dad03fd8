// CCharacterInfo: one character of caption text with its format, selection, layout boxes and
// the flag that says whether it still lies inside the caption box.
#pragma once

#include "document/TextBase.h"
#include "platform/d2d/D2DTypes.h"
#include "platform/win/WinTypes.h"

#include <memory>

class ICaptionTextMeasurer;
struct LOGFONTW;

// The editor lays it out and draws it with DirectWrite in the caption-wide font, size and colour
// of the caption option group; the caption list measures and draws it with GDI+ in its own list
// font. The per-character family, colour, size and extra style are kept and copied only.
class CCharacterInfo : public CTextBase {
public:
    explicit CCharacterInfo(CTextBase* parent);

    // --- node operations ----------------------------------------------------------------------
    void SetSelected(int selected) override { m_selected = selected; }
    // Nothing when the box lies wholly above or below the clip after the scroll, or when the
    // text layout, its underline or the brush cannot be made; characters that do not fit are
    // drawn in the warning grey.
    void DrawDirect2D(ID2D1DeviceContext* context, IDWriteFactory* factory, int offset,
                      const RECT& clip) override;
    // At the list box moved up by offset, centred, unclipped, anti-aliased.
    void DrawGdiPlus(CDC& dc, int offset) override;
    void SetBold(int bold) override { m_bold = bold; }
    void SetItalic(int italic) override { m_italic = italic; }
    void SetUnderline(int underline) override { m_underline = underline; }
    void SetSpareStyle(int style) override { m_extraStyle = style; }
    void SetExtraText(const CString& family) override { m_fontFamily = SharedFace(family); }
    void SetColorValue(int color) override { m_textColor = static_cast<COLORREF>(color); }
    void SetSizeValue(int size) override { m_fontSize = size; }
    void SetPreviewFace(const CString& face) override { m_listFace = SharedFace(face); }
    void SetPreviewColor(int color) override { m_listColor = static_cast<COLORREF>(color); }
    void SetPreviewSize(int height) override { m_listHeight = height; }
    CString GetText() const override { return m_text; }
    CString GetSelectedText() const override { return CString(); }
    void SetScale(float scale) override { m_scale = scale; }
    void SetGreyed(int dimmed) override { m_dimmed = dimmed; }
    // CopyFormat from another character; nothing from any other node.
    void Assign(const CTextBase& source) override;
    int IsContainer() const override { return 0; }
    int IsSelected() const override { return m_selected; }
    int HasContent() const override { return 1; }
    int HasSelection() const override { return 0; }

    // The style flags, the per-character family, size and colour, and the text; not the
    // parent, the selected, fits and dimmed flags, the list fields, the scale or the boxes.
    void CopyFormat(const CCharacterInfo& source);

    // --- layout for the paragraph -------------------------------------------------------------
    // Places the character at the pen, or at the start of the next line (box left) when its
    // right edge would pass 0.8 x display width / scale; fits while its bottom stays at or
    // above (0.8 x display height - 40) / scale. Returns the pen at its top right and its
    // bottom. Nothing changes when it cannot be measured or the scale or display area is
    // unusable.
    void LayoutWrapped(const ICaptionTextMeasurer& measurer, const RECT& box, float& penX,
                       float& penY, float& lineBottom);
    // At the pen without a wrap test, marked as not fitting; the pen moves below it.
    void LayoutStacked(const ICaptionTextMeasurer& measurer, const RECT& box, float& penX,
                       float& penY, float& lineBottom);
    // The list box at box's top-left plus the pen, or the next line when it passes box's
    // right; the pen returns at its top right, relative to the box.
    void MeasureGdiPlus(HDC dc, int& penX, int& penY, const RECT& box);

    // --- fields -------------------------------------------------------------------------------
    void SetText(const CString& text) { m_text = text; }
    int GetBold() const { return m_bold; }
    int GetItalic() const { return m_italic; }
    int GetUnderline() const { return m_underline; }
    int GetExtraStyle() const { return m_extraStyle; }
    int GetFits() const { return m_fits; }
    int GetDimmed() const { return m_dimmed; }
    const CString& GetFontFamily() const { return *m_fontFamily; }
    COLORREF GetTextColor() const { return m_textColor; }
    int GetFontSize() const { return m_fontSize; }
    const CString& GetListFace() const { return *m_listFace; }
    COLORREF GetListColor() const { return m_listColor; }
    int GetListHeight() const { return m_listHeight; }
    float GetScale() const { return m_scale; }
    const D2D1_RECT_F& GetLayoutBox() const { return m_layoutBox; }
    // The paragraph moves laid-out characters when it aligns its lines.
    void SetLayoutBox(const D2D1_RECT_F& box) { m_layoutBox = box; }
    const RECT& GetListBox() const { return m_listBox; }
    // A measured list box follows its row when the row moves.
    void OffsetListBox(int dy) {
        m_listBox.top += dy;
        m_listBox.bottom += dy;
    }

private:
    // The list font: face (at most 31 characters) and height, weight 400.
    void FillListFont(LOGFONTW& font) const;
    // Face names repeat in every character of a caption: each name is kept once, shared.
    static std::shared_ptr<const CString> SharedFace(const CString& face);

    int m_bold = 0;
    int m_italic = 0;
    int m_underline = 0;
    int m_extraStyle = 0;
    int m_selected = 0;
    int m_fits = 1;
    int m_dimmed = 0;
    std::shared_ptr<const CString> m_fontFamily;
    COLORREF m_textColor = 0xFFFFFF;
    int m_fontSize;
    std::shared_ptr<const CString> m_listFace;
    COLORREF m_listColor;
    int m_listHeight;
    CString m_text;
    float m_scale = 1.0f;
    D2D1_RECT_F m_layoutBox{0, 0, 0, 0};
    RECT m_listBox{0, 0, 0, 0};
};
