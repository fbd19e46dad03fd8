// A PulseAudio server of the test's own, with two microphones and one output (whose monitor is a
// source too), reached through PULSE_SERVER while the object lives.
#pragma once

#include "platform/dsound/DirectSoundCapture.h"
#include "platform/win/Process.h"
#include "tests/platform/win/TempFolder.h"

#include <csignal>
#include <memory>
#include <optional>
#include <thread>
#include <unistd.h>

class PrivateSoundServer {
public:
    static constexpr const char* kProgram = "/usr/bin/pulseaudio";

    PrivateSoundServer()
        : m_home("HOME", m_folder.Path()), m_runtime("XDG_RUNTIME_DIR", m_folder.Path()),
          m_server("PULSE_SERVER", "unix:" + m_folder.File("native")) {
        if (access(kProgram, X_OK) != 0)
            return;
        m_process = CChildProcess::Start(
            kProgram,
            {"-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
             "--use-pid-file=no", "--log-target=stderr", "--log-level=error", "-L",
             "module-native-protocol-unix socket=" + m_folder.File("native") + " auth-anonymous=1",
             "-L",
             "module-null-sink sink_name=speakers sink_properties=device.description=Speakers",
             "-L", "module-null-source source_name=mic.one description=Studio_Mic", "-L",
             "module-null-source source_name=mic.two description=Headset_Mic"});
        // Until the server takes connections (it is started, so it comes up soon).
        for (int attempt = 0; m_process && attempt < 100 && !Answers(); ++attempt)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~PrivateSoundServer() {
        if (m_process) {
            kill(m_process->Pid(), SIGTERM);
            m_process->Wait(INFINITE);
        }
    }
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    bool Answers() const { return ListPulseAudioSources().has_value(); }

private:
    TempFolder m_folder;
    ScopedEnv m_home;
    ScopedEnv m_runtime;
    ScopedEnv m_server;
    std::unique_ptr<CChildProcess> m_process;
};
