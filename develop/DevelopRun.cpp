// The develop run: the full develop pipeline and the final looks. The pipeline decides from the
// settings and the render request which stages run, runs them in a fixed order on one current
// image and shares the caller's progress range out among them by fixed weights.
#include "develop/DevelopProcessor.h"
#include "develop/DevelopRedEye.h"
#include "imaging/AlphaUtilities.h"
#include "imaging/DIB.h"
#include "imaging/PixelConversion.h"
#include "platform/win/Log.h"

namespace {

// What one run does, decided before any stage runs. Only the stages that will run carry a
// weight, so that the last stage reports at the end of the caller's range.
struct PipelinePlan {
    // The flags say which stages run; the letters below hold the share of the progress range each
    // one takes.
    bool demosaic = false;
    bool lens = false;
    bool geometry = false;
    bool cloneHeal = false;
    bool lighting = false;
    bool colour = false;
    bool defringe = false;
    bool redEye = false;
    bool noise = false;
    bool sharpen = false;
    bool detail = false;
    double V = 0, W = 0, R = 0, X = 0, L = 0, U = 0, E = 0, T = 0;

    // U is the weight of one colour half, hence the factor 2: the raw branch enters the halves
    // separately, the rendered branch spends both in one stage.
    double Total() const { return V + W + R + X + L + 2 * U + T + E; }
};

// Works from the settings, the request and the flags the input image already carries, and runs
// nothing itself. A flagged lens warp is left out so that it is not applied a second time.
PipelinePlan PlanRun(const CDevelopParams& p, const DevelopRenderRequest& request,
                     DWORD inputFlags) {
    PipelinePlan plan;
    const bool raw = request.IsRaw != 0;
    plan.demosaic = request.DemosaicEnabled != 0 && request.RawInfo.DemosaicMethod != 0;
    plan.lens = raw && !request.RawInfo.RenderParams.LensWarp.IsNOPAll() &&
                (inputFlags & CDevelopProcessor::kLensWarpCorrected) == 0;
    plan.geometry = p.NeedsGeometry(request) != 0;
    const DevelopLensDistortion& lens = *p.LensDistortion;
    // This and the next test do not switch a stage on; they just make the geometry stage weigh
    // more.
    const bool lensDistortion =
        lens.bActive != 0 && (lens.bIsAutoCorrectionEnabled != 0 || lens.nCorrection != 0);
    const DevelopPerspective& perspective = *p.Perspective;
    const bool perspectiveOrStraighten =
        (perspective.Active != 0 && (perspective.Vertical != 0 || perspective.Horizontal != 0 ||
                                     perspective.TrapezoidH != 0 || perspective.TrapezoidV != 0)) ||
        (p.Rotation->Active != 0 && p.Rotation->StraightenAngle != 0.0);
    // The geometry stage applies the strokes itself; without it they run as their own step
    // unless the image carries them already.
    plan.cloneHeal = p.CloneHeal->Active != 0 && !p.CloneHeal->Strokes.empty() &&
                     (plan.geometry || (inputFlags & CDevelopProcessor::kCloneHealApplied) == 0);
    plan.lighting = p.HasLightingAdjustment() != 0;
    plan.colour = p.NeedsToneStage(request) != 0;
    const DevelopChromaticAberration& ca = *p.ChromaticAberration;
    plan.defringe = ca.bActive != 0 && ca.nDefringeStrength != 0;
    plan.redEye = p.RedEye->Active != 0;
    const DevelopNoiseReduction& noise = *p.NoiseReduction;
    plan.noise = noise.Active != 0 && (noise.Luma != 0.0 || noise.Color != 0.0);
    plan.sharpen = p.NeedsSharpening() != 0;
    // Noise reduction is done in the detail stage, so it turns that stage on by itself.
    plan.detail = p.NeedsDetailPass() != 0 || plan.noise;

    plan.V = plan.demosaic ? 3 : 0;
    plan.W = plan.lens ? 5 : 0;
    // The bools count as 0 or 1: plain geometry weighs 1, with lens distortion 6, with perspective
    // or straightening 3, with both 8.
    plan.R = plan.geometry ? 5.0 * lensDistortion + 1 + 2.0 * perspectiveOrStraighten : 0;
    plan.X = plan.cloneHeal ? 3 : 0;
    // R must be set before this line, because a raw run adds it to the lighting weight: R = 8
    // gives L = 9.
    plan.L = plan.lighting ? (raw ? plan.R : 0) + 1 : 0;
    // The raw branch runs its two colour halves even when this is 0; they then report in a range
    // of zero length.
    plan.U = plan.colour ? 0.5 : 0;
    plan.E = plan.redEye ? 1 : 0;
    // A detail pass with neither noise reduction nor sharpening gets weight 0 but still runs.
    plan.T = plan.detail ? 5.0 * plan.noise + plan.sharpen : 0;
    return plan;
}

// The walk through the caller's range [s, e]: the weight done so far and the current image.
class PipelineRun {
public:
    // The range is copied here because Enter overwrites the same two fields in P; later shares
    // must still be worked out from the caller's values.
    PipelineRun(CDevelopProcessor& processor, CDevelopParams& p, double total)
        : m_processor(processor), m_p(p), m_s(p.progressFrom), m_e(p.progressTo), m_total(total) {}

