// IImagePropertyEditor: where the canvas sends live and committed image-property edits; the
// document that owns the edited element implements it.
#pragma once

#include "document/TimeStamp.h"

#include <memory>

class CTElement;
class CImageProperty;

class IImagePropertyEditor {
public:
    // Applies the live values at the time; sender identifies the tool that edits.
    virtual void PreviewImagePropertyEdit(CTElement* element, const CTimeStamp& time,
                                          const std::shared_ptr<CImageProperty>& values,
                                          const void* sender) = 0;
    // Ends the gesture and records it as one undoable step; the three flags mark a spin step
    // on the z, y or x rotation (all 0 from the canvas).
    virtual void CommitImagePropertyEdit(CTElement* element, const CTimeStamp& time,
                                         const std::shared_ptr<CImageProperty>& oldValues,
                                         const std::shared_ptr<CImageProperty>& newValues,
                                         int zRotationStep, int yRotationStep,
                                         int xRotationStep) = 0;

protected:
    ~IImagePropertyEditor() = default;
};
