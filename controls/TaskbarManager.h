// CTaskbarManager: the toolkit's progress on a window's taskbar button. Linux desktops have no
// taskbar progress a program can drive, so it keeps the state and the value of its window, for
// whoever asks, and has no visible effect. Any thread (a production reports from its own).
#pragma once

#include "platform/win/WinTypes.h"

#include <atomic>

enum TBPFLAG : int {
    TBPF_NOPROGRESS = 0x0,
    TBPF_INDETERMINATE = 0x1,
    TBPF_NORMAL = 0x2,
    TBPF_ERROR = 0x4,
    TBPF_PAUSED = 0x8,
};

class CTaskbarManager {
public:
    BOOL SetProgressState(HWND window, TBPFLAG state) {
        m_window = window;
        m_state = state;
        return TRUE;
    }
    // The value as completed of total (a percentage is out of 100).
    BOOL SetProgressValue(HWND window, ULONGLONG completed, ULONGLONG total) {
        m_window = window;
        m_completed = completed;
        m_total = total;
        return TRUE;
    }

    HWND GetWindow() const { return m_window; }
    TBPFLAG GetProgressState() const { return m_state; }
    ULONGLONG GetProgressCompleted() const { return m_completed; }
    ULONGLONG GetProgressTotal() const { return m_total; }

private:
    std::atomic<HWND> m_window{nullptr};
    std::atomic<TBPFLAG> m_state{TBPF_NOPROGRESS};
    std::atomic<ULONGLONG> m_completed{0};
    std::atomic<ULONGLONG> m_total{0};
};
