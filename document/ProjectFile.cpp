/*
 * Turns a document into project text and project text back into a document. Saving gathers one
 * JSON object in BuildProjectJson, the outer members and the document's own, and FormatProjectText
 * then makes the text of it. Both ways of loading go through ParseProject, which checks syntax,
 * null members and version on a separate Json::Value; ReadProjectJson stops there, while
 * LoadProjectText goes on to set the version marks and fill the document. The caption helpers
 * carry the settings' caption group into a project and a project's values back into the group.
 */
#include "document/ProjectFile.h"

#include "document/JsonRead.h"
#include "document/StyledJsonText.h"
#include "document/TDocument.h"
#include "platform/win/Log.h"
#include "platform/win/NativePath.h"
#include "platform/win/RegularFile.h"
#include "settings/Options.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <json/reader.h>
#include <memory>
#include <string_view>
#include <unistd.h>

int GetProjectVersion(const Json::Value& root) {
    const CString version = JsonString(JsonMember(root, "appclient"), "version");
    if (version.IsEmpty())
        return kProjectVersionUnknown;
    switch (version[0]) {
    case L'3':
        return kProjectVersion3;
    case L'4':
        return kProjectVersion4;
    default:
        return kProjectVersionUnknown;
    }
}

Json::Value ColourJson(COLORREF value) {
    Json::Value colour(Json::objectValue);
    // A COLORREF keeps red in its lowest byte and blue in its third: 0x00336699 gives r 153, g 102
    // and b 51.
    colour["r"] = static_cast<int>(value & 255);
    colour["g"] = static_cast<int>((value >> 8) & 255);
    colour["b"] = static_cast<int>((value >> 16) & 255);
    return colour;
}

COLORREF ColourOf(const Json::Value& colour) {
    const auto part = [&](const char* key) {
        // The mask keeps one part from spilling into its neighbour's bits: 300 becomes 44, and -1
        // becomes 255.
        return static_cast<COLORREF>(JsonInt(colour, key)) & 255;
    };
    return part("r") | part("g") << 8 | part("b") << 16;
}

Json::Value CaptionAttributesJson(const CCaptionAttributes& attributes) {
    Json::Value object(Json::objectValue);
    object["fontname"] = attributes.fontType.ToUtf8();
    object["fontsize"] = attributes.fontSize;
    object["alignment"] = attributes.alignmentPreset;
    object["position"] = attributes.position;
    object["opacity"] = attributes.opacity;
    object["backgroundcolor"] = ColourJson(attributes.bkgColor);
    object["foregroundcolor"] = ColourJson(attributes.textColor);
    return object;
}

void ReadCaptionAttributesJson(const Json::Value& attributes, CCaptionOptions& options) {
    // A file without the object (or with something else in its place) carries no attributes;
    // reading it as zeros would leave new captions at size 0 and fully transparent.
    if (!attributes.isObject())
        return;
    const CString font = JsonString(attributes, "fontname");
    if (!font.IsEmpty() && options.IsFontInstalled(font))
        options.fontType = font;
    options.fontSize = JsonInt(attributes, "fontsize", options.fontSize);
    options.alignmentPreset = JsonInt(attributes, "alignment", options.alignmentPreset);
    options.position = JsonInt(attributes, "position", options.position);
    options.opacity = JsonInt(attributes, "opacity", options.opacity);
    if (const Json::Value& colour = JsonMember(attributes, "backgroundcolor"); colour.isObject())
        options.bkgColor = ColourOf(colour);
    if (const Json::Value& colour = JsonMember(attributes, "foregroundcolor"); colour.isObject())
        options.textColor = ColourOf(colour);
}

namespace {

// jsoncpp reports each error on lines of its own ("* Line 3, Column 1\n  Syntax error...");
// a log line takes them joined.
std::string OneLine(const std::string& text) {
    std::string line;
    // A run of white space is only remembered here and written as one blank before the next
    // visible character, so leading and trailing breaks leave nothing: "a\n  b\n" becomes "a b".
    bool space = false;
    for (const char c : text) {
        if (c == '\n' || c == '\r' || c == ' ' || c == '\t') {
            space = !line.empty();
            continue;
        }
        if (space)
            line.push_back(' ');
        space = false;
        line.push_back(c);
    }
    return line;
}

} // namespace

CCaptionAttributes CurrentCaptionAttributes() {
    COptions* options = GetOptions();
    if (!options)
        return CCaptionAttributes();
    LockedHolderGuard<CCaptionOptions> guard(options->GetCaptionOptions());
    const CCaptionOptions* captions = guard.LockOptionsGroup();
    // The attributes are copied out while the guard still lives; a reference into the group would
    // outlast the lock.
    return captions ? static_cast<const CCaptionAttributes&>(*captions) : CCaptionAttributes();
}

Json::Value BuildProjectJson(const CTDocument& document, int isZip, int isAutosave) {
    Json::Value root(Json::objectValue);
    Json::Value client(Json::objectValue);
    client["name"] = "Kestra Reelforge";
    client["platform"] = "Windows";
    // The first character has to stay one that GetProjectVersion knows, or ParseProject would
    // refuse the saved project on its next load.
    client["version"] = "4.0.0.933";
    root["appclient"] = std::move(client);
    Json::Value setting(Json::objectValue);
    // Any non-zero argument is stored as 1, while WriteJson below gets isZip as it came.
    setting["iszip"] = isZip ? 1 : 0;
    setting["isautosave"] = isAutosave ? 1 : 0;
    // A recovered copy becomes the user's project again: its own name and folder.
    if (isAutosave)
        setting[kProjectPathKey] = document.GetFilePath().ToUtf8();
    root["projectsetting"] = std::move(setting);
    document.WriteCanvasJson(root);
    root["globalcaptionattributes"] = CaptionAttributesJson(CurrentCaptionAttributes());
    document.WriteJson(root, isZip);
    return root;
}

