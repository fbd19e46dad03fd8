// CFontDialog: the system's font dialog over the window system's own, which has no colour box:
// the layer puts a colour choice of its own beside it when effects are asked for. Sizes go in
// and out as LOGFONTW heights in pixels of the screen (a negative height is the character
// height), shown to the user in points. In tests the next dialog can be answered by script
// (ModalAnswers.h). Main thread only.
#pragma once

#include "platform/mfc/WinControls.h"
#include "platform/mfc/WinGdi.h"
#include "platform/win/String.h"

class CWnd;
class CDC;

constexpr DWORD CF_SCREENFONTS = 0x00000001;
constexpr DWORD CF_INITTOLOGFONTSTRUCT = 0x00000040;
constexpr DWORD CF_EFFECTS = 0x00000100;
constexpr DWORD CF_NOSCRIPTSEL = 0x00800000;

struct CHOOSEFONTW {
    DWORD Flags = 0;
    LOGFONTW* lpLogFont = nullptr;
    // The colour box's colour, in and out; used with CF_EFFECTS.
    COLORREF rgbColors = 0;
    // The chosen size in tenths of a point.
    INT iPointSize = 0;
};

class CFontDialog {
public:
    // initial: the font the dialog starts on (CF_INITTOLOGFONTSTRUCT is added), or null for the
    // window system's default.
    explicit CFontDialog(const LOGFONTW* initial = nullptr,
                         DWORD flags = CF_EFFECTS | CF_SCREENFONTS, CDC* printer = nullptr,
                         CWnd* parent = nullptr);
    virtual ~CFontDialog() = default;
    CFontDialog(const CFontDialog&) = delete;
    CFontDialog& operator=(const CFontDialog&) = delete;

    CHOOSEFONTW m_cf;

    // IDOK with the chosen font in m_cf, else IDCANCEL and nothing changed.
    virtual INT_PTR DoModal();
    void GetCurrentFont(LOGFONTW* font) const;
    COLORREF GetColor() const { return m_cf.rgbColors; }
    CString GetFaceName() const;
    // Tenths of a point.
    int GetSize() const { return m_cf.iPointSize; }
    int GetWeight() const { return m_lf.lfWeight; }
    BOOL IsBold() const { return m_lf.lfWeight >= FW_BOLD; }
    BOOL IsItalic() const { return m_lf.lfItalic != 0; }
    BOOL IsUnderline() const { return m_lf.lfUnderline != 0; }
    BOOL IsStrikeOut() const { return m_lf.lfStrikeOut != 0; }

private:
    LOGFONTW m_lf{};
    CWnd* m_parent;
};
