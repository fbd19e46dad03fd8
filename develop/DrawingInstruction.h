// DrawingInstruction: the base of the stroke objects that stroke texts of the develop settings
// turn into. It holds the tool's fixed name, its display name and an instruction kind; the
// subclasses give the text form.
#pragma once

#include "platform/win/String.h"

#include <cstdint>
#include <memory>

class DrawingInstruction {
public:
    DrawingInstruction() = default;
    DrawingInstruction(const DrawingInstruction& other) = default;
    DrawingInstruction& operator=(const DrawingInstruction& other) = default;
    virtual ~DrawingInstruction() = default;

    // The one-line text form; empty for the base.
    virtual CString ToText() const;
    // Reads the text form; the base reads nothing and answers false.
    virtual bool FromText(CString text);
    virtual CString GetToolName() const { return ToolName; }
    virtual CString GetDisplayName() const { return DisplayName; }
    // A copy of the instruction's own class.
    virtual std::shared_ptr<DrawingInstruction> Clone() const;

    CString ToolName = L"unknown tool name";
    CString DisplayName = L"unknown tool name";
    int32_t Kind = 0;
};
