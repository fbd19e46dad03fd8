// PageDecoder: turns one page of an open plug-in image into image buffers, in one plug-in call
// (DecodeWholePage) or step by step into an output image made beforehand (Start, Step). A
// plug-in that cannot start a stepwise decode is decoded whole once and its rows handed out
// bottom first. Metafile pages are rendered into bitmaps; RAW pages go to the develop.
#pragma once

#include "develop/RawImageInfo.h"
#include "imaging/DIBPtr.h"
#include "imaging/StreamingRowScaler.h"
#include "platform/mfc/EnhMetaFile.h"
#include "platform/mfc/WinGdiDib.h"
#include "plugins/ModuleInterface.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ID_PlugIn;

// How a page is to be decoded; Image builds it from its DecodeRequest.
struct PageDecodeParams {
    // flags
    static constexpr std::uint32_t kTopDownRows = 0x01;
    static constexpr std::uint32_t kForcePalette = 0x02;
    static constexpr std::uint32_t kRenderMetafiles = 0x04;
    static constexpr std::uint32_t kHighQualityResize = 0x08;
    static constexpr std::uint32_t kSupersampleMetafiles = 0x10;
    static constexpr std::uint32_t kStraightAlpha = 0x20;

    std::int32_t pageIndex = 0;
    std::int32_t targetWidth = 0;
    std::int32_t targetHeight = 0;
    std::int32_t developWidth = 0; // used instead of the target size when both are above 0
    std::int32_t developHeight = 0;
    std::int32_t fullImageWidth = 0; // the image information's size; stepwise decodes only
    std::int32_t fullImageHeight = 0;
    std::int32_t maxBitsPerPixel = 24;
    std::int32_t paletteMethod = 1;
    double gamma = 1.0;
    std::uint32_t flags = kSupersampleMetafiles;
    std::int32_t plugInMode = 1;
    std::int32_t furtherFlag = 0; // decode-parameter flag 0x08 of a whole-page decode
    void* pointer0 = nullptr;
    void* pointer1 = nullptr;
    std::int32_t fullSize = 0;
    const wchar_t* hostDevelopText = nullptr;
    std::int32_t hostDevelopTextLength = 0;
    std::int32_t returnRawInfo = 0;
    std::wstring rawDevelopText; // the RAW plug-in's develop settings; empty when none
    float rawFactors[4] = {};    // the as-shot white balance of the colour planes
    RawImageInfo rawInfo;
    std::int32_t rawFlag = 0; // the decoder is the RAW plug-in
    std::int32_t further[2] = {};
};

// The parts of the RAW plug-in's description its flags select, into settings.
void CopyRawInfo(PageDecodeParams& settings, const PlugInRawInfo& result);

class PageDecoder {
public:
    static constexpr int kProgressComplete = 10000;
    // Codes.
    static constexpr int kNoPicture = -1;
    static constexpr int kBadStep = -2;
    static constexpr int kNoBitmap = -10;
    static constexpr int kPlugInRefused = -11;

    PageDecoder(ID_PlugIn* plugIn, std::uint64_t handle);
    ~PageDecoder();
    PageDecoder(const PageDecoder&) = delete;
    PageDecoder& operator=(const PageDecoder&) = delete;

    // The page in one plug-in call. 0 or a negative code.
    int DecodeWholePage(const PageDecodeParams& settings, SIZE box);
    // Starts a stepwise decode into an output image of the target size. 0 or a negative code.
    int Start(const PageDecodeParams& settings, SIZE box);
    // Up to n steps; rects (when given) receives the output rows written, *rectCount their
    // number (0 or 1). 0 or a negative code.
    int Step(int n, int* rectCount, RECT* rects);
    // 0..10000: the page's (overall 0) or the whole image's (overall 1) progress.
    int GetProgress(int overall) const;
    // Ends a stepwise decode: the plug-in's own is stopped once; what the decoder still owns
    // is freed. The buffered and high-depth images stay.
    void Stop();

    CDIBPtr GetOutputImage() const { return m_output; }
    CDIBPtr GetHighDepthImage() const { return m_highDepth; }
    // With giveUp the caller owns (and deletes) the handle from now on.
    HENHMETAFILE TakeMetafile(bool giveUp);
    HPALETTE TakePalette(bool giveUp);
    // Decode-result flags 0x02, 0x04 and 0x08 (in a stepwise decode: start flags 0x200..0x800).
    std::uint32_t GetResultFlags() const { return m_resultFlags; }
    std::uint32_t GetStartFlags() const { return m_startInfo.flags; }
    bool ProducedMetafile() const { return m_producedMetafile; }

private:
    PlugInDecodeParams BuildDecodeParams(bool wholePage) const;
    int DecodeWholeForSteps();
    int NextBufferedRow(PlugInStepResult& step);
    // The develop of a RAW page (or of a page with a host develop text); empty on failure.
    CDIBPtr Develop(CDIBPtr image, double scale);
    bool DevelopIsDue() const;
    void* RenderMetafile(HENHMETAFILE metafile);
    void SetPalette(const PlugInQuad* entries, int count);
    int MakeOutputImage(int width, int height, int bits, const PlugInQuad* palette, int entries);
    // Each answers false when the output was already complete.
    bool PlaceRows(const PlugInStepResult& step);
    bool PlaceColumns(const PlugInStepResult& step);
    bool PlacePositionedRow(const PlugInStepResult& step);
    // Places lines with place(line) until the step is placed; at the end of the page until all
    // `lines` output lines are there.
    template <typename Place>
    void PlaceUntilComplete(const PlugInStepResult& step, int lines, Place place);
    // The line as it goes into the output: scaled (null while the scaler has no row ready) or
    // the delivered line itself.
    const BYTE* OutputLine(const BYTE* line);
    void NoteRowWritten(int storageRow);
    int TargetWidth() const;
    int TargetHeight() const;
    void FreeWholeResult();

    ID_PlugIn* m_plugIn;
    std::uint64_t m_handle;
    PlugInStartInfo m_startInfo{};
    PlugInDecodeResult m_wholeResult{};
    PageDecodeParams m_settings;
    CDIBPtr m_output;
    CDIBPtr m_palettePass;
    CDIBPtr m_buffered;
    HENHMETAFILE m_metafile = nullptr;
    HPALETTE m_palette = nullptr;
    bool m_ownsMetafile = false;
    bool m_ownsPalette = false;
    bool m_stepping = false;
    int m_bufferedRows = 0;
    RECT m_doneRect{};
    std::vector<BYTE> m_rowBuffers[2];
    std::unique_ptr<CStreamingRowScaler> m_scaler;
    int m_rowsDone = 0;
    [[maybe_unused]] int m_passMode = 0;
    int m_passes = 1;
    int m_progress = 0;
    int m_overallProgress = 0;
    int m_pageIndex = 0;
    int m_pageCount = 1;
    [[maybe_unused]] bool m_nearestNeighbour = false;
    bool m_highDepthFlag = false;
    CDIBPtr m_highDepth;
    std::uint32_t m_resultFlags = 0;
    bool m_producedMetafile = false;
    bool m_started = false;
    // Rows written by the current Step call, for its rectangle output.
    int m_stepFirstRow = -1;
    int m_stepLastRow = -1;
};
