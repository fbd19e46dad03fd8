/*
 * Turns the XML profiles under one folder into lists of types, formats and choices. Load keeps the
 * parsed index in memory and the category readers walk that tree by pointer, so they give empty
 * results until a Load has found the library. The definition file and profile name they return are
 * what LoadProfile takes; it parses that file, fills the choice lists through ReadProfileList and
 * frees the tree before it returns. An element that is missing becomes a null node or an empty
 * entry rather than an error.
 */
#include "produce/ProfileManager.h"

#include "controls/DpiScale.h"
#include "platform/win/CheckedNumber.h"
#include "platform/win/Log.h"
#include "platform/win/Paths.h"
#include "platform/xml/XmlNodes.h"

#include <climits>
#include <cstdint>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <optional>
#include <string>
#include <utility>

namespace {

// XML_PARSE_RECOVER | XML_PARSE_NOERROR: malformed markup repaired where possible, silently.
constexpr int kParseOptions = XML_PARSE_RECOVER | XML_PARSE_NOERROR;
// The two flags are 1 and 32. A flag added to the options, or a library that numbers them
// otherwise, stops the build here.
static_assert(kParseOptions == 33);

using rfxml::Attribute;
using rfxml::HasAttribute;
using rfxml::IsElement;
using rfxml::Name;

// The node itself or its first following sibling with that name.
xmlNode* FirstFrom(xmlNode* node, const char* name) {
    // A null start ends the loop at once, so lookups can be chained without a check between them.
    for (; node; node = node->next)
        if (IsElement(node, name))
            return node;
    return nullptr;
}

xmlNode* FirstChild(xmlNode* parent, const char* name) {
    return parent ? FirstFrom(parent->children, name) : nullptr;
}

// A whole decimal number in [low, high]; anything else is refused with a log line naming the file,
// so a hostile profile never reaches arithmetic that could overflow.
std::optional<int> CheckedNumber(const CString& text, int low, int high, const CString& file,
                                 const char* element, const char* attribute) {
    // Both limits are ints, so a number accepted between them fits the cast.
    if (const std::optional<std::int64_t> value = ReadWholeDecimal(text.view(), low, high))
        return static_cast<int>(*value);
    LogWarning("produce", "output profile %s: %s %s=\"%s\" is not a number from %d to %d; ignored",
               file.ToUtf8().c_str(), element, attribute, text.ToUtf8().c_str(), low, high);
    return std::nullopt;
}

// The caller owns the returned document and must release it with xmlFreeDoc. The "UTF-8" argument
// overrides whatever encoding the file declares.
xmlDoc* Parse(const CString& path) {
    return xmlReadFile(path.ToUtf8().c_str(), "UTF-8", kParseOptions);
}

// Envelope > Body > SendRequestResponse > SendRequestResult, the first of each.
xmlNode* RequestResult(xmlDoc* document) {
    // If any level is missing, the node turns null and stays null through the remaining steps, so
    // the result is null rather than a node of the wrong level.
    xmlNode* node = FirstFrom(xmlDocGetRootElement(document), "Envelope");
    for (const char* name : {"Body", "SendRequestResponse", "SendRequestResult"})
        node = FirstChild(node, name);
    return node;
}

} // namespace

CProfileManager::CProfileManager() : CProfileManager(CString(GetProgramFolder())) {}

// The profiles folder is built from the member, not from the parameter, which has already been
// moved from. This relies on m_programFolder being declared before m_profilesFolder in the class.
CProfileManager::CProfileManager(CString programFolder)
    : m_programFolder(std::move(programFolder)), m_profilesFolder(m_programFolder + L"/Profiles/") {
}

CProfileManager::~CProfileManager() {
    if (m_indexDocument)
        xmlFreeDoc(m_indexDocument);
}

// The thresholds are tested from the highest down and each is a lower bound, so a DPI between two
// steps takes the smaller folder: 168 is below 192 but not below 144 and gives "150". Anything
// under 120 gives "100".
CString CProfileManager::ScaleFolderName(int steppedDpiY) {
    if (steppedDpiY >= 192)
        return L"200";
    if (steppedDpiY >= 144)
        return L"150";
    if (steppedDpiY >= 120)
        return L"125";
    return L"100";
}

