/*
 * Starts helper programs, answers message boxes, loads the built theme and runs the kill test for
 * project saves. The kill test first has the helper save once to the end, then lets the kill
 * harness start it again and again, and reads the project file after each kill. While a child is
 * awaited, pending messages are served here, so a child that needs an answer from this process
 * does not hang.
 */
#include "tests/app/AppTestSupport.h"

#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "document/ProjectFile.h"
#include "platform/mfc/ModalAnswers.h"
#include "platform/mfc/WinApp.h"
#include "settings/CustomMsgBox.h"

#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

pid_t SpawnChild(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    // posix_spawn finds the end of the list by this null; the other entries point into the
    // caller's strings, which outlive the call.
    argv.push_back(nullptr);
    pid_t child = 0;
    // The child gets the current environment, so the private folders an AppFolders has set apply
    // to it too. The program path is used as given, without a search of PATH.
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    return child;
}

int RunChildServing(const std::vector<std::string>& arguments) {
    const pid_t child = SpawnChild(arguments);
    if (child < 0)
        return -1;
    int status = 0;
    for (;;) {
        // WNOHANG returns 0 at once while the child still runs, which leaves the loop free to
        // serve messages between checks, about every 2 ms.
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            break;
        if (done < 0)
            return -1;
        AfxServePendingMessages();
        usleep(2000);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void AnswerNextProgramBox(int result, ShownBox* shown) {
    rf::mfc::test::AnswerNextDialog([result, shown](HWND dialog) {
        auto* box = dynamic_cast<CCustomMsgBox*>(CWnd::FromHandle(dialog));
        // Any other dialog is closed and shown stays untouched, so a test can tell that its box
        // never came.
        if (!box) {
            ::SendMessage(dialog, WM_CLOSE, 0, 0);
            return;
        }
        if (shown) {
            shown->shown = true;
            shown->caption = box->m_strCaption.GetString();
            shown->text = box->m_strText.GetString();
            shown->buttonSet = box->m_nButtonSet;
            shown->sizeClass = box->m_nSizeClass;
            shown->icon = box->m_hIconBitmap;
        }
        box->EndDialog(result);
    });
}

void UseBuiltTheme() {
    CDpiScale::SetScreenDpi(96, 96);
    CUITheme::SetThemeFolder(CString(RF_TEST_THEME_DIR));
    // Released after the folder is set, so that Initialize loads the theme from the new folder.
    CUITheme::Release();
    CUITheme::Initialize(0);
}

void KillSavesAtRandomMoments(const std::string& role, const std::string& target,
                              const std::string& file, int tracks, const KillPlan& plan) {
    // The last good file every kill must leave whole, or the new one.
    if (RunChildServing({RF_TEST_SAVE_CHILD, role, target, std::to_string(tracks), "once"}) != 0) {
        ADD_FAILURE() << "the first save failed";
        return;
    }
    KillPlan fromReady = plan;
    fromReady.readyFile = file + ".ready";
    KillAtRandomMoments(
        RF_TEST_SAVE_CHILD,
        [&](int) {
            return std::vector<std::string>{role, target, std::to_string(tracks), "ready",
                                            fromReady.readyFile};
        },
        fromReady,
        [&](int) {
            Json::Value root;
            ASSERT_TRUE(ReadProjectJson(CString(file.c_str()), root)) << "a broken file stayed";
            EXPECT_EQ(root["projectsetting"]["isautosave"], role == "autosave" ? 1 : 0);
            const int count = root["timeline"]["trackcount"].asInt();
            // The two projects written in turn differ by one track: with tracks = 5 the count must
            // be 7 or 8.
            EXPECT_TRUE(count == tracks + 2 || count == tracks + 3) << count;
            // The stored count and the real list must agree, which a mixture of both projects
            // would break.
            EXPECT_EQ(root["timeline"]["tracks"].size(), static_cast<unsigned>(count));
        });
}
