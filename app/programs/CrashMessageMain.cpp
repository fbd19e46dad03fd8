// reelforge-crash-message --caption CAPTION --text TEXT [--report PATH]: the editor starts it
// from its crash handler to tell the user, in the system's message box, that it must close.
#include "platform/mfc/MessageBox.h"
#include "platform/mfc/WinApp.h"
#include "platform/win/Log.h"
#include "platform/win/TextConversion.h"

#include <cstring>
#include <string>

int main(int argc, char** argv) {
    std::string caption, text, report;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--caption") == 0)
            caption = argv[i + 1];
        else if (std::strcmp(argv[i], "--text") == 0)
            text = argv[i + 1];
        else if (std::strcmp(argv[i], "--report") == 0)
            report = argv[i + 1];
    }
    if (text.empty())
        return 2;
    if (!report.empty())
        LogInfo("crash", "crash report %s", report.c_str());
    if (!AfxWinInit(argc, argv))
        return 1;
    MessageBox(nullptr, Utf8ToWide(text).c_str(), Utf8ToWide(caption).c_str(),
               MB_ICONWARNING | MB_OK);
    AfxWinTerm();
    return 0;
}
