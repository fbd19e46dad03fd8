// A writer of version-2.0 ".rfpj" archives for the tests: the records the converter reads,
// with recognisable filler where the reader skips bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

// Builds an archive in memory by appending to one byte string. Each method returns the writer, so
// the order of a call chain is the order of the fields in the file. Numbers are copied as they lie
// in memory, so the byte order is the host's.
class LegacyArchiveWriter {
public:
    LegacyArchiveWriter& Int(std::int32_t value) { return Raw(&value, 4); }
    LegacyArchiveWriter& Int64(std::int64_t value) { return Raw(&value, 8); }
    LegacyArchiveWriter& Float(float value) { return Raw(&value, 4); }
    LegacyArchiveWriter& Double(double value) { return Raw(&value, 8); }
    // The filler is not zero, so a reader that takes skipped bytes for a field gets a conspicuous
    // value: four of them make the integer 0x5A5A5A5A.
    LegacyArchiveWriter& Skip(std::size_t count) {
        bytes.append(count, '\x5A');
        return *this;
    }
    // A single-byte string in MFC's form (byte length, or 0xFF and a word).
    LegacyArchiveWriter& Text(const std::string& text) {
        // Lengths up to 254 fit the single byte. 255 is itself the marker for the longer form, so
        // a text of 255 characters is already written as 0xFF and a word.
        if (text.size() < 0xFF) {
            bytes.push_back(static_cast<char>(text.size()));
        } else {
            bytes.push_back('\xFF');
            const std::uint16_t length = static_cast<std::uint16_t>(text.size());
            Raw(&length, 2);
        }
        bytes += text;
        return *this;
    }
    // A UTF-16 string: the marker, then the length in units and the units.
    LegacyArchiveWriter& UnicodeText(const std::u16string& text) {
        bytes += std::string("\xFF\xFE\xFF", 3);
        // The length goes out as one byte, so callers keep the text below 255 units.
        bytes.push_back(static_cast<char>(text.size()));
        for (char16_t unit : text)
            Raw(&unit, 2);
        return *this;
    }

    std::string bytes;

private:
    LegacyArchiveWriter& Raw(const void* data, std::size_t size) {
        bytes.append(static_cast<const char*>(data), size);
        return *this;
    }
};

struct LegacyMediaSpec {
    std::int32_t kind = 1;
    std::int64_t size = 1000;
    double duration = 10.0;
    std::string path;
    std::int32_t width = 640;
    std::int32_t height = 360;
};

struct LegacyTrackSpec {
    std::int32_t kind = 1;
    std::int32_t locked = 0;
};

struct LegacyTransitionSpec {
    std::int32_t type = 3;
    double duration = 1.0;
};

// One timeline clip, of kind 1 for video, 2 for sound or 4 for a caption. begin and end are
// seconds on the timeline, in and out are seconds within the media.
struct LegacyClipSpec {
    std::int32_t kind = 1;
    std::int32_t separated = 0;
    std::string text;
    float begin = 0.0f;
    float end = 1.0f;
    std::string path;
    double in = 0.0;
    double out = 1.0;
    std::vector<std::pair<double, std::int32_t>> points;    // audio
    std::optional<LegacyTransitionSpec> transition;         // video
    // One entry for each character. The three lists need equal lengths, because only the count of
    // weights is written.
    std::vector<std::int32_t> weights, italics, underlines; // caption
};

struct LegacyProjectSpec {
    std::string version = "2.0.0.100";
    std::vector<LegacyMediaSpec> media;
    std::int32_t fontSizeIndex = 5;
    std::vector<LegacyTrackSpec> tracks = {{1, 0}, {2, 0}, {3, 0}, {4, 0}};
    std::vector<LegacyClipSpec> clips;
};

inline std::string WriteLegacyProject(const LegacyProjectSpec& spec) {
    LegacyArchiveWriter w;
    w.Text(spec.version).Text("build").Text("a").Text("b").Text("c");
    w.Int(static_cast<std::int32_t>(spec.media.size()));
    for (const LegacyMediaSpec& m : spec.media) {
        w.Int(m.kind).Skip(28).Int64(m.size).Double(m.duration).Skip(80).Text("name").Text(m.path);
        w.Skip(16).Int(m.width).Int(m.height);
    }
    w.Int(spec.fontSizeIndex).Int(7).Int(8);
    w.Text("Tahoma").Text("x");
    // The track count is fixed, so a spec must keep exactly four tracks for the records below to
    // match it.
    w.Int(4);
    for (std::size_t i = 0; i < spec.tracks.size(); ++i)
        w.Text("track")
            .Int(static_cast<std::int32_t>(i))
            .Int(spec.tracks[i].locked)
            .Int(spec.tracks[i].kind)
            .Skip(32)
            .Skip(12);
    w.Int(static_cast<std::int32_t>(spec.clips.size()));
    for (const LegacyClipSpec& c : spec.clips) {
        w.Int(c.kind).Int(c.separated);
        // A separated sound is laid out as kind 3, although the kind field written above keeps its
        // own value.
        const std::int32_t kind = c.separated ? 3 : c.kind;
        w.Skip(4).Skip(16).Text(c.text).Float(c.begin).Float(c.end).Skip(8).Skip(4);
        if (kind >= 1 && kind <= 3)
            w.Text(c.path).Skip(24).Double(c.in).Double(c.out);
        if (kind == 2 || kind == 3) {
            w.Int(static_cast<std::int32_t>(c.points.size()));
            for (const auto& [time, value] : c.points)
                w.Double(time).Skip(16).Int(value);
        }
        if (kind == 1) {
            w.Int(c.transition ? 1 : 0);
            if (c.transition)
                w.Skip(4).Int(c.transition->type).Text("Fade").Double(c.transition->duration);
        }
        if (kind == 4) {
            w.Int(static_cast<std::int32_t>(c.weights.size()));
            for (const auto* list : {&c.weights, &c.italics, &c.underlines})
                for (std::int32_t v : *list)
                    w.Int(v);
        }
    }
    // Four bytes, a length and three letters; HugeCountsAndUnknownKindsAreRefused counts back over
    // them to find a field.
    w.Text("end");
    return w.bytes;
}
