// A Wayland-like desktop of the test's own: a private session bus (dbus-daemon with our own
// configuration), a private PipeWire with WirePlumber, both in a runtime folder of their own,
// and the fake desktop portal (fake_portal.py) on that bus, whose screen cast streams the
// producer's pictures. The environment points at them while the object lives; the user's own
// session is never reached.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace rf::testing {

class PortalDesktop {
public:
    // portalEnvironment: the fake portal's FAKE_PORTAL_* settings.
    explicit PortalDesktop(const std::map<std::string, std::string>& portalEnvironment = {}) {
        char pattern[] = "/tmp/portal-desktop-XXXXXX";
        if (!mkdtemp(pattern))
            return;
        folder_ = pattern;
        runtime_ = folder_ + "/runtime";
        std::filesystem::create_directory(runtime_);
        std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
        log_ = folder_ + "/portal-log.jsonl";
        Set("XDG_RUNTIME_DIR", runtime_);
        Set("PIPEWIRE_RUNTIME_DIR", runtime_);
        // A test with a registry of its own keeps it.
        if (!std::getenv("QOR_REGISTRY_PATH"))
            Set("QOR_REGISTRY_PATH", folder_ + "/registry.sqlite3");
        Set("WAYLAND_DISPLAY", "wayland-test");
        Unset("DISPLAY");
        if (!StartBus() || !StartPipeWire())
            return;
        std::map<std::string, std::string> portal = portalEnvironment;
        portal["FAKE_PORTAL_LOG"] = log_;
        portal["FAKE_PORTAL_PRODUCER"] = RF_TEST_PORTAL_PRODUCER;
        for (const auto& [name, value] : portal)
            Set(name.c_str(), value);
        std::string ready;
        // Debian's own interpreter, which has the GObject bindings.
        portalPid_ = Spawn({"/usr/bin/python3", RF_TEST_FAKE_PORTAL}, &ready);
        ready_ = portalPid_ > 0 && ready == "ready";
        if (!ready_)
            error_ = "the fake portal did not start";
    }
    ~PortalDesktop() {
        for (pid_t pid : {portalPid_, wireplumberPid_, pipewirePid_, busPid_})
            Stop(pid);
        for (const auto& [name, value] : saved_) {
            if (value.first)
                setenv(name.c_str(), value.second.c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        std::error_code ec;
        if (!folder_.empty())
            std::filesystem::remove_all(folder_, ec);
    }
    PortalDesktop(const PortalDesktop&) = delete;
    PortalDesktop& operator=(const PortalDesktop&) = delete;

    bool Ready() const { return ready_; }
    const std::string& Error() const { return error_; }
    const std::string& Folder() const { return folder_; }
    // The fake portal's calls, one JSON object a line.
    std::string Log() const {
        std::ifstream in(log_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The lines of the log that record the call.
    std::vector<std::string> Calls(const std::string& call) const {
        std::vector<std::string> lines;
        std::istringstream in(Log());
        for (std::string line; std::getline(in, line);)
            if (line.find("\"call\": \"" + call + "\"") != std::string::npos)
                lines.push_back(line);
        return lines;
    }
    // A method of the fake portal's test interface, through gdbus.
    bool Steer(const std::string& method, const std::vector<std::string>& args = {}) {
        std::vector<std::string> argv{"gdbus",
                                      "call",
                                      "--session",
                                      "--dest",
                                      "org.freedesktop.portal.Desktop",
                                      "--object-path",
                                      "/org/freedesktop/portal/desktop",
                                      "--method",
                                      "org.reelforge.FakePortal." + method};
        argv.insert(argv.end(), args.begin(), args.end());
        const pid_t pid = Spawn(argv, nullptr);
        int status = 0;
        return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
    }

private:
    void Set(const char* name, const std::string& value) {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            saved_[name] = {old != nullptr, old ? old : ""};
        }
        setenv(name, value.c_str(), 1);
    }
    void Unset(const char* name) {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            saved_[name] = {old != nullptr, old ? old : ""};
        }
        unsetenv(name);
    }

    bool StartBus() {
        const std::string config = folder_ + "/bus.conf";
        std::ofstream(config)
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\""
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:dir="
            << runtime_
            << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
               "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
               "<allow own=\"*\"/></policy></busconfig>\n";
        std::string address;
        busPid_ = Spawn({"dbus-daemon", "--config-file=" + config, "--nofork", "--print-address=1"},
                        &address);
        if (busPid_ <= 0 || address.empty()) {
            error_ = "dbus-daemon did not start";
            return false;
        }
        Set("DBUS_SESSION_BUS_ADDRESS", address);
        return true;
    }

    bool StartPipeWire() {
        pipewirePid_ = Spawn({"pipewire"}, nullptr);
        // The server is ready once its socket is there.
        const std::string socket = runtime_ + "/pipewire-0";
        for (int i = 0; i < 500 && !std::filesystem::exists(socket); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!std::filesystem::exists(socket)) {
            error_ = "pipewire did not start";
            return false;
        }
        wireplumberPid_ = Spawn({"wireplumber"}, nullptr);
        // WirePlumber links streams; it is there once it shows as a client of the server.
        for (int i = 0; i < 100; ++i) {
            std::string clients;
            const pid_t pid = Spawn({"pw-cli", "ls", "Client"}, &clients, true);
            if (pid > 0)
                waitpid(pid, nullptr, 0);
            if (clients.find("\"WirePlumber\"") != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        error_ = "wireplumber did not start";
        return false;
    }

    // Starts the program with the current environment; with firstLine, waits for its first line
    // of output (everything, with all), then leaves the rest to /dev/null.
    static pid_t Spawn(const std::vector<std::string>& args, std::string* firstLine,
                       bool all = false) {
        std::vector<char*> argv;
        std::vector<std::string> copies = args;
        for (std::string& a : copies)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int fds[2] = {-1, -1};
        if (firstLine && pipe(fds) != 0)
            return -1;
        const pid_t parent = getpid();
        const pid_t pid = fork();
        if (pid == 0) {
            // Ends with the test, also when the test is killed.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent)
                _exit(1);
            const int out = firstLine ? fds[1] : open("/dev/null", O_WRONLY);
            dup2(out, 1);
            if (firstLine)
                close(fds[0]);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        if (!firstLine)
            return pid;
        close(fds[1]);
        pollfd wait{fds[0], POLLIN, 0};
        char ch = 0;
        while (pid > 0 && poll(&wait, 1, 20000) > 0 && read(fds[0], &ch, 1) == 1 &&
               (all || ch != '\n'))
            *firstLine += ch;
        close(fds[0]);
        return pid;
    }

    static void Stop(pid_t pid) {
        if (pid <= 0)
            return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }

    std::string folder_;
    std::string runtime_;
    std::string log_;
    std::string error_;
    bool ready_ = false;
    pid_t busPid_ = -1;
    pid_t pipewirePid_ = -1;
    pid_t wireplumberPid_ = -1;
    pid_t portalPid_ = -1;
    std::map<std::string, std::pair<bool, std::string>> saved_;
};

} // namespace rf::testing
