/*
 * Finds the version record of a shared object by walking the ELF section table on disk, without
 * loading the object. The size query and the copy each open and parse the file anew through
 * ReadVersionSection, so no state passes between them. VerQueryValueW then works only on the
 * caller's copy. Callers ask for the size, fetch the block, then query it.
 */
#include "platform/win/FileVersion.h"

#include "platform/win/NativePath.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <elf.h>
#include <fcntl.h>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {

// A version block is small; anything larger is not ours.
constexpr Elf64_Xword kMaxBlock = 4096;

// Owns one descriptor and closes it once; copying is deleted because two owners would close the
// same number twice. A failed open may be stored as -1.
class CFile {
public:
    explicit CFile(int fd) : m_fd(fd) {}
    ~CFile() {
        if (m_fd >= 0)
            close(m_fd);
    }
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    bool IsOpen() const { return m_fd >= 0; }
    // Loops because pread may deliver fewer bytes than asked. An end of file or an error before
    // the last byte fails the whole read, so a truncated file never passes as a complete one. The
    // descriptor's own position is not used.
    bool ReadAt(void* destination, std::size_t size, off_t offset) const {
        auto* out = static_cast<char*>(destination);
        while (size > 0) {
            const ssize_t done = pread(m_fd, out, size, offset);
            if (done <= 0)
                return false;
            out += done;
            size -= static_cast<std::size_t>(done);
            offset += done;
        }
        return true;
    }

private:
    int m_fd;
};

// The bytes of the version section of a 64-bit little-endian ELF file.
std::optional<std::vector<BYTE>> ReadVersionSection(LPCWSTR path) {
    if (path == nullptr || *path == L'\0') {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return std::nullopt;
    }
    const CFile file(open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.IsOpen()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return std::nullopt;
    }
    // Set ahead of the parsing so that each early return below reports "no version record"; only
    // the successful path clears it.
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    Elf64_Ehdr header{};
    // The section size must match because the table is read straight into an array of Elf64_Shdr.
    // The index test also rejects a file with no sections, so sections[e_shstrndx] below exists.
    if (!file.ReadAt(&header, sizeof header, 0) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB ||
        header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shstrndx >= header.e_shnum)
        return std::nullopt;
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    if (!file.ReadAt(sections.data(), sections.size() * sizeof(Elf64_Shdr),
                     static_cast<off_t>(header.e_shoff)))
        return std::nullopt;
    const Elf64_Shdr& names = sections[header.e_shstrndx];
    if (names.sh_size > (1u << 20))
        return std::nullopt;
    // The extra zero byte ends the last name even if the table in the file does not, which keeps
    // strcmp inside the buffer.
    std::vector<char> nameTable(names.sh_size + 1, '\0');
    if (!file.ReadAt(nameTable.data(), names.sh_size, static_cast<off_t>(names.sh_offset)))
        return std::nullopt;
    for (const Elf64_Shdr& section : sections) {
        if (section.sh_name >= names.sh_size ||
            std::strcmp(&nameTable[section.sh_name], RF_FILE_VERSION_SECTION) != 0)
            continue;
        // The first section with the right name decides. SHT_NOBITS sections occupy no bytes in
        // the file, so there would be nothing to read.
        if (section.sh_type == SHT_NOBITS || section.sh_size == 0 || section.sh_size > kMaxBlock)
            return std::nullopt;
        // Never shorter than the fixed part, so that reading it stays inside the block.
        std::vector<BYTE> block(std::max<std::size_t>(section.sh_size, sizeof(VS_FIXEDFILEINFO)));
        if (!file.ReadAt(block.data(), section.sh_size, static_cast<off_t>(section.sh_offset)))
            return std::nullopt;
        SetLastError(0);
        return block;
    }
    return std::nullopt;
}

} // namespace

DWORD GetFileVersionInfoSizeW(LPCWSTR path, LPDWORD handle) {
    if (handle != nullptr)
        *handle = 0;
    const auto block = ReadVersionSection(path);
    // A found block gives 52 to 4096 bytes, the lower bound coming from the padding to
    // VS_FIXEDFILEINFO, so 0 can only mean failure.
    return block ? static_cast<DWORD>(block->size()) : 0;
}

BOOL GetFileVersionInfoW(LPCWSTR path, DWORD /*handle*/, DWORD size, LPVOID data) {
    if (data == nullptr || size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto block = ReadVersionSection(path);
    if (!block)
        return FALSE;
    // Copies the smaller of the two sizes: a 60-byte block into a 52-byte buffer gives its first
    // 52 bytes.
    std::memcpy(data, block->data(), std::min<std::size_t>(size, block->size()));
    return TRUE;
}

BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length) {
    if (block == nullptr || subBlock == nullptr || buffer == nullptr ||
        (std::wcscmp(subBlock, L"\\") != 0 && std::wcscmp(subBlock, L"/") != 0))
        return FALSE;
    DWORD signature = 0;
    // Copied out rather than read through a DWORD pointer, since the caller's buffer need not be
    // aligned. The result handed back points into that buffer: nothing to free, and valid only as
    // long as the buffer.
    std::memcpy(&signature, block, sizeof signature);
    if (signature != kFixedFileInfoSignature)
        return FALSE;
    *buffer = const_cast<LPVOID>(block);
    if (length != nullptr)
        *length = sizeof(VS_FIXEDFILEINFO);
    return TRUE;
}
