/* What the C translation unit answers about the record header. */
#ifndef RF_TESTS_CAPTURE_RECORD_LAYOUT_H
#define RF_TESTS_CAPTURE_RECORD_LAYOUT_H

#include "capture/CaptureRecord.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { kLayoutRecord = 0, kLayoutVideo = 1, kLayoutAudio = 2, kLayoutFont = 3 };

size_t CaptureRecordSizeInC(int which);
/* 1 when C reads the fields the test set; x and y taken under the video block's lock. */
int CaptureRecordReadInC(RecorderSettingsRecord* record, int32_t* x, int32_t* y);
/* A zeroed record with a few fields set by C, as bytes (408 of them). */
void CaptureRecordFillInC(unsigned char* bytes);

#ifdef __cplusplus
}
#endif

#endif
