// Connects swap chains to the windows of the platform's window layer: Present copies the back
// buffer into the window's client area (row 0 at the top), and a zero-sized chain takes the
// window's client size. Main thread only, as windows are.
#pragma once

void InstallD2DWindowPresenter();
