// CLensFunModWrapper: the lens-correction object that the outside lens bridge library makes
// for one camera and lens. The programs use it only through these virtual operations, in this
// order, so the bridge library builds against this header alone; it names nothing else of
// ours but the lens record, which it receives by reference.
#pragma once

struct AutoLensCorrectionParams;

class CLensFunModWrapper {
public:
    CLensFunModWrapper() = default;
    CLensFunModWrapper(const CLensFunModWrapper&) = delete;
    CLensFunModWrapper& operator=(const CLensFunModWrapper&) = delete;
    // Frees the object; whoever asked the bridge for it deletes it.
    virtual ~CLensFunModWrapper() = default;

    // Sets the picture size to correct; non-zero when the object can serve it. Called once
    // before a run of MapRun calls.
    virtual int Prepare(int height, int width) = 0;
    // The source positions of count pixels starting at picture position (x, y), x advancing by
    // step: two floats (x, y) per pixel, or six (x, y for red, green, blue) when IsPerChannel
    // answers non-zero; a negative value means the pixel has no source. Callable from several
    // threads at once, each with its own output array.
    virtual void MapRun(double x, double y, int count, int step, float* out) = 0;
    // True when the object already serves that lens record at that size.
    virtual bool Matches(const AutoLensCorrectionParams& lens, int width, int height) = 0;
    // Non-zero when MapRun gives three positions per pixel.
    virtual int IsPerChannel() = 0;
    // 0 leaves the colour channels uncorrected (gray pictures and masks: geometry only).
    virtual void SetGrayInput(int correctChannels) = 0;
};