// May be called again to reread the index. m_profileLib points into m_indexDocument, so both are
// cleared together; a node kept past xmlFreeDoc would dangle.
bool CProfileManager::Load() {
    if (m_indexDocument)
        xmlFreeDoc(m_indexDocument);
    m_indexDocument = nullptr;
    m_profileLib = nullptr;
    m_profilesFolder = m_programFolder + L"/Profiles/";
    const CString index =
        m_profilesFolder + ScaleFolderName(CDpiScale::GetSteppedDpiY()) + L"/index.xml";
    m_indexDocument = Parse(index);
    // In recovery mode the parser can hand back a document that has no root element, so the
    // failure path may still have a tree to free.
    if (!m_indexDocument || !xmlDocGetRootElement(m_indexDocument)) {
        LogWarning("produce", "no output profiles: %s cannot be read", index.ToUtf8().c_str());
        if (m_indexDocument)
            xmlFreeDoc(m_indexDocument);
        m_indexDocument = nullptr;
        return false;
    }
    m_profileLib = FirstChild(RequestResult(m_indexDocument), "ProfileLib");
    if (!m_profileLib)
        LogWarning("produce", "no output types: %s has no profile library", index.ToUtf8().c_str());
    return true;
}

bool CProfileManager::ReadCategories(std::vector<CString>& typeIds,
                                     std::vector<CString>& typeIcons) const {
    typeIds.clear();
    typeIcons.clear();
    if (!m_profileLib)
        return true;
    // The search resumes at category->next; starting from the category itself would find the same
    // one forever.
    for (xmlNode* category = FirstChild(m_profileLib, "Category"); category;
         category = FirstFrom(category->next, "Category")) {
        if (!HasAttribute(category, "LangID"))
            continue;
        typeIds.push_back(Attribute(category, "LangID"));
        typeIcons.push_back(Attribute(category, "Icon"));
    }
    return true;
}

// Reads only the tree that Load left. An unknown type, or an index without a library, yields three
// empty lists and still returns true, so callers must look at the lists and not at the result.
bool CProfileManager::ReadCategoryProfiles(const CString& typeId, std::vector<CString>& formatIds,
                                           std::vector<CString>& profileNames,
                                           std::vector<CString>& formatIcons) const {
    formatIds.clear();
    profileNames.clear();
    formatIcons.clear();
    if (!m_profileLib)
        return true;
    for (xmlNode* category = FirstChild(m_profileLib, "Category"); category;
         category = FirstFrom(category->next, "Category")) {
        // The presence test comes first because a missing attribute reads as empty text, and an
        // empty typeId would otherwise match a category without "LangID".
        if (!HasAttribute(category, "LangID") || Attribute(category, "LangID") != typeId)
            continue;
        for (xmlNode* format = FirstChild(category, "ProfileID"); format;
             format = FirstFrom(format->next, "ProfileID")) {
            formatIds.push_back(Attribute(format, "LangID"));
            profileNames.push_back(Attribute(format, "ProfID"));
            formatIcons.push_back(Attribute(format, "Icon"));
        }
        break;
    }
    return true;
}

// Unlike ReadCategoryProfiles, this does not stop at the first category with the type's
// identifier: one without "DefID" is passed over in favour of a later one that has it. Here
// "DefID" is a file name; in the choice lists it is a position.
CString CProfileManager::GetCategoryDefinitionFile(const CString& typeId) const {
    if (!m_profileLib)
        return CString();
    for (xmlNode* category = FirstChild(m_profileLib, "Category"); category;
         category = FirstFrom(category->next, "Category"))
        if (HasAttribute(category, "LangID") && Attribute(category, "LangID") == typeId &&
            HasAttribute(category, "DefID"))
            return Attribute(category, "DefID");
    return CString();
}

