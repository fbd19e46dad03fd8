// The video engine's numeric ids of the codecs and containers named in produce settings.
#pragma once

#include "platform/win/String.h"

// The id of a codec or container name, compared without regard to case; 0 when unknown.
UINT GetCodecIdByName(const CString& name);
