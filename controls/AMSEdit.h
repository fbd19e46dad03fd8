// CAMSEdit: an edit whose typing, cutting, pasting and text setting run through input rules
// (its Behavior), with a background colour and a lighter text colour while disabled.
// CAMSEdit::NumericBehavior holds the numeric rules: a limited count of digits before and after
// the locale's decimal point, an optional sign, and padding, trimming and a range check when
// the field is left.
#pragma once

#include "controls/QorEdit.h"
#include "platform/mfc/GdiObject.h"

#include <functional>

// Adds 100 (or amount) to each channel, capped at 255.
COLORREF LightenColor(COLORREF color, int amount);

class CAMSEdit : public CQorEdit {
    DECLARE_DYNAMIC(CAMSEdit)

public:
    class Behavior;
    class NumericBehavior;

    CBrush backgroundBrush;
    COLORREF textColor = RGB(0, 0, 0);
    int enabled = 1;
    int useDefaultColors = 0;

    void SetFillColor(COLORREF color);
    virtual void RefreshText();
    virtual CString NormalizeText();
    virtual bool AcceptsCharacter(wchar_t ch);

    // The default edit processing of the message being handled now.
    LRESULT PassToDefault();
    CString GetText() const;
    // What every focus loss starts with: the frame repaint and the default processing.
    void BaseFocusLoss() { QorKillFocus(m_current.wParam, m_current.lParam); }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    HBRUSH CtlColor(CDC* dc, UINT ctlColor) override;
    // The rules' hooks; the plain edit leaves them to the default processing.
    virtual void OnRuleChar(wchar_t) { PassToDefault(); }
    virtual void OnRuleKeyDown(UINT) { PassToDefault(); }
    virtual void OnRuleFocusLoss() { BaseFocusLoss(); }

private:
    MSG m_current{};
    COLORREF m_fillColor = RGB(255, 255, 255);
};

class CAMSEdit::Behavior {
public:
    explicit Behavior(CAMSEdit* served) : edit(served) {}
    virtual ~Behavior() = default;
    virtual CString NormalizeText() = 0;
    virtual void HandleChar(wchar_t ch) = 0;
    virtual void HandleKeyDown(UINT key) {
        PassToDefault();
        (void)key;
    }
    virtual void HandleFocusLoss() { PassToDefault(); }
    virtual void HandlePaste() { PassToDefault(); }
    virtual void SetMessageCaption(const CString& caption) { messageCaption = caption; }
    virtual void SetMessageHandler(std::function<void(CWnd*, const CString&)> handler) {
        messageHandler = std::move(handler);
    }
    virtual LRESULT PassToDefault() { return edit->PassToDefault(); }
    virtual void RefreshText() { edit->RefreshText(); }
    virtual bool AcceptsCharacter(wchar_t ch) { return edit->AcceptsCharacter(ch); }

    CAMSEdit* edit;
    int flags = 0;
    CString messageCaption = L"Kestra Reelforge";
    std::function<void(CWnd*, const CString&)> messageHandler;
};

class CAMSEdit::NumericBehavior : public CAMSEdit::Behavior {
public:
    enum Flag : int {
        kBeepOutOfRange = 0x0001,
        kBeepEmpty = 0x0002,
        kClampOutOfRange = 0x0004,
        kEmptyToZeroAndClamp = 0x0008,
        kRefocusOutOfRange = 0x0010,
        kRefocusEmpty = 0x0020,
        kReportOutOfRange = 0x0040,
        kReportEmpty = 0x0080,
        kPadWholeZeros = 0x0100,
        kPadDecimalZeros = 0x0200,
        kLeaveEmptyAlone = 0x0400,
        kTrimLeadingZeros = 0x0800,
        kNoNegative = 0x1000,
        kPointBeforeOverflowDigit = 0x2000,
        kAlwaysPadDecimals = 0x4000,
        kPadDecimalsOutsideTyping = 0x8000,
    };

    NumericBehavior(CAMSEdit* served, int wholeDigits, int decimalDigits);

    int wholeDigitLimit;
    int decimalDigitLimit;
    wchar_t negativeSign = L'-';
    wchar_t decimalPoint = L'.';
    wchar_t groupSeparator = L',';
    int digitsInGroup = 0;
    CString prefix;
    double minimum = -1.7976931348623157e308;
    double maximum = 1.7976931348623157e308;
    double step = 1.0;
    unsigned char adjusting = 0;
    int refocusAllowed = 1;

    void SetValueRange(double low, double high);
    bool ChangeFlags(int set, int clear);
    void AllowNegative(bool allow);
    void SetDecimalDigits(int count);
    void GetLocaleSymbols(wchar_t* point, wchar_t* separator) const;
    bool IsInRange() const;
    double GetValue() const;
    void ReportInvalidValue();

    CString NormalizeText() override;
    void HandleChar(wchar_t ch) override;
    void HandleKeyDown(UINT key) override;
    void HandleFocusLoss() override;

    // The digits, the first point and a leading sign of text: with '.' and '-' in standard form,
    // else with the locale's symbols.
    CString ExtractNumber(const CString& text, bool standardForm) const;
    void ClampText();
    CString FormatNumber(double value, bool trimmed) const;

private:
    CString ApplyGrouping(const CString& number) const;
    void RenormalizeKeepingCaret(int previousSeparators);
    int CountSeparators(const CString& text) const;
    void Overtype(int start, int end, int length, const CString& with);
    bool NegativesAllowed() const { return !(flags & kNoNegative); }
};
