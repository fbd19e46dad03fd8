// An X server of the test's own (Xvfb on a display it picks itself), reached through DISPLAY
// while the object lives, with Qt's X11 platform chosen for the test program.
#pragma once

#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

class PrivateXServer {
public:
    static constexpr const char* kProgram = "/usr/bin/Xvfb";

    // extra: more of the server's arguments ("-extension", "MIT-SHM" ...).
    explicit PrivateXServer(const std::vector<std::string>& extra = {},
                            const char* screen = "1280x800x24") {
        int fds[2];
        if (access(kProgram, X_OK) != 0 || pipe(fds) != 0)
            return;
        const std::string fd = std::to_string(fds[1]);
        // Made before the fork: the child only closes, execs or exits.
        std::vector<const char*> argv{"Xvfb", "-displayfd", fd.c_str(), "-nolisten",
                                      "tcp",  "-screen",    "0",        screen};
        for (const std::string& a : extra)
            argv.push_back(a.c_str());
        argv.push_back(nullptr);
        m_pid = fork();
        if (m_pid == 0) {
            close(fds[0]);
            execv(kProgram, const_cast<char* const*>(argv.data()));
            _exit(127);
        }
        close(fds[1]);
        // The server writes its display number once it takes connections.
        std::string number;
        pollfd wait{fds[0], POLLIN, 0};
        char ch = 0;
        while (m_pid > 0 && poll(&wait, 1, 20000) > 0 && read(fds[0], &ch, 1) == 1 && ch != '\n')
            number += ch;
        close(fds[0]);
        if (!number.empty()) {
            m_display = ":" + number;
            setenv("DISPLAY", m_display.c_str(), 1);
            setenv("QT_QPA_PLATFORM", "xcb", 1);
        }
    }
    ~PrivateXServer() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    bool Running() const { return !m_display.empty(); }
    const std::string& Display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};