    // Writes the range of a stage of weight w into P (or into record) and tells the recorder.
    void Enter(DevelopStage stage, double w, CFilterParams* record = nullptr) {
        double from = m_s, to = m_e;
        // With a total of 0 there is nothing to divide by, and a stage gets the whole range.
        // Otherwise, for the range 0..1, a total of 10, 3 done and w = 5, the stage gets 0.3 to
        // 0.8.
        if (m_total != 0) {
            from = m_s + (m_e - m_s) * m_done / m_total;
            to = m_s + (m_e - m_s) * (m_done + w) / m_total;
        }
        // A stage with its own record leaves the range in P as it was, so a following Note still
        // reports the range of an earlier stage.
        CFilterParams& target = record ? *record : m_p;
        target.progressFrom = from;
        target.progressTo = to;
        if (m_processor.StageRecorder)
            m_processor.StageRecorder(stage, from, to);
    }
    // A step without a range of its own reports in the range P holds.
    void Note(DevelopStage stage) {
        if (m_processor.StageRecorder)
            m_processor.StageRecorder(stage, m_p.progressFrom, m_p.progressTo);
    }
    // Must follow a finished stage with the weight it was entered with; otherwise the ranges after
    // it start at the wrong place and the last one misses the end.
    void Advance(double w) { m_done += w; }

private:
    CDevelopProcessor& m_processor;
    CDevelopParams& m_p;
    const double m_s;
    const double m_e;
    const double m_total;
    double m_done = 0;
};

// Returns false so that a stage can log and leave in one statement.
bool Failed(const char* stage) {
    LogError("develop", "develop: %s gave no image", stage);
    return false;
}

// The right and bottom edges are exclusive, and the image must not be empty.
RECT Bounds(const CDIBPtr& image) {
    return RECT{0, 0, image->GetWidth(), image->GetHeight()};
}

} // namespace

// The names are string literals, so the caller may keep the pointer and must not free it.
const char* DevelopStageName(DevelopStage stage) {
    switch (stage) {
    case DevelopStage::Demosaic:
        return "demosaic";
    case DevelopStage::LensCorrection:
        return "lens correction";
    case DevelopStage::MaskGeometry:
        return "mask geometry";
    case DevelopStage::Geometry:
        return "geometry";
    case DevelopStage::CloneHeal:
        return "clone-heal";
    case DevelopStage::LocalContrast:
        return "local contrast";
    case DevelopStage::ColorCameraHalf:
        return "colour, camera half";
    case DevelopStage::DefringeMask:
        return "defringe mask";
    case DevelopStage::ColorOutputHalf:
        return "colour, output half";
    case DevelopStage::ToneAndColor:
        return "tone and colour";
    case DevelopStage::EightBitOutput:
        return "8-bit output";
    case DevelopStage::RedEye:
        return "red eye";
    case DevelopStage::Detail:
        return "detail";
    case DevelopStage::FinalLooks:
        return "final looks";
    }
    return "unknown";
}

