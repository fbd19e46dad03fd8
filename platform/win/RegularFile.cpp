#include "platform/win/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int OpenRegularFileForReading(const std::string& nativePath, bool* notRegular) {
    if (notRegular)
        *notRegular = false;
    const int fd = ::open(nativePath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // Checked on the open descriptor: the name may have been replaced since any earlier look.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        if (notRegular)
            *notRegular = true;
        return -1;
    }
    return fd;
}
