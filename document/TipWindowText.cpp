/*
 * Turns a written backslash-n into a line feed and drops carriage returns.
 */
#include "document/TipWindowText.h"

CString MakeTipWindowBody(const CString& body) {
    CString text = body;
    text.Replace(L"\\n", L"\n");
    text.Remove(L'\r');
    return text;
}
