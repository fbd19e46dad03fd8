/*
 * Formats times as text for display and passes thousandths counts on to CTimeStamp, which decodes
 * them.
 */
#include "document/TimeCode.h"

CString FormatTimeCode(const CTimeStamp& time) {
    const int s = time.seconds;
    CString text;
    text.Format(L"%.1d:%.2d:%.2d;%.2d", s / 3600, (s % 3600) / 60, s % 60, time.frames);
    return text;
}

CTimeStamp TimeStampFromThousandthsCount(std::int64_t count) {
    return CTimeStamp::FromThousandthsCount(count);
}
