/*
 * Turns the engine's encoder report into a list to choose from. ProbeHardwareEncoders copies the
 * raw entries, OrderHardwareEncoders sorts them by kind and removes repeated names, and
 * ChooseHardwareEncoderKind matches a chosen kind against a list.
 */
#include "settings/HardwareEncoders.h"

#include "engine_api/Engine.h"
#include "platform/win/TextConversion.h"

#include <algorithm>

namespace {

// The name sits in a fixed array; without a terminator the search stops at the array's end and the
// whole array is taken.
CString EntryName(const QorVE::HardwareEncoderEntry& entry) {
    const char16_t* end = std::find(std::begin(entry.name), std::end(entry.name), u'\0');
    return CString(Utf16ToWide(std::u16string_view(entry.name, end - entry.name)));
}

} // namespace

bool ProbeHardwareEncoders(QorVE::IQorVideoEngine* engine, std::vector<CHardwareEncoder>& entries) {
    entries.clear();
    if (!engine)
        return false;
    std::vector<QorVE::HardwareEncoderEntry> found;
    const bool available = engine->GetHardwareEncoders(found);
    // Entries are copied whatever the engine answered, so a false result can still come with
    // entries.
    for (const QorVE::HardwareEncoderEntry& entry : found)
        entries.push_back({entry.kind, EntryName(entry)});
    return available;
}

std::vector<CHardwareEncoder> OrderHardwareEncoders(const std::vector<CHardwareEncoder>& entries) {
    std::vector<CHardwareEncoder> list;
    // The kind order also decides which duplicate survives: from kind 1 "A" and kind 2 "a", only
    // the kind 2 entry stays.
    for (const INT32 kind : {2, 3, 1}) {
        for (const CHardwareEncoder& entry : entries) {
            if (entry.kind != kind)
                continue;
            const bool listed =
                std::any_of(list.begin(), list.end(), [&](const CHardwareEncoder& e) {
                    return e.name.CompareNoCase(entry.name) == 0;
                });
            if (!listed)
                list.push_back(entry);
        }
    }
    return list;
}

int ChooseHardwareEncoderKind(const std::vector<CHardwareEncoder>& list, int chosenKind) {
    const bool listed = std::any_of(
        list.begin(), list.end(), [&](const CHardwareEncoder& e) { return e.kind == chosenKind; });
    // With kinds 3 and 1 listed, a chosen 2 becomes 3, while an empty list leaves it at 2.
    return listed || list.empty() ? chosenKind : list.front().kind;
}
