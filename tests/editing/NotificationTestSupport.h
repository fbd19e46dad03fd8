// Clips with properties and a recording observer for the tests of the change primitives.
#pragma once

#include "document/Observable.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "properties/ImageProperty.h"
#include "properties/PropertyController.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// A visual clip (image property, animations, behaviour, transitions) or, with the annotation
// flag, an annotation clip; kind sets the element type.
class NotifyTestClip : public CTElement {
public:
    NotifyTestClip(CTDocument* document, CTimeStamp begin, CTimeStamp end, int type = kElementImage,
                   bool annotation = false)
        : CTElement(nullptr, document), m_annotation(annotation) {
        m_type = type;
        m_begin = begin;
        m_end = end;
        if (type != kElementCaption)
            SetPropertyController(std::make_unique<CPropertyController>(this));
    }
    int HasImageProperty() const override { return !m_annotation && m_type != kElementCaption; }
    int IsAnnotation() const override { return m_annotation; }
    CPropertyController& Controller() const { return *GetPropertyController(); }

private:
    bool m_annotation;
};

// Writes each record down as one line: its kind, then each field that differs from the default,
// in the record's order, with objects named as the test named them.
class RecordingObserver : public CObserver {
public:
    int Notify(CObservable*, CObserverNotificationData* data) override {
        received.push_back(*data);
        return 0;
    }

    void Name(const CTObject* object, std::string name) { names[object] = std::move(name); }
    void NameOrigin(const void* origin, std::string name) { origins[origin] = std::move(name); }

    std::string NameOf(const CTObject* object) const {
        if (!object)
            return "-";
        const auto found = names.find(object);
        if (found != names.end())
            return found->second;
        // The image property at the playhead is a copy made for the record.
        if (dynamic_cast<const CImageProperty*>(object))
            return "image";
        return "?";
    }

    std::string Describe(const CObserverNotificationData& d) const {
        std::string line = std::to_string(d.kind);
        const auto add = [&line](const std::string& field, const std::string& text) {
            line += " " + field + "=" + text;
        };
        if (d.scrollMode)
            add("scrollMode", std::to_string(d.scrollMode));
        if (d.value)
            add("value", std::to_string(d.value));
        if (!d.rect.IsRectNull())
            add("rect", Rect(d.rect));
        if (d.flag)
            add("flag", std::to_string(d.flag));
        if (!(d.time == CTimeStamp()))
            add("time", std::to_string(d.time.seconds) + ":" + std::to_string(d.time.frames));
        if (d.subject)
            add("subject", NameOf(d.subject));
        if (!d.objects.empty()) {
            std::string list;
            for (const auto& object : d.objects)
                list += (list.empty() ? "" : ",") + NameOf(object.get());
            add("objects", "[" + list + "]");
        }
        if (d.origin) {
            const auto found = origins.find(d.origin);
            add("origin", found != origins.end() ? found->second : "?");
        }
        return line;
    }

    // The lines of everything received since the last call.
    std::vector<std::string> Take() {
        std::vector<std::string> lines;
        for (const auto& data : received)
            lines.push_back(Describe(data));
        received.clear();
        return lines;
    }

    static std::string Rect(const RECT& r) {
        return std::to_string(r.left) + "," + std::to_string(r.top) + "," +
               std::to_string(r.right) + "," + std::to_string(r.bottom);
    }

    std::vector<CObserverNotificationData> received;
    std::map<const CTObject*, std::string> names;
    std::map<const void*, std::string> origins;
};
