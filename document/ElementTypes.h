// Element type ids of the timeline and the key-state flags of the element mouse protocol.
#pragma once

enum ElementType : int {
    kElementDocument = 1,
    kElementTrack = 2,
    kElementImage = 3,
    kElementVideo = 4,
    kElementAudio = 5,
    kElementCaption = 6,
    kElementOverlay = 7,
    kElementAnnotation = 8,
};

constexpr unsigned kKeyShift = 0x4;
constexpr unsigned kKeyCtrl = 0x8;

// The reporter that project readers pass down the element tree: a context, a text, a percent.
class CString;
using ProgressReporterFn = void (*)(void* context, const CString& text, int percent);
