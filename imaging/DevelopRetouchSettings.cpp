// The retouch part of the develop settings text: red eye, the local-adjustment lists and
// clone/heal strokes.
#include "imaging/DevelopParams.h"
#include "imaging/DevelopSettingsKeys.h"
#include "imaging/DevelopSettingsText.h"
#include "imaging/EITCCXMLParser.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Room for each red-eye array of a text; eyes beyond it are refused with their array.
constexpr int kMaxEyes = 1024;
// Stroke counts come from outside: each is one look-up, so a huge count is cut here rather
// than scanned for strokes that cannot all be there.
constexpr int kMaxStrokes = 10000;

std::wstring Indexed(const wchar_t* list, int entry, const wchar_t* suffix) {
    return std::wstring(list) + L".[" + std::to_wstring(entry) + L"]" + suffix;
}

std::wstring StrokeKey(const wchar_t* list, int entry, int stroke) {
    return std::wstring(list) + L".[" + std::to_wstring(entry) + L"][" + std::to_wstring(stroke) +
           L"]";
}

// The count of strokes the text announces, or -1 without the count key.
int StrokeCount(CEITCCXMLParser& parser, const std::wstring& key) {
    int count = 0;
    if (!parser.GetInt(key.c_str(), &count))
        return -1;
    return std::clamp(count, 0, kMaxStrokes);
}

void ReadRedEye(CEITCCXMLParser& parser, DevelopRedEye& redEye, DevelopGroupMask& mask) {
    if (parser.GetInt(L"RedEye.Active", &redEye.Active))
        mask[kFlagRedEye] = 1;
    int count = 0;
    if (parser.GetInt(L"RedEye.EyeCount", &count))
        mask[kFlagRedEye] = 1;
    static const wchar_t* const kArrays[] = {L"RedEye.EyePositionsX", L"RedEye.EyePositionsY",
                                             L"RedEye.EyeSizes", L"RedEye.EyeDarkeningAmounts"};
    std::vector<double> values[4];
    int eyes = kMaxEyes;
    for (int i = 0; i < 4; ++i) {
        values[i].assign(kMaxEyes, 0.0);
        int stored = 0;
        if (parser.GetFloatArray(kArrays[i], values[i].data(), kMaxEyes, &count, &stored))
            mask[kFlagRedEye] = 1;
        // Only eyes that every array carried are built.
        eyes = std::min(eyes, stored);
    }
    // Rebuilt on every read, so a text without eyes leaves none.
    redEye.EyePositions.clear();
    redEye.EyeSizes.clear();
    redEye.EyeDarkeningAmounts.clear();
    for (int j = 0; j < eyes; ++j) {
        redEye.EyePositions.push_back(DoublePoint{values[0][j], values[1][j]});
        redEye.EyeSizes.push_back(values[2][j]);
        redEye.EyeDarkeningAmounts.push_back(values[3][j]);
    }
    if (mask[kFlagRedEye] != 0) {
        redEye.Version = -1;
        parser.GetInt(L"RedEye.Version", &redEye.Version);
    }
}

void ReadEntryStrokes(CEITCCXMLParser& parser, const wchar_t* name, LocalAdjustmentList& list,
                      int entry) {
    const int count = StrokeCount(parser, Indexed(name, entry, L".NumStrokes"));
    if (count < 0)
        return;
    // The text's strokes replace those held, so reading a text twice never doubles them.
    list.Entries[std::size_t(entry)].Strokes.clear();
    for (int k = 0; k < count; ++k)
        if (std::unique_ptr<wchar_t[]> text =
                parser.DuplicateString(StrokeKey(name, entry, k).c_str()))
            list.AddStroke(entry, CString(text.get()));
}

void ReadList(CEITCCXMLParser& parser, const DevelopLocalList& which, unsigned bit,
              CDevelopParams& params, DevelopGroupMask& mask) {
    LocalAdjustmentList& list = params.*which.list;
    const std::wstring name(which.name);
    if (!parser.GetInt((name + L".Active").c_str(), &list.Active))
        return; // without its switch the list is skipped whole
    mask[which.flag] = 1;
    list.Version = -1;
    parser.GetInt((name + L".Version").c_str(), &list.Version);
    for (int i = 0; i < LocalAdjustmentList::kEntryCount; ++i) {
        LocalAdjustmentEntry& entry = list.Entries[std::size_t(i)];
        parser.GetInt(Indexed(which.name, i, L".Enabled").c_str(), &entry.Enabled);
        if (entry.Enabled == 0)
            continue;
        for (const DevelopEntryKey& key : DevelopEntryKeys()) {
            if ((key.lists & bit) == 0)
                continue;
            const std::wstring id = Indexed(which.name, i, key.suffix);
            if (key.intField)
                parser.GetInt(id.c_str(), &(entry.*key.intField));
            else
                parser.GetFloat(id.c_str(), &(entry.*key.floatField));
        }
        ReadEntryStrokes(parser, which.name, list, i);
    }
}

void ReadCloneHeal(CEITCCXMLParser& parser, DevelopCloneHeal& cloneHeal, DevelopGroupMask& mask) {
    if (!parser.GetInt(L"CloneHeal.Active", &cloneHeal.Active))
        return;
    mask[kFlagCloneHeal] = 1;
    cloneHeal.Version = -1;
    parser.GetInt(L"CloneHeal.Version", &cloneHeal.Version);
    parser.GetInt(L"CloneHeal.Active", &cloneHeal.Active);
    const int count = StrokeCount(parser, L"CloneHealBrushes.NumStrokes");
    if (count < 0)
        return;
    cloneHeal.Strokes.clear();
    for (int j = 0; j < count; ++j) {
        const std::wstring key = L"CloneHealBrushes.[" + std::to_wstring(j) + L"]";
        if (std::unique_ptr<wchar_t[]> text = parser.DuplicateString(key.c_str()))
            cloneHeal.Strokes.emplace_back(text.get());
    }
}

} // namespace

void ReadDevelopRetouchSettings(CEITCCXMLParser& parser, CDevelopParams& params,
                                DevelopGroupMask& mask) {
    ReadRedEye(parser, *params.RedEye, mask);
    const std::span<const DevelopLocalList> lists = DevelopLocalLists();
    // Clone/heal sits between the Tuning and the Detail lists.
    for (std::size_t n = 0; n < lists.size(); ++n) {
        if (n == 3)
            ReadCloneHeal(parser, *params.CloneHeal, mask);
        ReadList(parser, lists[n], 1u << n, params, mask);
    }
}
