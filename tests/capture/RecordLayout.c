/* The record header compiled as C, the way the capture libraries compile it: what C makes of
 * the layout, for the C++ side to compare. */
#include "capture/CaptureRecord.h"

#include "tests/capture/RecordLayout.h"

#include <string.h>

size_t CaptureRecordSizeInC(int which) {
    switch (which) {
    case kLayoutRecord:
        return sizeof(RecorderSettingsRecord);
    case kLayoutVideo:
        return sizeof(RecorderVideoBlock);
    case kLayoutAudio:
        return sizeof(RecorderAudioBlock);
    case kLayoutFont:
        return sizeof(CaptionFontRecord);
    default:
        return 0;
    }
}

/* A library's view: it reads the origin under the block's lock and the overlays' fields. */
int CaptureRecordReadInC(RecorderSettingsRecord* record, int32_t* x, int32_t* y) {
    if (!record || !record->video || !record->caption.text)
        return 0;
    if (pthread_mutex_lock(&record->video->originLock) != 0)
        return 0;
    *x = record->video->x;
    *y = record->video->y;
    pthread_mutex_unlock(&record->video->originLock);
    return record->caption.font.faceName[0] == 'A' && record->watermark.opacity == 100 &&
           record->timeStamp.textColor == 0x00FF00u && record->monitorCount == 2;
}

void CaptureRecordFillInC(unsigned char* bytes) {
    RecorderSettingsRecord record;
    memset(&record, 0, sizeof record);
    record.monitorCount = 0x11223344;
    record.webcamPosition = 9;
    record.timeStamp.backgroundColor = 0x00ABCDEFu;
    record.caption.font.weight = 700;
    memcpy(bytes, &record, sizeof record);
}
