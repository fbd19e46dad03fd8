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

// "appclient", "projectsetting", "canvassetting" and "globalcaptionattributes" (from the caption
// option group of the application's settings, or the reset values without one), then the
// document's keys.
Json::Value BuildProjectJson(const CTDocument& document, int isZip, int isAutosave);
std::string WriteProjectText(const CTDocument& document, int isZip, int isAutosave);

enum class ProjectLoadResult {
    kLoaded,
    kNotJson,        // truncated or corrupt text; the document was not touched
    kUnknownVersion, // neither version 3 nor 4; the document was not touched
    kReadFailed,     // the reader gave up part-way; the document must be thrown away
};

// Parses, applies the version test and loads into the document (a new one, as the loader makes).
ProjectLoadResult LoadProjectText(const std::string& text, CTDocument& document,
                                  ProgressReporterFn reporter, void* context,
                                  const CString& projectPath);
