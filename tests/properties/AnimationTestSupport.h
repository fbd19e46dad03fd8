// Elements and helpers shared by the animation tests.
#pragma once

#include "PropertyTestSupport.h"
#include "document/GeometryHelpers.h"
#include "document/TDocument.h"
#include "document/TMedia.h"
#include "properties/AnimationProperty.h"
#include "properties/AnimationPropertyController.h"
#include "properties/ImageProperty.h"

// A media clip of a document, with a picture of a chosen working size.
class MediaClip : public CTMedia {
public:
    MediaClip(CTDocument* document, CTimeStamp begin, CTimeStamp end, int width, int height)
        : CTMedia(nullptr, document, nullptr), m_size(PackSize(width, height)) {
        m_begin = begin;
        m_end = end;
        SetPropertyController(std::make_unique<CPropertyController>(this));
    }
    int HasImageProperty() const override { return 1; }
    std::uint64_t GetDisplayWorkingSize() const override { return m_size; }
    CPropertyController& Controller() const { return *GetPropertyController(); }
    CAnimationPropertyController& Animations() const {
        return *GetPropertyController()->GetAnimationController();
    }
    void SetInPointForTest(const CTimeStamp& t) { m_inPoint = t; }

private:
    std::uint64_t m_size;
};

inline CTimeStamp Ms(int milliseconds) {
    // Whole frames at 30 per second; the tests use multiples of 100 ms.
    return CTimeStamp(milliseconds / 1000, (milliseconds % 1000) * 30 / 1000);
}

// A range of the clip's controller over [begin, end], with an end key frame of that opacity.
inline std::shared_ptr<CAnimationProperty> MakeRange(CPropertyController& controller,
                                                     CTimeStamp begin, CTimeStamp end,
                                                     int endOpacity = 50, int kind = 0) {
    auto range = std::make_shared<CAnimationProperty>(&controller, kind);
    range->SetRange(begin, end);
    range->UpdateRelativeTimes();
    range->GetEndImageProperty()->m_opacity = endOpacity;
    return range;
}

// "[begin, end]" in frames, for readable failures.
inline std::string Span(const CAnimationProperty& range) {
    return "[" + std::to_string(range.m_begin.ToFrameCount()) + ", " +
           std::to_string(range.m_end.ToFrameCount()) + "]";
}

inline std::string Spans(const std::vector<std::shared_ptr<CAnimationProperty>>& ranges) {
    std::string out;
    for (const auto& range : ranges)
        out += Span(*range);
    return out;
}

// "[b, e]" from frame counts at 30 per second.
inline std::string SpanOf(CTimeStamp begin, CTimeStamp end) {
    return "[" + std::to_string(begin.ToFrameCount()) + ", " + std::to_string(end.ToFrameCount()) +
           "]";
}
