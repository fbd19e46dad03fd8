// Geometry the transitions that move the picture share with the code that checks and places them.
#pragma once

// The distance of the eye in front of the picture, in picture widths, for the transitions that
// turn the picture in perspective: the eye looks at the picture's centre, and the picture's own
// plane is the plane of projection, so an unturned picture is seen at its own size.
inline constexpr double kD2DTransitionFocalLength = 2.0;

// The fold's own value of π, which its transform and its kernel share.
inline constexpr double kD2DTransitionFoldPi = 3.141592654;

// The jigsaw of the puzzles: columns and rows of pieces, the tab radius as a part of the smaller
// side of a cell, and the part of the run over which the start of the pieces is spread.
inline constexpr int kD2DPuzzleColumns = 4;
inline constexpr int kD2DPuzzleRows = 3;
inline constexpr double kD2DPuzzleTab = 0.18;
inline constexpr double kD2DPuzzleSpread = 0.4;
