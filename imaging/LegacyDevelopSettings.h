// The older flat form of develop settings: keys without group prefixes ("NRAmount",
// "CurveControlWidth"), recognised by "ExposureCompensationAmount" and converted into the
// current record, which starts from a reset with camera defaults.
#pragma once

#include "imaging/DevelopGroupMask.h"

class CDevelopParams;
class CEITCCXMLParser;

// False only when "ExposureCompensationAmount" is absent (the record is reset by then). The
// mask is left as passed, but for the profile's flag when the colour space is not a known one;
// no version is stamped.
bool ReadLegacyDevelopSettings(CEITCCXMLParser& parser, CDevelopParams& params,
                               DevelopGroupMask& mask);

// A crop quadrilateral (corners in order, normalised, y upwards) as a straighten angle in
// degrees and a rectangle {left, top, right, bottom} with y downwards, each within 0...1. A
// quadrilateral that gives no defined angle is taken as axis-aligned.
void CropQuadToAngleAndRect(const double (&x)[4], const double (&y)[4], double& angle,
                            double (&rect)[4]);
