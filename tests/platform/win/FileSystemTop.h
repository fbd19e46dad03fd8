// Runs a test's body in a child process whose file system top is a folder of the test's own, so
// that what the body does to "/" happens there (root only: chroot).
#pragma once

#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The body's exit status, or -1 when the child could not be started at `top`.
inline int RunWithFileSystemTopAt(const std::string& top, const std::function<int()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        if (chroot(top.c_str()) != 0 || chdir("/") != 0)
            _exit(255);
        _exit(body());
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) == 255)
        return -1;
    return WEXITSTATUS(status);
}

// The permission bits of the file system top as this process sees it.
inline unsigned FileSystemTopMode() {
    struct stat info {};
    return stat("/", &info) == 0 ? info.st_mode & 07777 : 0;
}
