// The recorder's text lookup in its language file, and the elapsed-time text.
#pragma once

#include "platform/win/String.h"

namespace recorder {

// The language file's text for the key in the section (both compared without case), or the
// English default when the file, section or key is missing; a key with an empty value gives an
// empty text. At most 599 characters; one pair of enclosing quotes is removed. The file is read
// on every call. Main thread only.
CString LoadLangIniString(LPCWSTR section, LPCWSTR key, LPCWSTR englishDefault,
                          LPCWSTR languageFile);
// The same in the recorder's own language file ("Languages/reelcapture.ini" of the program
// folder); the English default before the application object exists.
CString LoadLangIniString(LPCWSTR section, LPCWSTR key, LPCWSTR englishDefault);

// "hh:mm:ss": hours not reduced to a day and at least two digits, minutes and seconds two.
void FormatElapsedTime(unsigned int seconds, CString& text);

} // namespace recorder
