// CAudioRecorderWnd: the audio recorder page of the library. Below its title header it holds the
// audio recorder pane, which records; the main frame forwards device arrivals and removals to
// the page and tells it when the application closes. Main thread only.
#pragma once

#include "library/AudioRecorderLibrarySubWnd.h"
#include "library/TabPageItemBaseWnd.h"

#include <memory>

class CAudioRecorderWnd : public CTabPageItemBaseWnd {
public:
    CAudioRecorderWnd();
    ~CAudioRecorderWnd() override;

    void Refresh() override;
    // The application closes: the pane shuts down, and a running recording is stopped and
    // offered for saving.
    void OnAppClosing() override;
    // Stops a running recording as the application closes; nothing when none runs.
    void StopRecording() { OnAppClosing(); }
    void LayoutChildren(const RECT& client) override;

    CAudioRecorderLibrarySubWnd* GetPane() const { return m_pane.get(); }
    bool IsRecording() const { return m_pane && m_pane->IsRecording(); }

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    std::unique_ptr<CAudioRecorderLibrarySubWnd> m_pane;
};
