// The shell's "logical" order for file names, as Explorer sorts them.
#pragma once

// Compares case-insensitively, but a run of digits against a run of digits compares by
// numeric value, of any length: "clip2" < "clip10". Returns -1, 0 or 1.
// When two names differ only in leading zeros, the one with fewer zeros in its first such run
// comes first ("clip1" < "clip01"), so such names still sort in a fixed order. Names that differ
// only in case are equal (0). A null string is taken as empty.
int StrCmpLogicalW(const wchar_t* first, const wchar_t* second) noexcept;
