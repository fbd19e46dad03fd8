// CAMSNumericEdit: the masked field for numbers with at most a given count of digits before
// and after the decimal point; CAMSIntegerEdit takes no decimals. A negative whole-digit limit
// means no sign.
#pragma once

#include "controls/AMSEdit.h"

class CAMSNumericEdit : public CAMSEdit, public CAMSEdit::NumericBehavior {
    DECLARE_DYNAMIC(CAMSNumericEdit)

public:
    CAMSNumericEdit(int wholeDigits, int decimalDigits);

    CString NormalizeText() override { return ::CAMSEdit::NumericBehavior::NormalizeText(); }
    void RefreshText() override { CAMSEdit::RefreshText(); }
    bool AcceptsCharacter(wchar_t ch) override { return CAMSEdit::AcceptsCharacter(ch); }
    LRESULT PassToDefault() override { return CAMSEdit::PassToDefault(); }

protected:
    void OnRuleChar(wchar_t ch) override { HandleChar(ch); }
    void OnRuleKeyDown(UINT key) override { HandleKeyDown(key); }
    void OnRuleFocusLoss() override { HandleFocusLoss(); }
};

class CAMSIntegerEdit : public CAMSNumericEdit {
    DECLARE_DYNAMIC(CAMSIntegerEdit)

public:
    explicit CAMSIntegerEdit(int wholeDigits = 9) : CAMSNumericEdit(wholeDigits, 0) {}
};

// The value edits of the slider; the caller owns them and creates their windows.
CAMSIntegerEdit* CreateIntegerValueEdit();
CAMSNumericEdit* CreateDecimalValueEdit();