// Runs the pipeline, then the final looks, then resets the alpha. Apart from a parameter record of
// the wrong type, each call ends by storing the caller's settings in LastParams, also when the
// input is empty or a stage failed.
CDIBPtr CDevelopProcessor::Apply(const CDIBPtr& in, CFilterParams& base) {
    auto* params = dynamic_cast<CDevelopParams*>(&base);
    if (!params) {
        LogError("develop", "develop run: the parameters are not develop settings");
        return CDIBPtr();
    }
    CDIBPtr out;
    if (in) {
        out = RunFullDevelop(in, *params);
        if (out) {
            // The stages have used up the range by now, so the looks are recorded with zero length
            // at its end.
            if (StageRecorder)
                StageRecorder(DevelopStage::FinalLooks, params->progressTo, params->progressTo);
            out = ApplyFinalPhotoFilters(out, *params, SIZE{out->GetWidth(), out->GetHeight()});
        }
        // Comes last so that it replaces whatever alpha the stages and the looks left.
        if (out && out->HasAlpha())
            SetDIBAlpha(out, 1.0f);
    }
    *LastParams = *params;
    return out;
}

namespace {

// The current image of a run and what the stages may do with it.
struct PipelineState {
    // Starts as the caller's input and is replaced by the result of each stage; it becomes empty
    // when a stage fails.
    CDIBPtr current;
    int privateFlag = 0; // the current image is the pipeline's own: stages may write into it
    SIZE currentSize{};  // the size after the geometry stage
};

// Geometry (with the masks of the six lists) and clone-heal, shared by both branches.
bool RunGeometryAndRetouch(CDevelopProcessor& processor, const PipelinePlan& plan, PipelineRun& run,
                           PipelineState& state, CDevelopParams& P, SIZE inputSize) {
    const DevelopRenderRequest& request = processor.RenderRequest;
    const int raw = request.IsRaw != 0 ? 1 : 0;
    if (plan.geometry) {
        // The masks are transformed along with the picture so that local adjustments still lie
        // over the same content. This has no weight and comes before Enter, so it reports in the
        // range of the stage before.
        run.Note(DevelopStage::MaskGeometry);
        for (LocalAdjustmentList* list :
             {&P.TuningBrushes, &P.TuningGradients, &P.TuningRadialGradients, &P.DetailBrushes,
              &P.DetailGradients, &P.DetailRadialGradients})
            processor.TransformListMasks(*list, P, request, raw);
        run.Enter(DevelopStage::Geometry, plan.R);
        state.current = processor.ApplyGeometry(state.current, P, state.privateFlag, 0, 0, 0, 1,
                                                CCloneHealHolder(), 0);
        if (!state.current)
            return Failed("the geometry stage");
        // The geometry stage applies the clone-heal strokes itself.
        run.Advance(plan.R + plan.X);
        // The geometry result belongs to the pipeline, so later stages may overwrite it without
        // touching the caller's input.
        state.privateFlag = 1;
        // The red-eye step takes this as its target size, to place eyes measured in the input
        // picture.
        state.currentSize = SIZE{state.current->GetWidth(), state.current->GetHeight()};
    }
    // The flag is read from the current image, not the input, so strokes the geometry stage has
    // already put in are not applied twice.
    if (plan.cloneHeal &&
        (state.current->GetProcessingFlags() & CDevelopProcessor::kCloneHealApplied) == 0) {
        run.Note(DevelopStage::CloneHeal);
        CCloneHealHolder holder(std::make_unique<CCloneHealCacheMgr>());
        // ApplyCloneHeal has no image argument; the holder brings the picture in and must be
        // filled first.
        holder->SetImage(state.current);
        state.current = processor.ApplyCloneHeal(P, holder, inputSize, nullptr);
        // Released before the result is tested, so a failure lets go of it as well.
        holder.ReleaseSharedHolder();
        if (!state.current)
            return Failed("the clone-heal stage");
        run.Advance(plan.X);
    }
    return true;
}

bool PrepareLighting(CDevelopProcessor& processor, const PipelinePlan& plan, PipelineRun& run,
                     PipelineState& state, CDevelopParams& P) {
    // Leaves the current image as it is and just prepares data for the colour stages. It has to
    // follow the geometry and clone-heal steps, so that the data fits the picture those stages
    // get.
    if (!plan.lighting)
        return true;
    run.Enter(DevelopStage::LocalContrast, plan.L);
    if (processor.PrepareLocalContrast(state.current, P, nullptr) == 0)
        return Failed("the local-contrast preparation");
    run.Advance(plan.L);
    return true;
}

// The order is demosaic, lens warp, geometry and clone-heal, lighting, then colour in two halves.
// Colour is split because the defringe mask is made from the image between the halves.
bool RunRawBranch(CDevelopProcessor& processor, const PipelinePlan& plan, PipelineRun& run,
                  PipelineState& state, CDevelopParams& P, SIZE inputSize, const CDIBPtr& input) {
    const DevelopRenderRequest& request = processor.RenderRequest;
    if (plan.demosaic) {
        run.Enter(DevelopStage::Demosaic, plan.V);
        state.current = processor.Demosaic(state.current, Bounds(state.current), P, 1, P.inPlace);
        if (!state.current)
            return Failed("the demosaic");
        run.Advance(plan.V);
        state.privateFlag = 1;
    }
    if (plan.lens) {
        // The lens filter reads progress from its own record, so the callback is copied over and
        // Enter writes the range there. Enter must therefore come before Run.
        CDNGLensCorrectionParams lensParams;
        lensParams.warpParams = request.RawInfo.RenderParams.LensWarp;
        lensParams.progress = P.progress;
        lensParams.progressUser = P.progressUser;
        run.Enter(DevelopStage::LensCorrection, plan.W, &lensParams);
        state.current = processor.LensCorrectionFilter.Run(state.current, lensParams);
        if (!state.current)
            return Failed("the lens correction");
        run.Advance(plan.W);
        // PlanRun looks for this flag, so a later run on this image does not warp it again.
        state.current->AddProcessingFlags(CDevelopProcessor::kLensWarpCorrected);
    }
    // The lighting step runs only when geometry and clone-heal have succeeded.
    if (!RunGeometryAndRetouch(processor, plan, run, state, P, inputSize) ||
        !PrepareLighting(processor, plan, run, state, P))
        return false;
    // The camera half may reuse the current image once it is the pipeline's own.
    run.Enter(DevelopStage::ColorCameraHalf, plan.U);
    // The lens and clone-heal steps do not set privateFlag, so comparing with the input finds an
    // image they replaced. If it is still the caller's input, no spare is handed over and that
    // image is not offered for reuse.
    const CDIBPtr spare =
        state.privateFlag != 0 || state.current.IsDifferent(input) ? state.current : CDIBPtr();
    state.current = processor.RenderColor(state.current, Bounds(state.current), P, 0, 1, 1, 0, 0, 0,
                                          0, CDIBPtr(), CDIBPtr(), spare, CDIBPtr(), 0, 0, 0);
    if (!state.current)
        return Failed("the camera half of the colour stage");
    run.Advance(plan.U);
    // Stays empty without defringe, and is handed to the output half either way.
    CDIBPtr defringeEdges;
    if (plan.defringe) {
        run.Note(DevelopStage::DefringeMask);
        // An empty mask only means no defringe.
        defringeEdges = processor.MakeDefringeMask(state.current, P, float(request.Scale), 1);
    }
    run.Enter(DevelopStage::ColorOutputHalf, plan.U);
    // The current image is now the result of the camera half, so it can serve as both source and
    // spare.
    state.current =
        processor.RenderColor(state.current, Bounds(state.current), P, 1, 1, 0, 1, 0, 0, 0,
                              CDIBPtr(), CDIBPtr(), state.current, defringeEdges, 0, 0, 0);
    if (!state.current)
        return Failed("the output half of the colour stage");
    run.Advance(plan.U);
    state.privateFlag = 1;
    return true;
}

bool RunRenderedBranch(CDevelopProcessor& processor, const PipelinePlan& plan, PipelineRun& run,
                       PipelineState& state, CDevelopParams& P, SIZE inputSize) {
    if (!RunGeometryAndRetouch(processor, plan, run, state, P, inputSize) ||
        !PrepareLighting(processor, plan, run, state, P))
        return false;
    // Without colour work the image goes on as it is, which may still be the caller's input;
    // privateFlag then keeps later stages from writing into it.
    if (plan.colour) {
        run.Enter(DevelopStage::ToneAndColor, 2 * plan.U);
        state.current = processor.ApplyToneAndColor(state.current, Bounds(state.current), P, 0, 1,
                                                    CDIBPtr(), CDIBPtr(), 1, 1, 0, 0, 0, 0, 0, 0);
        if (!state.current)
            return Failed("the tone and colour stage");
        run.Advance(2 * plan.U);
        state.privateFlag = 1;
    }
    return true;
}

// 8-bit output, red eye and detail, after either branch.
bool RunTail(CDevelopProcessor& processor, const PipelinePlan& plan, PipelineRun& run,
             PipelineState& state, CDevelopParams& P, SIZE inputSize) {
    const DevelopRenderRequest& request = processor.RenderRequest;
    if (request.ConvertTo8Bit != 0) {
        run.Note(DevelopStage::EightBitOutput);
        // Read before the conversion and added again afterwards, so that marks such as an applied
        // clone-heal survive if the image is replaced.
        const DWORD flags = state.current->GetProcessingFlags();
        if (!ConvertTo8BitPerChannel(state.current))
            return Failed("the 8-bit conversion");
        state.current->AddProcessingFlags(flags);
    }
    if (plan.redEye) {
        CDevelopRedEye filter;
        CRedEyeParams eyes;
        eyes.progress = P.progress;
        eyes.progressUser = P.progressUser;
        // The range goes into the filter's own record, so this must come before Run.
        run.Enter(DevelopStage::RedEye, plan.E, &eyes);
        eyes.eyePositions = P.RedEye->EyePositions;
        eyes.eyeSizes = P.RedEye->EyeSizes;
        eyes.darkeningAmounts = P.RedEye->EyeDarkeningAmounts;
        // Without ownership the filter works on a copy and leaves the caller's input alone.
        eyes.inPlace = state.privateFlag;
        // SetInput keeps the address of this local, so it must live until Run has returned.
        const RedEyeGeometryRecord turn{request.RawInfo.SensorRotation, request.RawInfo.SensorFlip};
        // The eye lists are measured in the input picture and placed into the size left by the
        // geometry stage. The region is the whole current image, as the filter demands equal
        // sizes.
        filter.SetInput(Bounds(state.current), inputSize, state.currentSize, &turn, &P);
        state.current = filter.Run(state.current, eyes);
        if (!state.current)
            return Failed("the red-eye removal");
        run.Advance(plan.E);
    }
    // The last stage: since Total counts just the planned weights, its range ends at the end of
    // the caller's range.
    if (plan.detail) {
        run.Enter(DevelopStage::Detail, plan.T);
        state.current = processor.ApplyDetail(state.current, Bounds(state.current), P,
                                              request.Scale != 1.0 ? 1 : 0, state.privateFlag);
        if (!state.current)
            return Failed("the detail stage");
        run.Advance(plan.T);
    }
    return true;
}

} // namespace

