// The develop processor's geometry stage and the geometry pass of local-adjustment masks.
#include "develop/DevelopProcessor.h"
#include "platform/win/Log.h"

CDIBPtr CDevelopProcessor::ApplyGeometry(const CDIBPtr&, const CDevelopParams&, int, int, int, int,
                                         int, CCloneHealHolder, int) {
    LogError("develop", "geometry: not yet built");
    return CDIBPtr();
}

void CDevelopProcessor::TransformListMasks(LocalAdjustmentList&, const CDevelopParams&,
                                           const DevelopRenderRequest&, int) {}
