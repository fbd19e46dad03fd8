/*
 * Builds and owns tables that map colours by interpolation, each a block of samples plus a Little
 * CMS pipeline made from it. Both allocators check their arguments, zero the block and build a
 * first pipeline from it. The caller then writes the samples and calls RefreshColorLut, because
 * evaluation reads only the pipeline and never the block.
 */
#include "develop/ColorLut.h"

#include "platform/win/Log.h"

#include <cstdlib>
#include <cstring>
#include <lcms2.h>

namespace {

cmsPipeline* MakePipeline(const ColorLut& lut) {
    cmsPipeline* pipeline =
        cmsPipelineAlloc(nullptr, cmsUInt32Number(lut.inputs), cmsUInt32Number(lut.outputs));
    if (pipeline == nullptr)
        return nullptr;
    cmsStage* stage =
        (lut.flags & kColorLutFloat)
            ? cmsStageAllocCLutFloatGranular(nullptr, lut.nodes.data(), cmsUInt32Number(lut.inputs),
                                             cmsUInt32Number(lut.outputs),
                                             static_cast<const cmsFloat32Number*>(lut.table))
            : cmsStageAllocCLut16bitGranular(nullptr, lut.nodes.data(), cmsUInt32Number(lut.inputs),
                                             cmsUInt32Number(lut.outputs), lut.Samples());
    // A stage that was not inserted still belongs to this function and is freed by itself; an
    // inserted one goes with its pipeline.
    if (stage == nullptr || !cmsPipelineInsertStage(pipeline, cmsAT_END, stage)) {
        if (stage != nullptr)
            cmsStageFree(stage);
        cmsPipelineFree(pipeline);
        return nullptr;
    }
    return pipeline;
}

} // namespace

std::size_t ColorLut::NodeCount() const {
    std::size_t count = 1;
    for (int i = 0; i < inputs; ++i)
        count *= nodes[std::size_t(i)];
    return count;
}

ColorLut* AllocateColorLutEx(int inputs, const int* nodesPerInput, int outputs, int flags) {
    if (inputs < 1 || inputs > kMaxColorLutInputs || outputs < 1 || outputs > 16 ||
        nodesPerInput == nullptr)
        return nullptr;
    auto lut = std::make_unique<ColorLut>();
    lut->inputs = inputs;
    lut->outputs = outputs;
    lut->flags = flags;
    for (int i = 0; i < inputs; ++i) {
        // An interpolation cell needs two nodes on each axis, so 2 is the least that works.
        if (nodesPerInput[i] < 2 || nodesPerInput[i] > 255)
            return nullptr;
        lut->nodes[std::size_t(i)] = std::uint32_t(nodesPerInput[i]);
    }
    const std::size_t sampleBytes = (flags & kColorLutFloat) ? 4 : 2;
    // Three inputs of 33 nodes with three 16-bit outputs make 35937 nodes and 215622 bytes.
    const std::size_t bytes = lut->NodeCount() * std::size_t(outputs) * sampleBytes;
    // The block starts zeroed, so until it is filled and refreshed the table maps each input to
    // zero.
    lut->table = std::calloc(1, bytes);
    if (lut->table == nullptr) {
        LogWarning("develop", "colour table of %zu bytes: no memory", bytes);
        return nullptr;
    }
    lut->pipeline = MakePipeline(*lut);
    if (lut->pipeline == nullptr) {
        LogWarning("develop", "colour table of %d inputs: the colour library refused it", inputs);
        // The struct has no destructor that frees the block, so it must be released here before
        // the unique_ptr deletes the struct.
        std::free(lut->table);
        return nullptr;
    }
    return lut.release();
}

ColorLut* AllocateColorLut(int nodes, int inputs, int outputs, int flags) {
    if (inputs < 1 || inputs > kMaxColorLutInputs)
        return nullptr;
    int perInput[kMaxColorLutInputs];
    for (int i = 0; i < inputs; ++i)
        perInput[i] = nodes;
    return AllocateColorLutEx(inputs, perInput, outputs, flags);
}

void FreeColorLut(ColorLut* lut) {
    if (lut == nullptr)
        return;
    std::free(lut->table);
    if (lut->pipeline != nullptr)
        cmsPipelineFree(lut->pipeline);
    delete lut;
}

int RefreshColorLut(ColorLut& lut) {
    // The new pipeline is built before the old one is freed, so a refusal leaves the table
    // evaluating its previous contents.
    cmsPipeline* pipeline = MakePipeline(lut);
    if (pipeline == nullptr) {
        LogWarning("develop", "colour table of %d inputs: the colour library refused its nodes",
                   lut.inputs);
        return 0;
    }
    if (lut.pipeline != nullptr)
        cmsPipelineFree(lut.pipeline);
    lut.pipeline = pipeline;
    return 1;
}

void EvaluateColorLut(const ColorLut& lut, const std::uint16_t* in, std::uint16_t* out) {
    cmsPipelineEval16(in, out, lut.pipeline);
}
