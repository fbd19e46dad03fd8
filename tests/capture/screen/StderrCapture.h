// Standard error captured for a test of the capture libraries, whose log lines go there.
#pragma once

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

// Standard error while the object lives, for the library's log lines.
class StderrCapture {
public:
    StderrCapture()
        : path_(std::filesystem::temp_directory_path() /
                ("capture-log-" + std::to_string(getpid()))) {
        std::fflush(stderr);
        saved_ = dup(2);
        const int fd = ::open(path_.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
        dup2(fd, 2);
        ::close(fd);
    }
    ~StderrCapture() {
        Restore();
        std::filesystem::remove(path_);
    }
    std::string Text() {
        Restore();
        std::ifstream in(path_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    void Restore() {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }
    std::filesystem::path path_;
    int saved_ = -1;
};
