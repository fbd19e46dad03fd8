// A lens of the installed lensfun database with distortion and TCA calibrations, and a camera
// it fits, for the tests of the lens bridge and of automatic lens correction.
#pragma once

#include "imaging/DevelopGroups.h"

#include <lensfun.h>
#include <memory>
#include <string>

// A lens of the installed database with distortion and TCA calibrations, and a camera it fits.
struct DatabaseLens {
    std::unique_ptr<lfDatabase> db = std::make_unique<lfDatabase>();
    const lfLens* lens = nullptr;
    const lfCamera* camera = nullptr;

    DatabaseLens() {
        if (db->Load() != LF_NO_ERROR)
            return;
        for (const lfLens* const* l = db->GetLenses(); l && *l && camera == nullptr; ++l) {
            const lfLens* candidate = *l;
            if (candidate->Type != LF_RECTILINEAR || !candidate->CalibDistortion ||
                !candidate->CalibDistortion[0] || !candidate->CalibTCA || !candidate->CalibTCA[0] ||
                !candidate->Mounts || !candidate->Maker)
                continue;
            for (const lfCamera* const* c = db->GetCameras(); c && *c; ++c)
                if ((*c)->Mount && std::string((*c)->Mount) == candidate->Mounts[0] &&
                    (*c)->CropFactor >= candidate->CropFactor) {
                    camera = *c;
                    lens = candidate;
                    break;
                }
        }
    }

    AutoLensCorrectionParams Record() const {
        AutoLensCorrectionParams record;
        record.strCameraMaker = CString(lf_mlstr_get(camera->Maker));
        record.m_strCameraModel = CString(lf_mlstr_get(camera->Model));
        record.m_strLensMaker = CString(lf_mlstr_get(lens->Maker));
        record.m_strLensModel = CString(lf_mlstr_get(lens->Model));
        record.m_dFocalLength = lens->CalibDistortion[0]->Focal;
        record.m_dAperture = 8.0;
        record.m_dFocalDistance = 1000.0;
        record.m_dScale = 0.0;
        return record;
    }
};
