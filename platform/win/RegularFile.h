// Opening a file for reading only when it is a regular file, without ever waiting: a FIFO
// without a writer or a device would otherwise hang or do something on open.
#pragma once

#include <string>

// A descriptor open for reading, or -1. When the open itself fails errno says why and
// *notRegular is false; when the path names anything but a regular file the descriptor is
// closed again and *notRegular is true.
int OpenRegularFileForReading(const std::string& nativePath, bool* notRegular = nullptr);
