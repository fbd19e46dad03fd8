// The painting support of the timeline view's tests: the memory canvas and the generated theme
// the document's painting tests use.
#pragma once

#include "tests/document/PaintTestSupport.h"
