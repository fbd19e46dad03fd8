// Message boxes and dialogs of a flow answered by the test: each box shown is recorded with its
// text and ended with the next scripted code.
#pragma once

#include "platform/mfc/DialogIndirect.h"
#include "platform/mfc/DialogItems.h"
#include "platform/mfc/ModalAnswers.h"
#include "platform/mfc/TestSupport.h"
#include "platform/win/TextConversion.h"
#include "settings/CustomMsgBox.h"

#include <string>
#include <vector>

class AnsweredBoxes {
public:
    // The next box shown ends with the code (IDOK, IDYES, IDNO, ...).
    void Answer(int code) {
        rf::mfc::test::AnswerNextDialog([this, code](HWND box) {
            rf::mfc::test::PumpMessages();
            wchar_t text[2048] = {};
            GetDlgItemText(box, CCustomMsgBox::kTextId, text, 2048);
            shown.push_back(WideToUtf8(text));
            EndDialog(box, code);
        });
    }
    std::vector<std::string> shown;
};
