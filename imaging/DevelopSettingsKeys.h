// The keys of the develop settings text: one table, read in order by the settings reader and
// walked by its tests. Each key names its parameter type, the field it fills, the presence flag
// it counts in (or none) and, for arrays, the room of the field and where the count goes. Rules
// that join keys (a flag that decides what is read next, values written when absent,
// conversions of older versions) are the reader's, written beside the table.
#pragma once

#include "imaging/DevelopGroupMask.h"
#include "imaging/DevelopParams.h"

#include <cstdint>
#include <span>

class CEITCCXMLParser;

enum class DevelopKeyType {
    Int,        // "int" into an int32_t
    Float,      // "float" into a double
    IntArray,   // "int-array" into int32_t values
    FloatArray, // "float-array" into double values
    Text,       // "string" into a character buffer of `capacity` characters
    TextObject, // "string" into a CString, replaced only when the parameter has text
};

inline constexpr int kNotCounted = -1;

struct DevelopKey {
    const wchar_t* key;
    DevelopKeyType type;
    void* (*field)(CDevelopParams&);
    int flag = kNotCounted;
    int capacity = 0;
    // Arrays: where the count goes; null when it is not kept.
    int32_t* (*count)(CDevelopParams&) = nullptr;
};

// One group's plain keys, the flag they make and its version key (null for none).
struct DevelopKeyGroup {
    const wchar_t* name;
    int flag;
    std::span<const DevelopKey> keys;
    const wchar_t* versionKey;
    int32_t* (*version)(CDevelopParams&);
};

// The groups in reading order. Some groups have keys the reader takes by hand around these (the
// profile, the lighting curves and equaliser, the lens data, the crop orientation, the camera
// form of the curves); those are in DevelopHandReadKeys.
std::span<const DevelopKeyGroup> DevelopKeyGroups();
// The group of that name ("Exposure", "CameraCurves", ...), or null.
const DevelopKeyGroup* FindDevelopKeyGroup(const wchar_t* name);

// The keys of the automatic lens data, read only when the LensDistortion group is present.
std::span<const DevelopKey> DevelopAutoLensKeys();

// Entry keys of the local-adjustment lists: "<list>.[i]<suffix>" into the entry's field (one of
// the two members is set), for the lists whose bit is set in `lists` (bit n: the n-th of
// DevelopLocalLists), in reading order. The enabled and stroke keys are the reader's.
struct DevelopEntryKey {
    const wchar_t* suffix;
    int32_t LocalAdjustmentEntry::*intField;
    double LocalAdjustmentEntry::*floatField;
    unsigned lists;
};
std::span<const DevelopEntryKey> DevelopEntryKeys();
// The six lists in their reading order with their flags (26-31).
struct DevelopLocalList {
    const wchar_t* name;
    LocalAdjustmentList CDevelopParams::*list;
    int flag;
};
std::span<const DevelopLocalList> DevelopLocalLists();

// Reads one key into its field; true when the parameter was found (arrays: read whole).
bool ReadDevelopKey(CEITCCXMLParser& parser, CDevelopParams& params, const DevelopKey& key);
