// The operating-system version test of both programs.
#pragma once

// True when the system's version is above major.minor or equal to it (GetVersionExW; this
// system answers 10.0). Any thread.
bool IsOsVersionAtLeast(unsigned major, unsigned minor);

// Level 0 is always true; levels 1 to 12 test 4.0, 4.0, 4.10, 4.90, 5.0, 5.1, 5.2, 6.0, 6.1,
// 6.2, 6.3 and 10.0. Levels outside 0 to 12 are not accepted: false, with a log line.
bool IsOsLevelAtLeast(int level);
