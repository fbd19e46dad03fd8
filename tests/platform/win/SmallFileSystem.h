// A file system of a few kilobytes mounted over a folder for one test (a tmpfs with size=), so
// that writes there fail with ENOSPC as on a full disk. Mounting takes root: without it the
// fixture says why and the test skips.
#pragma once

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

class SmallFileSystem {
public:
    SmallFileSystem(const std::string& folder, const std::string& size) : m_folder(folder) {
        const std::string options = "size=" + size + ",mode=0700";
        if (mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
            m_reason = "a small file system cannot be mounted at " + folder + ": " +
                       std::strerror(errno) + " (it takes root)";
        else
            m_mounted = true;
    }
    ~SmallFileSystem() {
        if (m_mounted)
            umount2(m_folder.c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool Mounted() const { return m_mounted; }
    const std::string& Reason() const { return m_reason; }

    // Fills every free byte with one file, so that the next write fails.
    void Fill() const {
        const int fd = open((m_folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        static const char block[4096] = {};
        while (fd >= 0 && write(fd, block, sizeof block) > 0) {
        }
        while (fd >= 0 && write(fd, block, 1) > 0) {
        }
        if (fd >= 0)
            close(fd);
    }

private:
    std::string m_folder;
    std::string m_reason;
    bool m_mounted = false;
};
