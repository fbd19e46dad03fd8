// The kinds of library drag: the first 32-bit word of an "RF_DRAGDROP" payload and the kind
// the drag feedback keeps while the drag lasts.
#pragma once

constexpr int kDragKindMediaThumbnails = 1; // media bin, thumbnail view
constexpr int kDragKindMediaList = 2;       // media bin, list view
constexpr int kDragKindTransition = 3;
constexpr int kDragKindFilter = 4; // the item id is the filter's sub-id
constexpr int kDragKindAudioEffect = 5;
constexpr int kDragKindClipSpeed = 6;
constexpr int kDragKindOverlay = 7;
constexpr int kDragKindAnimation = 8;
constexpr int kDragKindBehavior = 9; // the item id is the preset id
constexpr int kDragKindAnnotation = 10;
