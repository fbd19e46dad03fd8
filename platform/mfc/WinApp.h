// The application object: one per program, created before AfxWinInit, reached through
// AfxGetApp. It owns the message loop of the main thread (over the window system's event loop)
// and its idle processing. Main thread only.
#pragma once

#include "platform/mfc/WinUser.h"
#include "platform/win/String.h"

class CWnd;

class CWinThread {
public:
    CWinThread() = default;
    virtual ~CWinThread() = default;
    CWinThread(const CWinThread&) = delete;
    CWinThread& operator=(const CWinThread&) = delete;

    CWnd* m_pMainWnd = nullptr;
    DWORD m_nThreadID = 0;

    virtual BOOL InitInstance() { return TRUE; }
    virtual int ExitInstance() { return 0; }
    // Runs the message loop until PostQuitMessage; calls OnIdle whenever the queue empties.
    virtual int Run();
    // Walks from the message's window up to its top-level window, asking each; TRUE swallows
    // the message.
    virtual BOOL PreTranslateMessage(MSG* msg);
    // lCount counts the calls since the queue last had a message; TRUE asks for another call.
    virtual BOOL OnIdle(LONG count);
    // A posted message without a window (PostThreadMessage, SetTimer without a window).
    virtual void OnThreadMessage(MSG* msg);
    CWnd* GetMainWnd() const { return m_pMainWnd; }
};

// What the command line asks of the framework: its first plain argument as the file to open.
class CCommandLineInfo {
public:
    enum { FileNew = 0, FileOpen = 1, FileNothing = 5 };
    virtual ~CCommandLineInfo() = default;
    // One argument after the program's name; flag arguments ("-x") come without their sign,
    // and the first plain one is the file.
    virtual void ParseParam(const wchar_t* param, BOOL flag, BOOL last);

    int m_nShellCommand = FileNew;
    CString m_strFileName;
};

class CWinApp : public CWinThread {
public:
    // Registers itself as the application; the last one constructed wins.
    explicit CWinApp(LPCWSTR appName = nullptr);
    ~CWinApp() override;
    // The company key under which the program's own settings live; the profile name becomes
    // the application's name.
    void SetRegistryKey(LPCWSTR key);
    // Hands every argument of the program's command line to the record, in order.
    void ParseCommandLine(CCommandLineInfo& info) const;

    CString m_pszAppName;
    CString m_pszRegistryKey;
    CString m_pszProfileName;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
// The program's module handle: one non-null value that stands for the program and its
// resources wherever an instance is asked for.
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
// Starts the window system on the main thread: the program's font rules, then the
// application, with numbers in the "C" locale. FALSE when no display can be opened.
BOOL AfxWinInit(int argc, char** argv);
// Ends what AfxWinInit started; windows still alive are destroyed first.
void AfxWinTerm();
// Main thread. Serves what is waiting now (posted and sent messages, painting, timers that are
// due) without waiting for more: a long step of the main thread lets its windows paint.
void AfxServePendingMessages();
// Main thread. Serves messages as they come until `ms` milliseconds of the current clock have
// passed (a Sleep that keeps the windows alive).
void AfxServeMessagesFor(DWORD ms);
// InitInstance, Run, ExitInstance of the application object.
int AfxWinMain(int argc, char** argv);
