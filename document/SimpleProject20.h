// The version-2.0 project model: what a ".rfpj" archive holds, read record by record from a
// CArchive and written in the keys of the current project format.
#pragma once

#include "platform/win/String.h"

#include <cstdint>
#include <json/value.h>
#include <memory>
#include <vector>

class CArchive;

// Clip kinds of the archive, which are also the track kinds (0 is the virtual track).
enum LegacyClipKind : std::int32_t {
    kLegacyVirtualTrack = 0,
    kLegacyVideo = 1,
    kLegacyAudio = 2,
    kLegacySeparatedAudio = 3,
    kLegacyCaption = 4,
};

// Version-2.0 times are seconds; the current format counts frames at 30 per second:
// trunc(x) * 30 + trunc(fraction * 30), both towards zero, kept within 32 bits.
std::int64_t LegacyFrames(double seconds);
// The same time as a pair (whole seconds, frame of the fraction), for comparisons at frame
// precision.
bool LegacySameFrame(double a, double b);

// True when the extension is one of the audio or video extensions version 2.0 knew.
bool IsLegacySupportedMediaFile(const CString& path);
// The version-2.0 transition types 1 to 12 in the current numbering.
std::int32_t MapLegacyTransitionType(std::int32_t legacyType);

struct CSimpleMediaItem20 {
    std::int32_t videoFlag = 1;
    std::int64_t fileSize = 0;
    double duration = 0.0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    CString filePath;
    std::int64_t lastModification = 0; // seconds since 1970; 0 for a missing file

    // The whole record; false when its file is of a type the converter cannot take.
    bool Read(CArchive& ar);
    void WriteJson(Json::Value& object) const;
};

class CSimpleVideoElement20;

class CSimpleTransition20 {
public:
    virtual ~CSimpleTransition20() = default;
    // The record after the clip's transition flag.
    void Read(CArchive& ar);
    void WriteJson(Json::Value& object) const;

    std::int32_t type = 0; // version-2.0 numbering
    double duration = 0.0;
    std::int32_t direction = 1; // 1 at the end of its clip, 0 at the start
    const CSimpleVideoElement20* owner = nullptr;
    CString connectionKey;
};

class CSimpleElement20 {
public:
    virtual ~CSimpleElement20() = default;
    virtual void Read(CArchive& ar);
    virtual void WriteJson(Json::Value& object) const;

    float begin = 0.0f;
    float end = 0.0f;
    double inPoint = 0.0;
    double outPoint = 0.0;
    CString text;
    std::int32_t mediaFlag = 0;
    CString typeName;
};

class CSimpleMediaElement20 : public CSimpleElement20 {
public:
    CSimpleMediaElement20() { mediaFlag = 1; }
    void Read(CArchive& ar) override;
    void WriteJson(Json::Value& object) const override;

    CString mediaPath;
};

struct CLegacyVolumePoint {
    double time = 0.0; // seconds within the clip
    std::int32_t value = 0;
};

class CSimpleAudioElement20 : public CSimpleMediaElement20 {
public:
    void Read(CArchive& ar) override;
    void WriteJson(Json::Value& object) const override;

    std::vector<CLegacyVolumePoint> volumePoints;
};

class CSimpleVideoElement20 : public CSimpleMediaElement20 {
public:
    void Read(CArchive& ar) override;
    void WriteJson(Json::Value& object) const override;

    std::unique_ptr<CSimpleTransition20> beginTransition;
    std::unique_ptr<CSimpleTransition20> endTransition;
    // Set by the converter: a separated-audio clip of the same file begins where this clip
    // does, so the sound is that clip's and not this one's.
    bool soundSeparated = false;
};

class CSimpleCaptionElement20 : public CSimpleElement20 {
public:
    void Read(CArchive& ar) override;
    void WriteJson(Json::Value& object) const override;

    std::vector<std::int32_t> fontWeights;
    std::vector<std::int32_t> italicFlags;
    std::vector<std::int32_t> underlineFlags;
};

// The clip of a kind (1 video, 2 and 3 audio, 4 caption), unread; null for any other kind.
std::shared_ptr<CSimpleElement20> CreateLegacyElement(std::int32_t kind);

class CSimpleTrack20 {
public:
    virtual ~CSimpleTrack20() = default;
    void Read(CArchive& ar);
    // Track index i of the five.
    void WriteJson(Json::Value& object, int index) const;

    void AddElement(std::shared_ptr<CSimpleElement20> clip) { clips.push_back(std::move(clip)); }
    // Gives every end transition a begin half on the clip that starts where it ends (video
    // tracks only).
    void PairTransitions();
    // The first clip other than `except` whose begin equals the time at frame precision.
    CSimpleVideoElement20* FindClipStartingAt(double time, const CSimpleElement20* except) const;
    // The earlier clip's end transition, spanning the cut, becomes two halves joined by a key:
    // its own end half and the later clip's begin half.
    static void SplitLegacyTransition(CSimpleVideoElement20& earlier, CSimpleVideoElement20& later);

    std::int32_t locked = 0;
    std::int32_t kind = kLegacyVirtualTrack;
    std::vector<std::shared_ptr<CSimpleElement20>> clips;
};
