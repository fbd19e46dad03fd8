#include "library/AudioRecorderWnd.h"

void CAudioRecorderWnd::StopRecording() {
    if (!m_recording)
        return;
    m_recording = false;
}
