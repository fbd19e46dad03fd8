// The working folders recordings are written into while they run ("reelcapture-XXXXXX" in the
// temporary folder), who holds them, and what a folder left behind by a recorder that was
// killed (or a save that failed) still holds.
#pragma once

#include <filesystem>
#include <vector>

namespace recorder {

inline constexpr char kWorkingFolderPrefix[] = "reelcapture-";

// A recorder's hold on its working folder for as long as it lives: an exclusive lock on the
// folder's ".owner" file, which the system drops with the process however it ends.
class CWorkingFolderClaim {
public:
    CWorkingFolderClaim() = default;
    // Takes the folder's lock without waiting; Held() tells whether it was had.
    explicit CWorkingFolderClaim(const std::filesystem::path& folder);
    ~CWorkingFolderClaim();
    CWorkingFolderClaim(const CWorkingFolderClaim&) = delete;
    CWorkingFolderClaim& operator=(const CWorkingFolderClaim&) = delete;
    CWorkingFolderClaim(CWorkingFolderClaim&& other) noexcept;
    CWorkingFolderClaim& operator=(CWorkingFolderClaim&& other) noexcept;

    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// The files of a working folder, empty where there is none.
struct WorkingFiles {
    std::filesystem::path video;       // screen-*.mp4
    std::filesystem::path microphone;  // Microphone-*.wav
    std::filesystem::path systemSound; // SystemSound-*.wav
};
WorkingFiles FindWorkingFiles(const std::filesystem::path& folder);

// This user's working folders in the temporary folder that hold a recording and that no
// running recorder holds, oldest first.
std::vector<std::filesystem::path> FindLeftWorkingFolders(const std::filesystem::path& tempFolder);

} // namespace recorder
