// What every command test stands on: a main window that records the document-changed message,
// the document made current and listened to by a recording observer, and an empty history.
#pragma once

#include "NotificationTestSupport.h"
#include "document/CurrentDocument.h"
#include "editing/CommandHistory.h"
#include "platform/mfc/TestSupport.h"
#include "platform/mfc/WinApp.h"
#include "tests/platform/mfc/RecordingWnd.h"

#include <gtest/gtest.h>

class CommandWindow {
protected:
    ::testing::AssertionResult AttachCommandWindow(CTDocument& document) {
        if (!main.CreatePopup({0, 0, 200, 100}))
            return ::testing::AssertionFailure() << "the main window could not be made";
        app.m_pMainWnd = &main;
        SetCurrentDocument(&document);
        document.Register(&observer);
        CCommandHistory::Destroy();
        return ::testing::AssertionSuccess();
    }
    void DetachCommandWindow() {
        CCommandHistory::Destroy();
        SetCurrentDocument(nullptr);
        app.m_pMainWnd = nullptr;
        main.DestroyWindow();
    }

    CWinApp app{L"test_editing"};
    RecordingWnd main;
    RecordingObserver observer;
};
