// Where the objects that processes of one user share live, and how Windows object names map
// onto them: lock files and sockets in the user's runtime folder, POSIX shared memory under a
// name that carries the user id. As on Windows, a name belongs to the graphical session it was
// made in unless it says "Global\": one user logged in twice has one runtime folder, so the
// session is told apart by the display the program shows on.
#pragma once

#include <string>
#include <string_view>

namespace rf::named {

// $XDG_RUNTIME_DIR when it is a folder of ours; otherwise /tmp/rf-<uid>, created with mode 0700.
// A folder owned by another user, a link, or one that others may enter is refused: the result
// is then empty.
std::string RuntimeFolder();

// A Windows object name as a file name: the "Global\" or "Local\" namespace prefix is dropped
// (objects are per user here) and separators become '_'.
std::string ObjectFileName(std::wstring_view name);

// The display this process shows on: $WAYLAND_DISPLAY, else $DISPLAY, else empty.
std::string SessionDisplay();

// ObjectFileName(name), led by the session's display ("s<display>-") unless the name says
// "Global\" or no display is known.
std::string SessionObjectName(std::wstring_view name);

// RuntimeFolder()/SessionObjectName(name); empty without a runtime folder.
std::string RuntimeObjectPath(std::wstring_view name);

// The POSIX shared-memory name "/rf-<uid>-<SessionObjectName(name)>".
std::string SharedMemoryName(std::wstring_view name);

// Whether a folder may hold our objects: a real folder (not a link) owned by uid that no one
// else may read, write or enter.
bool IsPrivateFolder(const std::string& path, unsigned uid);

} // namespace rf::named
