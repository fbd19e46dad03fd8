/*
 * Gives a codec one run of bytes, either borrowed from the caller or read whole from a regular
 * file into its own vector. Load picks the source and sends a wide path through Utf8Path to
 * LoadPath; both ways end by setting the same pointer and size.
 */
#include "plugins/modules/ImageBytes.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace rfmod {

// Treats each wchar_t as a whole code point, so it needs the 32-bit type. For example 0x20AC
// becomes E2 82 AC. A null path gives an empty string.
std::string Utf8Path(const wchar_t* path) {
    std::string out;
    for (const wchar_t* at = path; at != nullptr && *at != 0; ++at) {
        const auto c = static_cast<std::uint32_t>(*at);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::int32_t ImageBytes::Load(const PlugInOpenParams& params) {
    if (params.data != nullptr) {
        std::size_t size = params.size;
        if (params.read != nullptr) {
            // The callback may deliver less than it was asked for: with size 1000 and available
            // 600, only 600 bytes are used.
            std::int32_t available = 0;
            if (params.read(params.source, params.size, &available, nullptr) == 0 && available <= 0)
                return kModuleCannotRead;
            if (available >= 0 && static_cast<std::size_t>(available) < size)
                size = static_cast<std::size_t>(available);
        }
        // The bytes are not copied, so the caller must keep them in place while the image is open.
        m_data = params.data;
        m_size = size;
        return kModuleOk;
    }
    if (params.path == nullptr || *params.path == 0)
        return kModuleBadArguments;
    return LoadPath(Utf8Path(params.path).c_str());
}

std::int32_t ImageBytes::LoadPath(const char* path) {
    if (path == nullptr || *path == 0)
        return kModuleBadArguments;
    // Never waits in the open: a FIFO without a writer would hang the caller, and the type
    // check below refuses it anyway.
    const int file = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file < 0)
        return kModuleCannotRead;
    struct stat info {};
    std::int32_t result = kModuleOk;
    // Sizes up to and including 4 GiB pass; the test comes before the resize, so a larger file
    // costs no memory.
    if (::fstat(file, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > (1ll << 32)) {
        result = kModuleCannotRead;
    } else {
        try {
            m_owned.resize(static_cast<std::size_t>(info.st_size));
            std::size_t done = 0;
            while (done < m_owned.size()) {
                // A read may return fewer bytes than asked, so each one continues at done.
                const ssize_t got = ::read(file, m_owned.data() + done, m_owned.size() - done);
                if (got < 0 && errno == EINTR)
                    continue;
                if (got <= 0)
                    break;
                done += static_cast<std::size_t>(got);
            }
            // Shrinks to what really arrived, in case the file became shorter after fstat.
            m_owned.resize(done);
        } catch (const std::bad_alloc&) {
            result = kModuleOutOfMemory;
        }
    }
    ::close(file);
    m_data = m_owned.data();
    m_size = m_owned.size();
    return result;
}

} // namespace rfmod
