// How the C heap serves the programs: many threads decode, draw and drop frames, and the heap
// must give back what they free.
#pragma once

#include "platform/win/KeptBlocks.h"

#include <cstddef>

namespace rfmem {

// Blocks from this many bytes on are mapped from the system for themselves and unmapped when
// freed, the same size from which pixel blocks are kept.
constexpr std::size_t kHeapMappedFrom = kKeptFrom;

// Fixes the C heap's mapping threshold at kHeapMappedFrom. Left to itself the heap raises the
// threshold to the largest block freed so far (up to 32 MiB): decoders' frame buffers then come
// from the per-thread arenas, where blocks freed around ones still held leave pages the process
// never gives back, and the resident size creeps up with every seek. Called once when a program
// starts, before its threads; false (logged) when the heap refuses.
bool SetHeapPolicy();

// Hands the pages of free heap blocks back to the system, in every arena. Blocks below
// kHeapMappedFrom freed between ones still held (packets, small buffers of a closed decoder) keep
// their pages otherwise, and which of them stay drifts with the order the threads freed them.
// For a moment just after much was freed, off the window thread: it takes each arena's lock in
// turn, a few milliseconds for a heap of 100 MB.
void GiveBackFreePages();

} // namespace rfmem