std::string FormatProjectText(const Json::Value& root) {
    return StyledJsonText(root, "\r\n");
}

std::string WriteProjectText(const CTDocument& document, int isZip, int isAutosave) {
    return FormatProjectText(BuildProjectJson(document, isZip, isAutosave));
}

bool ApplyProjectVersion(const CString& version, CTDocument& document) {
    const wchar_t first = version.IsEmpty() ? L'\0' : version[0];
    // Both marks are written on each call, so a document that is marked a second time cannot end
    // up with two.
    document.SetVersion3(first == L'3' ? 1 : 0);
    document.SetVersion4(first == L'4' ? 1 : 0);
    return first == L'3' || first == L'4';
}

namespace {

ProjectLoadResult ParseProject(const std::string& text, Json::Value& root, const CString& path) {
    Json::CharReaderBuilder builder;
    // Deep nesting is the one way a small file could exhaust the parser's stack.
    builder["stackLimit"] = 256;
    // Text after the closing brace is an error too; the reader would otherwise stop at the brace
    // and accept the rest unseen.
    builder["failIfExtra"] = true;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    bool parsed = false;
    // jsoncpp throws when the nesting passes stackLimit instead of returning false; the handlers
    // turn that into an ordinary refusal with a cause to log.
    try {
        parsed = reader->parse(text.data(), text.data() + text.size(), &root, &errors);
    } catch (const std::exception& e) {
        parsed = false;
        errors = e.what();
    } catch (...) {
        parsed = false;
        errors = "the parser threw an unknown exception";
    }
    // Text such as [1, 2] parses well but has no named members to look up, so it is refused with a
    // message of its own.
    if (!parsed || !root.isObject()) {
        LogError("document", "load \"%s\": %s", path.ToUtf8().c_str(),
                 parsed ? "the text is no JSON object" : OneLine(errors).c_str());
        return ProjectLoadResult::kNotJson;
    }
    // Only the root's own members are tested; a null deeper down passes.
    for (const std::string& name : root.getMemberNames()) {
        if (root[name].isNull()) {
            LogError("document", "load \"%s\": the member \"%s\" is null", path.ToUtf8().c_str(),
                     name.c_str());
            return ProjectLoadResult::kNotJson;
        }
    }
    if (GetProjectVersion(root) == kProjectVersionUnknown) {
        // Such a file would load as an empty timeline, and saving that would destroy it.
        LogError("document", "load \"%s\": unknown project version \"%s\"", path.ToUtf8().c_str(),
                 JsonString(JsonMember(root, "appclient"), "version").ToUtf8().c_str());
        return ProjectLoadResult::kUnknownVersion;
    }
    return ProjectLoadResult::kLoaded;
}

} // namespace

bool ParseProjectJson(const std::string& text, Json::Value& root, const CString& path) {
    return ParseProject(text, root, path) == ProjectLoadResult::kLoaded;
}

bool ReadProjectJson(const CString& path, Json::Value& root) {
    bool notRegular = false;
    // The descriptor is closed after the loop, which for that reason leaves by break and not by
    // return.
    const int fd = OpenRegularFileForReading(NativePath(path.GetString()).string(), &notRegular);
    if (fd < 0) {
        LogError("document", "load \"%s\": %s", path.ToUtf8().c_str(),
                 notRegular ? "not a regular file" : std::strerror(errno));
        return false;
    }
    std::string text;
    char buffer[65536];
    bool failed = false;
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // A signal arrived before any data was read: the same read is tried again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            LogError("document", "load \"%s\": %s", path.ToUtf8().c_str(), std::strerror(errno));
            failed = true;
            break;
        }
        const std::string_view chunk(buffer, static_cast<std::size_t>(got));
        const std::size_t stop = chunk.find('\xFF');
        // Without a 0xFF byte, stop is npos and the whole chunk is taken; at the end of the file
        // the chunk is empty and adds nothing. With one, that byte and the rest are dropped, so
        // failIfExtra does not trip over them.
        text.append(chunk.substr(0, stop));
        if (got == 0 || stop != std::string_view::npos)
            break;
    }
    ::close(fd);
    // After a failed read the text is only the front part of the file, so it is not parsed at all.
    return !failed && ParseProjectJson(text, root, path);
}

ProjectLoadResult LoadProjectText(const std::string& text, CTDocument& document,
                                  ProgressReporterFn reporter, void* context,
                                  const CString& projectPath) {
    Json::Value root;
    if (const ProjectLoadResult parsed = ParseProject(text, root, projectPath);
        parsed != ProjectLoadResult::kLoaded)
        return parsed;
    // The answer can be ignored: ParseProject has already accepted the version by the same first
    // character. The marks are set before LoadDocument so that they hold while the document is
    // read.
    ApplyProjectVersion(JsonString(JsonMember(root, "appclient"), "version"), document);
    return document.LoadDocument(root, reporter, context, projectPath)
               ? ProjectLoadResult::kLoaded
               : ProjectLoadResult::kReadFailed;
}
