// CRFNumberEdit: the one-line field for numbers of the property panels and dialogs. In its
// integer and decimal modes it filters keys and characters, steps the value with Up and Down
// within an optional range and tells its parent about Enter (1246); in free-text mode it takes
// everything. It draws its own one-pixel frame and centres the text line vertically, and keeps
// the text as it was when editing started so that the owner can tell whether it changed.
#pragma once

#include "platform/mfc/Edit.h"
#include "platform/mfc/GdiObject.h"

constexpr UINT WM_RFNUMBEREDIT_ENTER = WM_USER + 222; // wParam: the edit's window handle

class CRFNumberEdit : public CEdit {
    DECLARE_DYNAMIC(CRFNumberEdit)

public:
    enum Mode : int { kInteger = 0, kDecimal = 1, kFreeText = 2 };

    CRFNumberEdit();

    // Also takes the system frame off, as fields subclassed from a dialog have it taken off.
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    COLORREF borderColor = RGB(0x49, 0x5A, 0x69);
    COLORREF activeBorderColor = RGB(0x36, 0x8A, 0xD3);
    COLORREF backgroundColor = RGB(0x14, 0x1A, 0x20);
    COLORREF textColor = RGB(0xFF, 0xFF, 0xFF);
    int active = 0;
    int thousandsSeparator = 0;
    int allowNegative = 0;
    int mode = kInteger;
    int edited = 0;
    CString editStartText;
    CBrush backgroundBrush;
    int intMinimum = 0;
    int intMaximum = 0;
    double doubleMinimum = 0;
    double doubleMaximum = 0;
    int hasMinimum = 1;
    int hasMaximum = 1;
    int decimalPlaces = 1;

    void SetMode(int newMode) { mode = newMode; }
    void SetIntRange(int minimum, int maximum, int withMinimum, int withMaximum);
    void SetDoubleRange(double minimum, double maximum, int withMinimum, int withMaximum);
    void SetDecimalPlaces(int count);
    void SetAllowNegative(int flag) { allowNegative = flag; }
    void SetThousandsSeparator(int flag) { thousandsSeparator = flag; }
    void SetTextFormatted(const CString& text);
    CString GetPlainText() const;
    void StoreText();
    CString GetEditedText();
    int IsEdited() const { return edited; }

    // The leading number of the text with '.' as the decimal point whatever the locale; 0 when
    // none reads as one.
    static double ReadNumber(const CString& text);

    // Groups the integer part of a number by threes with ','; a text that already holds a
    // separator, and the empty text, stay as they are.
    static void InsertThousandsSeparator(CString& text);

    // The frame colour the field shows now.
    COLORREF CurrentBorderColor() const;

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void PreSubclassWindow() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    HBRUSH CtlColor(CDC* dc, UINT ctlColor) override;

private:
    bool IsNumeric() const { return mode == kInteger || mode == kDecimal; }
    bool IsEditable() const;
    bool AcceptsKey(UINT key) const;
    void Step(bool up);
    void OnCharMessage(WPARAM ch, LPARAM lParam);
    void AdjustClient(RECT& rc);
    void PaintBands();
    void DrawFrame();
};
