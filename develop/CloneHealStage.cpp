// The develop processor's clone-heal stage.
#include "develop/CloneHealStage.h"

#include "develop/DevelopProcessor.h"
#include "platform/win/Log.h"

CString CCloneHealCacheMgr::GetStroke(int index) const {
    if (index < 0 || index >= GetStrokeCount())
        return CString();
    return m_strokes[std::size_t(index)];
}

CDIBPtr CDevelopProcessor::ApplyCloneHeal(const CDevelopParams&, CCloneHealHolder, SIZE,
                                          const DevelopCrop*) {
    LogError("develop", "clone-heal: not yet built");
    return CDIBPtr();
}
