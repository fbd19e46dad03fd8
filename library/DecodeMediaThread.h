// DecodeMediaThread: decodes the frames on both sides of every transition of the timeline into
// the main frame's cache ahead of playback.
#pragma once

#include <memory>
#include <vector>

class CTElement;

// The body of the boundary-frame decode thread, given a copy of the timeline's element list
// (shared references it drops at its end). Walks the list from the last element to the first:
// an element's begin transition asks for the partner clip's last frame, its end transition for
// the next clip's first frame, each fitted into that clip's working size, for still and video
// partners only. Every frame decoded asks for a canvas repaint. Runs on its own thread (the
// caller does not wait for it) and blocks while decoding; does nothing without a main frame
// cache.
void DecodeMediaThread(std::vector<std::shared_ptr<CTElement>> elements);
