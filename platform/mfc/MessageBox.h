// The system's message box, for the messages that come before the program's own box exists
// (start-up failures, the crash path). Its buttons carry the toolkit's texts (ToolkitTexts.h). In
// tests the next box can be answered by script.
#pragma once

#include "platform/mfc/WinControls.h"

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_RETRYCANCEL = 0x00000005;
constexpr UINT MB_TYPEMASK = 0x0000000F;
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x00000040;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_ICONMASK = 0x000000F0;
constexpr UINT MB_DEFBUTTON2 = 0x00000100;
constexpr UINT MB_DEFBUTTON3 = 0x00000200;
constexpr UINT MB_SYSTEMMODAL = 0x00001000;
// Modal for the whole program, like any box here; accepted for the programs that ask for it.
constexpr UINT MB_TASKMODAL = 0x00002000;
// Brought to the foreground, like any box here.
constexpr UINT MB_SETFOREGROUND = 0x00010000;
constexpr UINT MB_TOPMOST = 0x00040000;

// The button pressed (IDOK, IDCANCEL, IDYES, ...). Closing the box counts as Cancel where there
// is one, and as the only button of an MB_OK box.
int MessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
// With the application's name as the caption and the main window as the owner.
int AfxMessageBox(LPCWSTR text, UINT type = MB_OK, UINT helpId = 0);
// The prompt is the string resource of the id.
int AfxMessageBox(UINT promptId, UINT type = MB_OK, UINT helpId = UINT(-1));