CDIBPtr CDevelopProcessor::RunFullDevelop(const CDIBPtr& input, const CDevelopParams& params) {
    if (!input)
        return CDIBPtr();
    // Stages get a working copy, because Enter rewrites its progress range while the caller's
    // record must stay unchanged.
    CDevelopParams P(params);
    // The flags are read before a stage can add its own, so the plan describes the input as it
    // arrived.
    const PipelinePlan plan = PlanRun(P, RenderRequest, input->GetProcessingFlags());
    PipelineRun run(*this, P, plan.Total());
    const SIZE inputSize{input->GetWidth(), input->GetHeight()};
    // With inPlace set the caller allows writing into the input, so it counts as the pipeline's
    // own from the start.
    PipelineState state{input, P.inPlace != 0 ? 1 : 0, inputSize};
    // The outcome is held instead of returned at once, so that the cache is also released after a
    // failed branch.
    const bool branch = RenderRequest.IsRaw != 0
                            ? RunRawBranch(*this, plan, run, state, P, inputSize, input)
                            : RunRenderedBranch(*this, plan, run, state, P, inputSize);
    // The level maps serve the colour stages of this run only.
    LocalContrastFilter.ReleaseCache();
    if (!branch || !RunTail(*this, plan, run, state, P, inputSize))
        return CDIBPtr();
    // When a rendered run has nothing to do, this is the input image itself and not a copy.
    return state.current;
}
