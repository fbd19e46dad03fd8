// The ".rfpjx" file as text: the outer keys around the document's own, the version test and
// parsing that fails before any document is touched.
#pragma once

#include "document/ElementTypes.h"
#include "platform/win/String.h"

#include <json/value.h>
#include <string>

class CTDocument;
class CCaptionOptions;
struct CCaptionAttributes;

enum ProjectVersion : int {
    kProjectVersionUnknown = 0,
    kProjectVersion3 = 3,
    kProjectVersion4 = 4,
};

// The first character of "appclient"."version" as a number: 3, 4, or unknown.
int GetProjectVersion(const Json::Value& root);

// A COLORREF as {"r", "g", "b"}, and back with each part cut to 8 bits.
Json::Value ColourJson(COLORREF value);
COLORREF ColourOf(const Json::Value& colour);

// The caption option group of the application's settings, read under its lock, or the reset
// values without one.
CCaptionAttributes CurrentCaptionAttributes();
// "globalcaptionattributes" of the attributes.
Json::Value CaptionAttributesJson(const CCaptionAttributes& attributes);
// Takes a project's "globalcaptionattributes" into the group (the caller holds its lock): the
// font only when it is installed; a missing or mistyped value keeps the group's, and no object
// at all changes nothing.
void ReadCaptionAttributesJson(const Json::Value& attributes, CCaptionOptions& options);

// The member of an auto-save's "projectsetting" that names the project file it is a copy of.
inline constexpr const char* kProjectPathKey = "projectpath";

// "appclient", "projectsetting", "canvassetting" and "globalcaptionattributes" (from the caption
// option group of the application's settings, or the reset values without one), then the
// document's keys. An auto-save's "projectsetting" also names the project's own file.
Json::Value BuildProjectJson(const CTDocument& document, int isZip, int isAutosave);
// The bytes of a project file: the styled text of the object, UTF-8 without a byte-order mark,
// every line ending in CR LF.
std::string FormatProjectText(const Json::Value& root);
std::string WriteProjectText(const CTDocument& document, int isZip, int isAutosave);

// The version test on "appclient"."version": "3..." and "4..." set the document's version-3 or
// version-4 mark (and clear the other); any other text sets neither and answers false, since
// no element reader knows such a file.
bool ApplyProjectVersion(const CString& version, CTDocument& document);

// Parses project text into the root: true only for a JSON object without null members whose
// version is 3 or 4. The cause of a refusal is logged with the path.
bool ParseProjectJson(const std::string& text, Json::Value& root, const CString& path);
// Reads the file (up to its first 0xFF byte, which no UTF-8 text holds) and parses it as above.
bool ReadProjectJson(const CString& path, Json::Value& root);

enum class ProjectLoadResult {
    kLoaded,
    kNotJson,        // truncated or corrupt text, or a null member; the document was not touched
    kUnknownVersion, // neither version 3 nor 4; the document was not touched
    kReadFailed,     // the reader gave up part-way; the document must be thrown away
};

// Parses, applies the version test and loads into the document (a new one, as the loader makes).
ProjectLoadResult LoadProjectText(const std::string& text, CTDocument& document,
                                  ProgressReporterFn reporter, void* context,
                                  const CString& projectPath);
