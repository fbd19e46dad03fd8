// The frame under the playhead written as a PNG file at the display area's full size.
#pragma once

#include "platform/win/String.h"

#include <memory>

class CTDocument;
class CRFLayerRenderer;

// Composes the document's scene at its playhead into a new renderer, copies in the pictures
// the shown scene presents there (shown: the renderer the canvas paints with; null skips
// this), renders it at the display-area size, the watermark included when enabled, and writes
// the PNG. True only when the file was written completely; a failed composition writes
// nothing.
bool RenderSnapshotFrame(const CTDocument& document, const std::shared_ptr<CRFLayerRenderer>& shown,
                         const CString& path);
