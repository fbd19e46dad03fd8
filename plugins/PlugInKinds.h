// The plug-in kinds the editor only registers and numbers: archives, commands, cameras,
// encoders and panes. Their entries are bound and kept; the host calls only the common ones.
#pragma once

#include "plugins/PlugIn.h"

class AM_PlugIn : public PlugIn {
public:
    explicit AM_PlugIn(CPlugInManager& manager);
    static const PlugInKindDescription kKind;
};

class CX_PlugIn : public PlugIn {
public:
    explicit CX_PlugIn(CPlugInManager& manager);
    static const PlugInKindDescription kKind;
};

class DC_PlugIn : public PlugIn {
public:
    explicit DC_PlugIn(CPlugInManager& manager);
    // The camera kind adds -1 to the caller's arguments.
    std::int32_t ShowPlugInDialog(HWND owner) override;
    static const PlugInKindDescription kKind;
};

struct PlugInEncodeParams;

class IE_PlugIn : public PlugIn {
public:
    IE_PlugIn(CPlugInManager& manager, int listOwnFormat);
    int GetListOwnFormat() const { return m_listOwnFormat; }
    // Writes a packed DIB to a file through ImageEncodeW, or ImageEncode with the path in
    // Windows-1252 when only that is bound; the guarded call pattern of every kind.
    std::int32_t ImageEncode(const PlugInEncodeParams* params);
    static const PlugInKindDescription kKind;

private:
    int m_listOwnFormat;
};

class PX_PlugIn : public PlugIn {
public:
    explicit PX_PlugIn(CPlugInManager& manager);
    static const PlugInKindDescription kKind;
};
