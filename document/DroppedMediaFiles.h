// The media files of a desktop drop, as the timeline and the media bin read them.
#pragma once

#include "platform/win/String.h"

#include <vector>

class COleDataObject;

// The files of a desktop drop (of any length) whose media kind is known by name, and the other
// regular files, whose kind the import finds out; false when there are none, or no file list.
bool GetDroppedMediaFiles(const COleDataObject* data, std::vector<CString>& files);
