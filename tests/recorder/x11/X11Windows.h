// What the tests of the real programs on this program's X server share: a shell command's
// output, a bounded wait, and a window found by its title with xdotool.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

inline std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        pclose(pipe);
    }
    return out;
}

// Waits up to `rounds` tenths of a second for done().
inline bool Await(const std::function<bool()>& done, int rounds = 300) {
    for (int i = 0; i < rounds; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return done();
}

inline std::string FirstWindow(const char* name) {
    std::istringstream ids(
        Shell(std::string("/usr/bin/xdotool search --name '") + name + "' 2>/dev/null"));
    std::string id;
    ids >> id;
    return id;
}
