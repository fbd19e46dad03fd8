/*
 * Passes a clip's media settings and times to an engine cell, and answers the engine when it asks
 * for the clip's volume. FillMediaEngineCell registers the callback with the element as its
 * context, and AudioGainCallback turns that context back into the element.
 */
#include "document/EngineCell.h"

#include "document/TElement.h"
#include "engine_api/ComPtr.h"
#include "properties/PropertyController.h"

bool FillMediaEngineCell(CTElement& element, QorVE::layer::QorVECell& cell,
                         const CMediaCellRequest& media) {
    QorVE::ComPtr<QorVE::layer::QorVECellMedia> cellMedia(QorVE::CreateCellMedia(), QorVE::kAdopt);
    if (cellMedia) {
        cell.SetCellMedia(cellMedia.Get());
        cellMedia->SetKind(media.kind);
        if (media.gainCallback) {
            cell.SetGainCallback(EnvelopeGainCallback);
            // The context has to be a CTElement pointer exactly, since the callback casts the void
            // pointer straight back to that type. It is a plain pointer and does not keep the
            // element alive.
            cell.SetCallbackContext(&element);
        }
        if (media.setRotation)
            cell.SetRotation(media.rotation);
        cell.SetSpeed(element.GetSpeedFactor());
        if (media.freezeFrames && !media.freezeFrames->m_freezeFrames.empty())
            media.freezeFrames->FillEngineSegments(cell);
        cellMedia->SetPath(media.path.GetString());
        cellMedia->SetInPoint(ToEngineTime(element.GetInPoint()));
        // The length in the source: an in-point of 2 s and an internal end of 7 s give 5 s.
        cellMedia->SetDuration(ToEngineTime(element.GetInternalEnd().Minus(element.GetInPoint())));
    }
    // The qualified name runs the base version even where the clip's class has its own.
    element.CTElement::FillEngineCell(cell);
    return static_cast<bool>(cellMedia);
}

float AudioGainCallback(QorVE::VETimeStamp time, void* context) {
    if (!context)
        return 1.0f;
    const auto* element = static_cast<const CTElement*>(context);
    const CPropertyController* controller = element->GetPropertyController();
    if (!controller || !controller->m_audioProperty)
        return 1.0f;
    // The engine calls from its own threads: the property answers from its published copy.
    return controller->m_audioProperty->GetGainAt(FromEngineTime(time));
}
