// The undoable paste of one element's look onto others: the transform set (opacity, rotations,
// offsets, scales and crop) of the image property and the blend mode.
#pragma once

#include "editing/Command.h"

#include <memory>
#include <vector>

class CImageProperty;
class CTElement;

// Overwrites the twelve values of the transform set; the sizes and the internal zoom and offset
// stay the target's.
void CopyTransformSet(CImageProperty& target, const CImageProperty& source);

// The targets' base image properties take the pasted values; animation ranges are left as they
// are, so an animation goes on overriding the base where it applies.
class CCommandPasteProperties : public CCommand {
public:
    // copiedImage may be null: a new image property's values are pasted then.
    CCommandPasteProperties(std::vector<std::shared_ptr<CTElement>> elements,
                            const CImageProperty* copiedImage, int copiedBlendMode);
    void Execute() override;
    void Undo() override;
    void Redo() override { Execute(); }
    CString GetName() const override { return L"COMMAND: PASTE PROPERTIES."; }

private:
    std::vector<std::shared_ptr<CTElement>> m_elements;
    std::vector<int> m_oldBlendModes;
    std::vector<std::shared_ptr<CImageProperty>> m_oldImages;
    std::shared_ptr<CImageProperty> m_pastedImage;
    int m_pastedBlendMode;
};

// Issues the command as one undo step. Main thread only.
void IssuePastePropertiesCommand(const std::vector<std::shared_ptr<CTElement>>& elements,
                                 const CImageProperty* copiedImage, int copiedBlendMode);
