// The develop settings text: a typed parameter document with dotted keys ("Exposure.FillLight")
// read into a develop record, with a mask of the groups it carried. Texts come from outside
// (the stored defaults, a RAW picture's settings); they are only read, never written.
#pragma once

#include "imaging/DevelopGroupMask.h"

class CDevelopParams;
class CEITCCXMLParser;

// The version the current settings form writes; every group a text carried ends with it.
inline constexpr int kDevelopSettingsVersion = 9;

// Reads the text into the record and sets the mask; an absent key leaves its field as the
// caller preset it. A text carrying "ExposureCompensationAmount" is read in the older flat
// form. False only when the text does not parse: then record and mask are unchanged.
bool ReadDevelopSettings(const wchar_t* text, CDevelopParams& params, DevelopGroupMask& mask);

// Stores version in the Version of every group whose flag is set (SkinTune and flags 36-38
// excepted). False only without a record.
bool StampGroupVersions(CDevelopParams* params, int version, const DevelopGroupMask& mask);

// One of the four output spaces a text may name, exactly as written.
bool IsKnownOutputProfileName(const wchar_t* name);

// The retouch and local-adjustment part of the reader: red eye, the six lists and clone/heal,
// in their order. Part of ReadDevelopSettings; exposed for the reader's own pieces only.
void ReadDevelopRetouchSettings(CEITCCXMLParser& parser, CDevelopParams& params,
                                DevelopGroupMask& mask);