// The profile name serves as an element name: the definition file holds the format in an element
// called that, directly below SendRequestResult. A file that parses but lacks this element still
// returns true, with an empty extension and each list reduced to one empty entry.
bool CProfileManager::LoadProfile(const CString& profileName, const CString& definitionFile,
                                  CProfileParams& params) {
    params.fileExt.Empty();
    // A format without a profile name loads nothing: its lists stay as they were.
    if (profileName.IsEmpty())
        return false;
    // Definition names written for Windows separate folders with '\'.
    CString relative = definitionFile;
    relative.Replace(L'\\', L'/');
    // Definition files are found relative to "Profiles" itself, not to the scale folder the index
    // came from.
    const CString path = m_profilesFolder + relative;
    m_definitionDocument = Parse(path);
    if (!m_definitionDocument) {
        LogWarning("produce", "output profile %s: %s cannot be read", profileName.ToUtf8().c_str(),
                   path.ToUtf8().c_str());
        return false;
    }
    const std::string element = profileName.ToUtf8();
    xmlNode* profile = FirstChild(RequestResult(m_definitionDocument), element.c_str());
    xmlNode* parameter = FirstChild(profile, "Parameter");
    if (parameter)
        params.fileExt = Attribute(parameter, "FileExt");

    xmlNode* video = FirstChild(parameter, "Videoparam");
    // With no video element the start node is null, and ReadProfileList then leaves one empty
    // entry in each of the four lists.
    xmlNode* videoChoices = video ? video->children : nullptr;
    ReadProfileList(videoChoices, "VideoCodec", params.videoCodecs, path);
    ReadProfileList(videoChoices, "VideoBitrate", params.videoBitrates, path);
    ReadProfileList(videoChoices, "VideoFramRate", params.frameRates, path);
    ReadProfileList(videoChoices, "Size", params.frameSizes, path);

    xmlNode* audio = FirstChild(parameter, "AudioParam");
    if (audio && audio->children) {
        ReadProfileList(audio->children, "AudioCodec", params.audioCodecs, path);
        ReadProfileList(audio->children, "AudioChannels", params.audioChannels, path);
        ReadProfileList(audio->children, "AudioBitrate", params.audioBitrates, path);
        ReadProfileList(audio->children, "AudioSampleRate", params.audioSampleRates, path);
    } else {
        for (CProfileParamList* list : {&params.audioCodecs, &params.audioChannels,
                                        &params.audioBitrates, &params.audioSampleRates})
            list->Reset();
    }
    // The extension and the lists hold their own text by now, so the tree can go. No return lies
    // between the successful parse and this point, which keeps the document from leaking.
    xmlFreeDoc(m_definitionDocument);
    m_definitionDocument = nullptr;
    return true;
}

void ReadProfileList(xmlNode* first, const char* name, CProfileParamList& list,
                     const CString& file) {
    list.values.clear();
    CString text;
    for (xmlNode* node = FirstFrom(first, name); node; node = FirstFrom(node->next, name)) {
        if (HasAttribute(node, "DefID")) {
            // Positions count from 1 in the file and from 0 in the list, so "3" becomes index 2.
            // The lower limit of 1 keeps the subtraction from going negative.
            const std::optional<int> position =
                CheckedNumber(Attribute(node, "DefID"), 1, INT_MAX, file, name, "DefID");
            list.defaultIndex = position ? *position - 1 : 0;
        }
        if (HasAttribute(node, "Value"))
            text = Attribute(node, "Value");
    }
    // Cuts the text at its commas. For "30,25,15" the commas are at 2 and 5, which gives "30" and
    // "25" in the loop, and the rest from 6, "15", is added after it.
    int start = 0;
    for (int comma = text.Find(L','); comma >= 0; comma = text.Find(L',', start)) {
        list.values.push_back(text.Mid(start, comma - start));
        start = comma + 1;
    }
    // Runs even when there is no comma or no text, so the list always has at least one entry and
    // index 0 is valid. A trailing comma adds an empty last entry.
    list.values.push_back(text.Mid(start));
    // A default past the end falls back to the first entry, not the last: position 5 in a list of
    // three becomes index 4 and then 0.
    if (list.defaultIndex < 0 || list.defaultIndex >= static_cast<int>(list.values.size()))
        list.defaultIndex = 0;
    list.current = list.defaultIndex;
}
