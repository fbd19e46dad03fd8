/* The settings record that the recorder (and the editor's audio-recorder pane) hands the two
 * capture libraries by address, its blocks, the callbacks it carries and the libraries' export
 * names. Plain C, so the libraries and the programs compile against one definition; every size
 * and offset is pinned below. Fixed-width fields, little-endian, 8-byte aligned: x86-64 only.
 *
 * Strings are pointers to NUL-terminated UTF-16 text and never null: an empty text is a pointer
 * to one zero unit. Strings the host sets stay in place while the libraries record; strings a
 * library sets point to its own text, valid until FreeVideoRecorder (screen) or until the
 * library is unloaded (sound). Bytes not named are zero. */
#ifndef RF_CAPTURE_CAPTURE_RECORD_H
#define RF_CAPTURE_CAPTURE_RECORD_H

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

#if !defined(__x86_64__)
#error "The capture record layout is fixed for x86-64."
#endif

#ifdef __cplusplus
#define RF_RECORD_ASSERT(condition) static_assert(condition, #condition)
#define RF_RECORD_ALIGNOF(type) alignof(type)
extern "C" {
#else
#define RF_RECORD_ASSERT(condition) _Static_assert(condition, #condition)
#define RF_RECORD_ALIGNOF(type) _Alignof(type)
#endif

/* A font as the overlays take it: the Windows LOGFONTW layout with a UTF-16 face name. */
typedef struct CaptionFontRecord {
    int32_t height; /* negative: the character height in pixels */
    int32_t width;
    int32_t escapement;
    int32_t orientation;
    int32_t weight;
    uint8_t italic;
    uint8_t underline;
    uint8_t strikeOut;
    uint8_t charSet;
    uint8_t outPrecision;
    uint8_t clipPrecision;
    uint8_t quality;
    uint8_t pitchAndFamily;
    uint16_t faceName[32]; /* UTF-16, terminated */
} CaptionFontRecord;

/* A decoded picture: 32-bit BGRA, premultiplied, top row first, owned by the host. */
typedef struct RecorderPicture {
    int32_t width;
    int32_t height;
    int32_t rowBytes;
    int32_t reserved;
    const uint8_t* pixels;
} RecorderPicture;

/* Called for every 32-bit frame on the screen library's thread: rows of width x 4 bytes, row y
 * at byte y x width x 4. */
typedef void (*RecorderWebcamOverlayProc)(void* frame, int32_t width, int32_t height,
                                          int32_t bitsPerPixel, void* context);
/* Polled by the sound library: stores non-zero into *lost when the chosen microphone is gone,
 * and returns the same; the library ignores the result. */
typedef int32_t (*RecorderMicrophoneLostProc)(int32_t* lost, void* context);

typedef struct CaptureCaptionBlock {
    int32_t shown;
    int32_t backgroundTransparent;
    int32_t reserved;
    int32_t position; /* 1-9, row by row from the top left */
    const uint16_t* text;
    CaptionFontRecord font;
    uint32_t textColor; /* 0x00BBGGRR */
    uint32_t backgroundColor;
    uint32_t padding;
} CaptureCaptionBlock;

typedef struct CaptureWatermarkBlock {
    int32_t shown;
    int32_t reserved;
    int32_t position;
    int32_t opacity; /* percent */
    const uint16_t* imagePath;
    const RecorderPicture* picture;
    /* Left null by our libraries; the host frees only what it made. */
    const RecorderPicture* secondPicture;
} CaptureWatermarkBlock;

typedef struct CaptureTimeStampBlock {
    int32_t shown;
    int32_t backgroundTransparent;
    int32_t reserved;
    int32_t position;
    CaptionFontRecord font;
    uint32_t textColor;
    uint32_t backgroundColor;
} CaptureTimeStampBlock;

typedef struct RecorderVideoBlock {
    int32_t constant00;
    int32_t unused04;
    int32_t constant08;
    int32_t constant0C;
    int32_t width; /* even */
    int32_t height;
    /* The capture origin in screen coordinates, read and written only under originLock: the
     * recording border moves it while the library records. */
    int32_t x;
    int32_t y;
    int32_t constant20; /* 7000 */
    int32_t constant24; /* 5 */
    int32_t constant28; /* 0 */
    int32_t constant2C; /* 1 */
    int32_t constant30; /* 200 */
    int32_t framesPerSecond;
    const uint16_t* videoFile; /* set by the library */
    int32_t useHardwareEncoder;
    int32_t hardwareEncoderKind;
    uint8_t unused48[24];
    /* Made by the host with the block, destroyed with it. */
    pthread_mutex_t originLock;
} RecorderVideoBlock;

typedef struct RecorderAudioBlock {
    int32_t microphoneDevice; /* -1: none chosen */
    int32_t channels;
    int32_t bitsPerSample;
    int32_t samplesPerSecond;
    int32_t constant10; /* 100 */
    int32_t constant14; /* 0 */
    int32_t constant18; /* 1 */
    int32_t recordSystemSound;
    int32_t recordMicrophone;
    int32_t systemSoundAbsent; /* set by the library */
    int32_t constant28;
    int32_t unused2C;
    const uint16_t* microphoneFile;  /* set by the library */
    const uint16_t* systemSoundFile; /* set by the library */
} RecorderAudioBlock;

typedef struct RecorderSettingsRecord {
    const uint16_t* tempFolder;
    const uint16_t* targetPath;
    const uint16_t* thirdString;
    int32_t audio;
    int32_t constant1C; /* 1 */
    int32_t constant20; /* 0 */
    int32_t webcamOverlay;
    uintptr_t engineValue;
    RecorderVideoBlock* video;
    RecorderAudioBlock* sound;
    RecorderWebcamOverlayProc webcamCallback;
    void* webcamContext;
    RecorderMicrophoneLostProc microphoneLostCallback;
    void* microphoneLostContext;
    int32_t webcamSizePercent;
    int32_t webcamPosition;
    CaptureCaptionBlock caption;
    CaptureWatermarkBlock watermark;
    CaptureTimeStampBlock timeStamp;
    uint32_t padding184;
    uint64_t reserved;
    int32_t monitorCount;
    uint32_t padding194;
} RecorderSettingsRecord;

/* The libraries, loaded from the program folder by absolute path. */
#define RF_SCREEN_CAPTURE_LIBRARY "GrabixRecorder.so"
#define RF_SOUND_CAPTURE_LIBRARY "GrabixAudioRecorder.so"

/* Exports: C linkage, found with dlsym. */
typedef void (*RecorderInitProc)(RecorderSettingsRecord* record);
typedef void (*RecorderStepProc)(void);
typedef void (*RecorderProgressWindowProc)(void* window);
/* Why the screen library cannot record or stopped recording by itself: NUL-terminated UTF-16
 * text of the library's, valid until the next call, Init or Free; empty while all is well. */
typedef const uint16_t* (*RecorderFailureProc)(void);

#define RF_EXPORT_INIT_VIDEO_RECORDER "InitVideoRecorder"
#define RF_EXPORT_START_VIDEO_RECORDER "StartVideoRecorder"
#define RF_EXPORT_PAUSE_VIDEO_RECORDER "PauseVideoRecorder"
#define RF_EXPORT_STOP_VIDEO_RECORDER "StopVideoRecorder"
#define RF_EXPORT_WAIT_VIDEO_STOP_EVENT_END "WaitVideoStopEventEnd"
#define RF_EXPORT_SET_PROGRESS_HWND "SetProgressHwnd"
#define RF_EXPORT_MERGE_VIDEO_AND_AUDIO "MergeVideoAndAudio"
#define RF_EXPORT_FREE_VIDEO_RECORDER "FreeVideoRecorder"
#define RF_EXPORT_GET_VIDEO_RECORDER_FAILURE "GetVideoRecorderFailure" /* optional */
#define RF_EXPORT_INIT_AUDIO_RECORDER "InitAudioRecorder"
#define RF_EXPORT_START_AUDIO_RECORDER "StartAudioRecorder"
#define RF_EXPORT_PAUSE_AUDIO_RECORDER "PauseAudioRecorder"
#define RF_EXPORT_STOP_AUDIO_RECORDER "StopAudioRecorder"
#define RF_EXPORT_WAIT_AUDIO_STOP_EVENT_END "WaitAudioStopEventEnd"

#define RF_CAPTURE_EXPORT __attribute__((visibility("default")))

/* What the screen library defines. */
RF_CAPTURE_EXPORT void InitVideoRecorder(RecorderSettingsRecord* record);
RF_CAPTURE_EXPORT void StartVideoRecorder(void);
RF_CAPTURE_EXPORT void PauseVideoRecorder(void); /* toggles */
RF_CAPTURE_EXPORT void StopVideoRecorder(void);
RF_CAPTURE_EXPORT void WaitVideoStopEventEnd(void);
RF_CAPTURE_EXPORT void SetProgressHwnd(void* window);
RF_CAPTURE_EXPORT void MergeVideoAndAudio(void); /* never called, but required */
RF_CAPTURE_EXPORT void FreeVideoRecorder(void);
RF_CAPTURE_EXPORT const uint16_t* GetVideoRecorderFailure(void);

/* What the sound library defines; it has no free entry point. */
RF_CAPTURE_EXPORT void InitAudioRecorder(RecorderSettingsRecord* record);
RF_CAPTURE_EXPORT void StartAudioRecorder(void);
RF_CAPTURE_EXPORT void PauseAudioRecorder(void); /* toggles */
RF_CAPTURE_EXPORT void StopAudioRecorder(void);
RF_CAPTURE_EXPORT void WaitAudioStopEventEnd(void);

RF_RECORD_ASSERT(sizeof(CaptionFontRecord) == 92);
RF_RECORD_ASSERT(offsetof(CaptionFontRecord, weight) == 16);
RF_RECORD_ASSERT(offsetof(CaptionFontRecord, italic) == 20);
RF_RECORD_ASSERT(offsetof(CaptionFontRecord, pitchAndFamily) == 27);
RF_RECORD_ASSERT(offsetof(CaptionFontRecord, faceName) == 28);

RF_RECORD_ASSERT(sizeof(RecorderPicture) == 24);
RF_RECORD_ASSERT(offsetof(RecorderPicture, pixels) == 16);

RF_RECORD_ASSERT(sizeof(CaptureCaptionBlock) == 128);
RF_RECORD_ASSERT(offsetof(CaptureCaptionBlock, position) == 0x0C);
RF_RECORD_ASSERT(offsetof(CaptureCaptionBlock, text) == 0x10);
RF_RECORD_ASSERT(offsetof(CaptureCaptionBlock, font) == 0x18);
RF_RECORD_ASSERT(offsetof(CaptureCaptionBlock, textColor) == 0x74);
RF_RECORD_ASSERT(offsetof(CaptureCaptionBlock, backgroundColor) == 0x78);

RF_RECORD_ASSERT(sizeof(CaptureWatermarkBlock) == 40);
RF_RECORD_ASSERT(offsetof(CaptureWatermarkBlock, opacity) == 0x0C);
RF_RECORD_ASSERT(offsetof(CaptureWatermarkBlock, imagePath) == 0x10);
RF_RECORD_ASSERT(offsetof(CaptureWatermarkBlock, picture) == 0x18);
RF_RECORD_ASSERT(offsetof(CaptureWatermarkBlock, secondPicture) == 0x20);

RF_RECORD_ASSERT(sizeof(CaptureTimeStampBlock) == 116);
RF_RECORD_ASSERT(offsetof(CaptureTimeStampBlock, font) == 0x10);
RF_RECORD_ASSERT(offsetof(CaptureTimeStampBlock, textColor) == 0x6C);
RF_RECORD_ASSERT(offsetof(CaptureTimeStampBlock, backgroundColor) == 0x70);

RF_RECORD_ASSERT(sizeof(pthread_mutex_t) == 40);
RF_RECORD_ASSERT(sizeof(RecorderVideoBlock) == 136);
RF_RECORD_ASSERT(offsetof(RecorderVideoBlock, constant08) == 0x08);
RF_RECORD_ASSERT(offsetof(RecorderVideoBlock, width) == 0x10);
RF_RECORD_ASSERT(offsetof(RecorderVideoBlock, height) == 0x14);
RF_RECORD_ASSERT(offsetof(RecorderVideoBlock, x) == 0x18);
RF_RECORD_ASSERT(offsetof(RecorderVideoBlock, y) == 0x1C);
RF_RECORD_ASSERT(offsetof(RecorderVideoBlock, constant20) == 0x20);
RF_RECORD_ASSERT(offsetof(RecorderVideoBlock, constant30) == 0x30);
RF_RECORD_ASSERT(offsetof(RecorderVideoBlock, framesPerSecond) == 0x34);
RF_RECORD_ASSERT(offsetof(RecorderVideoBlock, videoFile) == 0x38);
RF_RECORD_ASSERT(offsetof(RecorderVideoBlock, useHardwareEncoder) == 0x40);
RF_RECORD_ASSERT(offsetof(RecorderVideoBlock, hardwareEncoderKind) == 0x44);
RF_RECORD_ASSERT(offsetof(RecorderVideoBlock, originLock) == 0x60);

RF_RECORD_ASSERT(sizeof(RecorderAudioBlock) == 64);
RF_RECORD_ASSERT(offsetof(RecorderAudioBlock, samplesPerSecond) == 0x0C);
RF_RECORD_ASSERT(offsetof(RecorderAudioBlock, recordSystemSound) == 0x1C);
RF_RECORD_ASSERT(offsetof(RecorderAudioBlock, recordMicrophone) == 0x20);
RF_RECORD_ASSERT(offsetof(RecorderAudioBlock, systemSoundAbsent) == 0x24);
RF_RECORD_ASSERT(offsetof(RecorderAudioBlock, constant28) == 0x28);
RF_RECORD_ASSERT(offsetof(RecorderAudioBlock, microphoneFile) == 0x30);
RF_RECORD_ASSERT(offsetof(RecorderAudioBlock, systemSoundFile) == 0x38);

RF_RECORD_ASSERT(sizeof(RecorderSettingsRecord) == 408);
RF_RECORD_ASSERT(RF_RECORD_ALIGNOF(RecorderSettingsRecord) == 8);
RF_RECORD_ASSERT(offsetof(RecorderSettingsRecord, targetPath) == 0x008);
RF_RECORD_ASSERT(offsetof(RecorderSettingsRecord, thirdString) == 0x010);
RF_RECORD_ASSERT(offsetof(RecorderSettingsRecord, audio) == 0x018);
RF_RECORD_ASSERT(offsetof(RecorderSettingsRecord, webcamOverlay) == 0x024);
RF_RECORD_ASSERT(offsetof(RecorderSettingsRecord, engineValue) == 0x028);
RF_RECORD_ASSERT(offsetof(RecorderSettingsRecord, video) == 0x030);
RF_RECORD_ASSERT(offsetof(RecorderSettingsRecord, sound) == 0x038);
RF_RECORD_ASSERT(offsetof(RecorderSettingsRecord, webcamCallback) == 0x040);
RF_RECORD_ASSERT(offsetof(RecorderSettingsRecord, webcamContext) == 0x048);
RF_RECORD_ASSERT(offsetof(RecorderSettingsRecord, microphoneLostCallback) == 0x050);
RF_RECORD_ASSERT(offsetof(RecorderSettingsRecord, microphoneLostContext) == 0x058);
RF_RECORD_ASSERT(offsetof(RecorderSettingsRecord, webcamSizePercent) == 0x060);
RF_RECORD_ASSERT(offsetof(RecorderSettingsRecord, webcamPosition) == 0x064);
RF_RECORD_ASSERT(offsetof(RecorderSettingsRecord, caption) == 0x068);
RF_RECORD_ASSERT(offsetof(RecorderSettingsRecord, watermark) == 0x0E8);
RF_RECORD_ASSERT(offsetof(RecorderSettingsRecord, timeStamp) == 0x110);
RF_RECORD_ASSERT(offsetof(RecorderSettingsRecord, reserved) == 0x188);
RF_RECORD_ASSERT(offsetof(RecorderSettingsRecord, monitorCount) == 0x190);

#ifdef __cplusplus
}
#endif

#undef RF_RECORD_ASSERT
#undef RF_RECORD_ALIGNOF

#endif
