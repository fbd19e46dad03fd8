// CAudioRecorderWnd: the audio recorder page of the library. Its recording controls come with the
// page's own work; until then no recording can run. Main thread only.
#pragma once

#include "library/TabPageItemBaseWnd.h"

class CAudioRecorderWnd : public CTabPageItemBaseWnd {
public:
    // Stops a running recording and finishes it as the stop command does; nothing when no
    // recording runs.
    virtual void StopRecording();
    void Refresh() override { RedrawNow(); }
    // The application closes: a running recording is stopped.
    void OnAppClosing() override { StopRecording(); }
    bool IsRecording() const { return m_recording; }

protected:
    bool m_recording = false;
};
