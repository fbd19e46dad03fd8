// Time texts and the thousandths-count decoding shared by tooltips, panels and readers.
#pragma once

#include "document/TimeStamp.h"
#include "platform/win/String.h"

#include <cstdint>

// "h:mm:ss;ff" from the seconds and frames fields alone (thousandths and rate are not shown);
// a negative time keeps its signs per field, as in "0:00:-01;00".
CString FormatTimeCode(const CTimeStamp& time);

// A freeze-frame count of thousandths of a frame, read back at 30 per second.
CTimeStamp TimeStampFromThousandthsCount(std::int64_t count);
