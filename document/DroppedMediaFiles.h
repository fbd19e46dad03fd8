// The media files of a desktop drop, as the timeline and the media bin read them.
#pragma once

#include "platform/win/String.h"

#include <vector>

class COleDataObject;

// The files of a desktop drop (of any length) whose media kind is known; false when there are
// none, or no file list at all.
bool GetDroppedMediaFiles(const COleDataObject* data, std::vector<CString>& files);
