#include "document/ProjectFile.h"

#include "document/JsonRead.h"
#include "document/TDocument.h"

#include <json/reader.h>
#include <json/writer.h>
#include <memory>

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

Json::Value BuildProjectJson(const CTDocument& document, int isZip, int isAutosave) {
    Json::Value root(Json::objectValue);
    Json::Value client(Json::objectValue);
    client["name"] = "Kestra Reelforge";
    client["platform"] = "Windows";
    client["version"] = "4.0.0.933";
    root["appclient"] = std::move(client);
    Json::Value setting(Json::objectValue);
    setting["iszip"] = isZip ? 1 : 0;
    setting["isautosave"] = isAutosave ? 1 : 0;
    root["projectsetting"] = std::move(setting);
    document.WriteCanvasJson(root);
    document.WriteJson(root, isZip);
    return root;
}

std::string WriteProjectText(const CTDocument& document, int isZip, int isAutosave) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    return Json::writeString(builder, BuildProjectJson(document, isZip, isAutosave));
}

ProjectLoadResult LoadProjectText(const std::string& text, CTDocument& document,
                                  ProgressReporterFn reporter, void* context,
                                  const CString& projectPath) {
    Json::CharReaderBuilder builder;
    // Deep nesting is the one way a small file could exhaust the parser's stack.
    builder["stackLimit"] = 256;
    builder["failIfExtra"] = true;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    bool parsed = false;
    try {
        parsed = reader->parse(text.data(), text.data() + text.size(), &root, &errors);
    } catch (...) {
        parsed = false;
    }
    if (!parsed || !root.isObject())
        return ProjectLoadResult::kNotJson;
    const int version = GetProjectVersion(root);
    if (version == kProjectVersionUnknown)
        return ProjectLoadResult::kUnknownVersion;
    document.SetVersion3(version == kProjectVersion3 ? 1 : 0);
    document.SetVersion4(version == kProjectVersion4 ? 1 : 0);
    return document.LoadDocument(root, reporter, context, projectPath)
               ? ProjectLoadResult::kLoaded
               : ProjectLoadResult::kReadFailed;
}
