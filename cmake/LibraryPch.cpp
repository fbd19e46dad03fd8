// The precompiled standard headers that the folder libraries share (cmake/RfTargets.cmake).
