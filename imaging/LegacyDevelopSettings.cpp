/*
 * Turns a flat settings record into the grouped develop parameters: each step pulls its keys
 * through the parser, rescales them and settles the group's active flag. The curve steps depend on
 * their order, since both curve sets are read first and only then does the placing step decide
 * which of them survives. Rotation has to be read before the crop, because the crop step adds the
 * straighten angle and then settles the rotation flag from both.
 */
#include "imaging/LegacyDevelopSettings.h"

#include "imaging/DevelopParams.h"
#include "imaging/DevelopSettingsText.h"
#include "imaging/EITCCXMLParser.h"
#include "imaging/NumericTextUtilities.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

namespace {

// The parser's answer is ignored, so the fallback holds only while GetInt leaves value alone for a
// missing key.
int IntOr(CEITCCXMLParser& parser, const wchar_t* key, int absent) {
    int value = absent;
    parser.GetInt(key, &value);
    return value;
}

// The old curve control's node names of one channel ("RGB", "Red", ...) and its parts of the
// current record.
struct LegacyChannel {
    const wchar_t* name;
    DevelopCurveChannel DevelopCurves::*channel;
};
constexpr LegacyChannel kChannels[] = {{L"RGB", &DevelopCurves::RGB},
                                       {L"Red", &DevelopCurves::R},
                                       {L"Green", &DevelopCurves::G},
                                       {L"Blue", &DevelopCurves::B}};

// Nodes i < count of "<name><ex>X<i>" and "<name><ex>Y<i>", divided by the control's size.
void ReadNodes(CEITCCXMLParser& parser, DevelopCurveChannel& channel, const std::wstring& stem,
               int width, int height) {
    // The old control counts y downwards, hence the 1 minus: on a 256 by 256 control, X 64 and Y
    // 64 become 0.25 and 0.75. A missing node key reads as 0 and lands at x 0, y 1. Both sizes
    // must be above 0 whenever the count is.
    const int count = std::min(channel.NodeCount, 256);
    for (int i = 0; i < count; ++i) {
        const std::wstring index = std::to_wstring(i);
        const int x = IntOr(parser, (stem + L"X" + index).c_str(), 0);
        const int y = IntOr(parser, (stem + L"Y" + index).c_str(), 0);
        channel.NodesX[std::size_t(i)] = double(x) / width;
        channel.NodesY[std::size_t(i)] = 1.0 - double(y) / height;
    }
}

// A node count of the old form, held to the 256 node slots.
int NodeCountOf(CEITCCXMLParser& parser, const std::wstring& key) {
    return std::min(IntOr(parser, key.c_str(), 0), 256);
}

// Without a control size the node positions are undefined: the channel keeps its curve.
void ReadFirstCurveSet(CEITCCXMLParser& parser, DevelopCurves& curves) {
    const int width = IntOr(parser, L"CurveControlWidth", 0);
    const int height = IntOr(parser, L"CurveControlHeight", 0);
    for (const LegacyChannel& c : kChannels) {
        DevelopCurveChannel& channel = curves.*c.channel;
        const int count = NodeCountOf(parser, std::wstring(L"Num") + c.name + L"Nodes");
        // A count of 0 is stored even without a control size, since nothing is divided then; a
        // skipped channel keeps its old count and nodes together.
        if (count > 0 && (width <= 0 || height <= 0))
            continue;
        channel.NodeCount = count;
        ReadNodes(parser, channel, std::wstring(c.name) + L"Nodes", width, height);
    }
    // Row i belongs to kChannels[i], so both tables must keep the same order. These values are
    // read even for a channel whose nodes were skipped above.
    static const wchar_t* const kTone[][3] = {
        {L"LuminanceGamma", L"LuminanceBlack", L"LuminanceWhite"},
        {L"RedGamma", L"RedBlack", L"RedWhite"},
        {L"GreenGamma", L"GreenBlack", L"GreenWhite"},
        {L"BlueGamma", L"BlueBlack", L"BlueWhite"}};
    for (int i = 0; i < 4; ++i) {
        DevelopCurveChannel& channel = curves.*kChannels[i].channel;
        parser.GetFloat(kTone[i][0], &channel.Gamma);
        parser.GetInt(kTone[i][1], &channel.BlackPoint);
        parser.GetInt(kTone[i][2], &channel.WhitePoint);
    }
}

// Accepts the second set only as a whole: each of the four channels must have at least two nodes,
// and the control a size. PlaceCurveSets may still overwrite an accepted set.
void ReadSecondCurveSet(CEITCCXMLParser& parser, DevelopCurves& curves) {
    const DevelopCurves before = curves;
    bool all = true;
    for (const LegacyChannel& c : kChannels) {
        const int count = NodeCountOf(parser, std::wstring(L"Num") + c.name + L"NodesEx");
        (curves.*c.channel).NodeCount = count;
        all = all && count > 1;
    }
    if (!all)
        return;
    const int width = IntOr(parser, L"CurveControlWidthEx", 0);
    const int height = IntOr(parser, L"CurveControlHeightEx", 0);
    if (width <= 0 || height <= 0) {
        curves = before; // no control size: the curve set is left out
        return;
    }
    curves.Active = 1;
    curves.UseLegacyCameraCurve = 1;
    for (const LegacyChannel& c : kChannels)
        ReadNodes(parser, curves.*c.channel, std::wstring(c.name) + L"NodesEx", width, height);
}

bool SameChannel(const DevelopCurveChannel& a, const DevelopCurveChannel& b) {
    // The doubles are compared as bytes, so 0.0 and -0.0 differ and a NaN matches one with the
    // same bits.
    return a.NodeCount == b.NodeCount && a.BlackPoint == b.BlackPoint &&
           a.WhitePoint == b.WhitePoint && std::memcmp(&a.Gamma, &b.Gamma, sizeof(double)) == 0 &&
           std::memcmp(a.NodesX.data(), b.NodesX.data(), sizeof(a.NodesX)) == 0 &&
           std::memcmp(a.NodesY.data(), b.NodesY.data(), sizeof(a.NodesY)) == 0;
}

// Every field bit for bit, node slots beyond the count included.
bool SameCurves(const DevelopCurves& a, const DevelopCurves& b) {
    return a.Active == b.Active && a.Version == b.Version &&
           a.UseLegacyCameraCurve == b.UseLegacyCameraCurve && SameChannel(a.RGB, b.RGB) &&
           SameChannel(a.R, b.R) && SameChannel(a.G, b.G) && SameChannel(a.B, b.B);
}

// With a non-zero CurveMode the first set stays the tone curve and the second keeps its place.
// With CurveMode 0 or missing, the first set replaces whatever ReadSecondCurveSet left in the
// brightness and contrast curves, and the tone curves go back to the reference. It has to run
// after both reads, or the second set would land on top of the moved one.
void PlaceCurveSets(CEITCCXMLParser& parser, CDevelopParams& params) {
    const DevelopCurves reference; // the curves of a record reset without defaults
    if (IntOr(parser, L"CurveMode", 0) != 0) {
        if (!SameCurves(*params.ToneCurves, reference))
            params.ToneCurves->Active = 1;
        return;
    }
    // The first set is a camera curve.
    *params.BrightnessContrastCurves = *params.ToneCurves;
    params.BrightnessContrastCurves->Active = 1;
    params.BrightnessContrastCurves->UseLegacyCameraCurve = 1;
    *params.ToneCurves = reference;
    params.ToneCurves->Active = 0;
}

void ReadExposureAndWhiteBalance(CEITCCXMLParser& parser, CDevelopParams& params, int amount) {
    DevelopExposure& e = *params.Exposure;
    // Hundredths become fractions, an amount of 150 giving an exposure of 1.5; contrast and
    // saturation keep their whole numbers.
    e.Exposure = amount / 100.0;
    e.HighlightRecovery = IntOr(parser, L"HighlightRecovery", 0) / 100.0;
    e.FillLight = IntOr(parser, L"FillLight", 0) / 100.0;
    e.Contrast = IntOr(parser, L"ContrastCompensationAmount", 0);
    e.Saturation = IntOr(parser, L"Saturation", 0);
    parser.GetInt(L"Dehaze", &e.Dehaze);
    // No key is read for vibrance, so it is zeroed, and the test below can leave it out.
    e.Vibrance = 0;
    e.Active = e.Exposure != 0 || e.HighlightRecovery != 0 || e.Saturation != 0 ||
                       e.FillLight != 0 || e.Contrast != 0 || e.Dehaze != 0
                   ? 1
                   : 0;

    DevelopWhiteBalance& wb = *params.WhiteBalance;
    // A missing flag counts as 0 and so means explicit values, 5000 and 0 unless their keys say
    // otherwise. With the flag set, the reset's temperature and tint stay and the group is off.
    wb.AsShot = IntOr(parser, L"UseMultipliersForAsShotWhiteBalance", 0);
    if (wb.AsShot == 0) {
        wb.Temperature = IntOr(parser, L"WBTemperature", 5000);
        wb.Tint = IntOr(parser, L"WBTint", 0);
    }
    wb.Strength = 100;
    wb.Active = wb.AsShot == 0 ? 1 : 0;
}

void ReadDetailAndRotation(CEITCCXMLParser& parser, CDevelopParams& params) {
    DevelopSharpening& s = *params.Sharpening;
    parser.GetInt(L"USMAmount", &s.Amount);
    parser.GetInt(L"USMRadius", &s.Radius);
    parser.GetInt(L"USMThreshold", &s.Threshold);
    s.MaskAmount = 0;
    s.Active = s.Amount != 0 ? 1 : 0;

    DevelopNoiseReduction& nr = *params.NoiseReduction;
    const int amount = IntOr(parser, L"NRAmount", 0);
    // The two scales differ: an NRAmount of 100 gives 0.5, an NRColor of 70 gives 0.4.
    nr.Luma = amount / 200.0;
    nr.Color = IntOr(parser, L"NRColor", 0) / 175.0;
    nr.LumaStrength = 0.5;
    nr.PreserveDetail = IntOr(parser, L"NRPreserveDetail", 0);
    nr.PreserveDetailThreshold = IntOr(parser, L"NRPreserveDetailThreshold", 0);
    nr.Active = amount != 0 ? 1 : 0;

    DevelopSkinTune& skin = *params.SkinTune;
    parser.GetInt(L"STSmoothing", &skin.Smoothing);
    parser.GetInt(L"STGlow", &skin.Glow);
    parser.GetInt(L"STRadius", &skin.Radius);
    skin.Active = skin.Smoothing != 0 || skin.Glow != 0 ? 1 : 0;

    const int rotation = IntOr(parser, L"Rotation", 0);
    // Degrees become signed quarter turns, so 270 is stored as -1, not 3; an angle not listed here
    // counts as no turn.
    params.Rotation->Rotate90 = rotation == 90 ? 1 : rotation == 180 ? 2 : rotation == 270 ? -1 : 0;
}

void ReadCrop(CEITCCXMLParser& parser, CDevelopParams& params) {
    DevelopCrop& crop = *params.Crop;
    parser.GetInt(L"ConstrainCroppingProportion", &crop.ProportionConstrained);
    parser.GetInt(L"UseOriginalCroppingProportion", &crop.ProportionConstrainedOriginal);
    if (IntOr(parser, L"IsCropAreaDefined", 0) != 0) {
        static const wchar_t* const kCorners[4][2] = {{L"Point0_X", L"Point0_Y"},
                                                      {L"Point2_X", L"Point2_Y"},
                                                      {L"Point4_X", L"Point4_Y"},
                                                      {L"Point6_X", L"Point6_Y"}};
        double x[4] = {}, y[4] = {}; // a missing corner coordinate reads as 0
        for (int i = 0; i < 4; ++i) {
            parser.GetFloat(kCorners[i][0], &x[i]);
            parser.GetFloat(kCorners[i][1], &y[i]);
        }
        double rect[4];
        // Writes the straighten angle into the rotation group, which is why that group's flag is
        // settled only at the end, outside the crop branch.
        CropQuadToAngleAndRect(x, y, params.Rotation->StraightenAngle, rect);
        crop.Left = rect[0];
        crop.Top = rect[1];
        crop.Right = rect[2];
        crop.Bottom = rect[3];
        crop.Automatic = 0;
        crop.Active = 1;
        double proportion = 0;
        if (parser.GetFloat(L"CroppingProportion", &proportion)) {
            ApproximateRational(proportion, 200, &crop.ProportionNum, &crop.ProportionDen);
        } else {
            // Without a stored proportion there is nothing to hold the crop to, so the constraint
            // read above is withdrawn.
            crop.ProportionNum = 0;
            crop.ProportionDen = 0;
            crop.ProportionConstrained = 0;
        }
    }
    DevelopRotation& rotation = *params.Rotation;
    rotation.Active = rotation.StraightenAngle != 0 || rotation.Rotate90 != 0 ? 1 : 0;
}

void ReadLightCurves(CEITCCXMLParser& parser, DevelopLighting& lighting) {
    if (IntOr(parser, L"LCE-UseResponseCurves", 0) == 0)
        return;
    lighting.Active = 1;
    lighting.UseResponseCurves = 1;
    // 1.0 is the flat value; filling first means that entries the parser does not write cannot
    // make a curve count as bent.
    lighting.BrighteningCurve.fill(1.0);
    lighting.DarkeningCurve.fill(1.0);
    int count = 0;
    parser.GetFloatArray(L"LCE-BrighteningResponseCurve", lighting.BrighteningCurve.data(), 256,
                         &count);
    parser.GetFloatArray(L"LCE-DarkeningResponseCurve", lighting.DarkeningCurve.data(), 256,
                         &count);
    // One entry other than exactly 1.0 makes a curve bent, and each bent curve switches off only
    // its own automatic one.
    const auto bent = [](const Curve256d& curve) {
        return std::any_of(curve.begin(), curve.end(), [](double v) { return v != 1.0; });
    };
    if (bent(lighting.BrighteningCurve)) {
        lighting.Active = 1;
        lighting.CurvesValid = 1;
        lighting.Mode = 2;
        lighting.Advanced.IsAutoBrightenCurve = 0;
    }
    if (bent(lighting.DarkeningCurve)) {
        lighting.Active = 1;
        lighting.CurvesValid = 1;
        lighting.Mode = 2;
        lighting.Advanced.IsAutoDarkenCurve = 0;
    }
}

void ReadColorSpace(CEITCCXMLParser& parser, DevelopColorProfile& profile, DevelopGroupMask& mask) {
    parser.GetInt(L"UseColorSpace", &profile.Active);
    wchar_t path[260] = {};
    parser.GetString(L"ColorSpace", path, 260);
    const wchar_t* name = path;
    for (const wchar_t* p = path; *p; ++p)
        if (*p == L'\\' || *p == L'/')
            name = p + 1;
    // The zero fill supplies the terminator, as wcsncpy adds none when the name takes up all size
    // - 1 characters.
    profile.ProfileName.fill(L'\0');
    std::wcsncpy(profile.ProfileName.data(), name, profile.ProfileName.size() - 1);
    if (!IsKnownOutputProfileName(profile.ProfileName.data())) {
        profile.Active = 0;
        profile.ProfileName.fill(L'\0');
        mask[kFlagColorProfile] = 0;
    }
}

} // namespace

bool ReadLegacyDevelopSettings(CEITCCXMLParser& parser, CDevelopParams& params,
                               DevelopGroupMask& mask) {
    params.ResetToDefaults(1);
    int amount = 0;
    if (!parser.GetInt(L"ExposureCompensationAmount", &amount))
        return false;
    ReadExposureAndWhiteBalance(parser, params, amount);
    ReadFirstCurveSet(parser, *params.ToneCurves);
    ReadSecondCurveSet(parser, *params.BrightnessContrastCurves);
    PlaceCurveSets(parser, params);
    ReadDetailAndRotation(parser, params);
    ReadCrop(parser, params);
    ReadLightCurves(parser, *params.Lighting);
    ReadColorSpace(parser, *params.ColorProfile, mask);
    return true;
}

// Finds the picture proportion that makes the corners right-angled, takes the tilt of the flatter
// edge at the lowest corner, turns the corners back by it and expresses them as fractions of the
// box round the turned picture. Example: (0.45, 0.15), (0.85, 0.45), (0.55, 0.85), (0.15, 0.55)
// gives proportion 1, angle 36.87 and a rectangle from about 0.321 to 0.679 both ways.
void CropQuadToAngleAndRect(const double (&x)[4], const double (&y)[4], double& angle,
                            double (&rect)[4]) {
    // A NaN would pass through clamp unchanged, so a value that is not finite becomes 0 first.
    const auto clamp01 = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; };
    const auto bounds = [&](const double(&u)[4], const double(&v)[4]) {
        rect[0] = clamp01(std::min({1.0, u[0], u[1], u[2], u[3]}));
        rect[1] = clamp01(std::min({1.0, v[0], v[1], v[2], v[3]}));
        rect[2] = clamp01(std::max({0.0, u[0], u[1], u[2], u[3]}));
        rect[3] = clamp01(std::max({0.0, v[0], v[1], v[2], v[3]}));
    };
    const auto axisAligned = [&] {
        const double flipped[4] = {1 - y[0], 1 - y[1], 1 - y[2], 1 - y[3]};
        angle = 0;
        bounds(x, flipped);
    };
    if (x[0] == x[1] || x[0] == x[2] || x[0] == x[3]) {
        axisAligned();
        return;
    }
    // Right-angled edges at corner 0 need r * r * dx1 * dx3 + dy1 * dy3 = 0, with r the picture's
    // width over its height; argument is r squared. The example above gives 0.12 / 0.12 = 1; with
    // its x distances halved it would be 0.12 / 0.03 = 4, a picture twice as wide as high.
    const double divisor = (x[3] - x[0]) * (x[1] - x[0]);
    const double argument = -((y[3] - y[0]) * (y[1] - y[0])) / divisor;
    // A shape that is no rotated rectangle gives no angle: it is taken as axis-aligned.
    if (divisor == 0 || !std::isfinite(argument) || argument < 0) {
        axisAligned();
        return;
    }
    const double r = std::sqrt(argument);
    double X[4], Y[4];
    // From here the picture is r wide and 1 high, so distances and angles come out undistorted.
    for (int i = 0; i < 4; ++i) {
        X[i] = x[i] * r;
        Y[i] = y[i];
    }
    const double lowest = std::min({Y[0], Y[1], Y[2], Y[3]});
    int m = 0;
    for (int i = 1; i < 4; ++i)
        if (Y[i] == lowest) {
            m = i;
            break;
        }
    const int next = (m + 1) % 4;
    const int prev = (m + 3) % 4;
    const double toNext = std::hypot(X[next] - X[m], Y[next] - Y[m]);
    const double toPrev = std::hypot(X[prev] - X[m], Y[prev] - Y[m]);
    if (toNext == 0 || toPrev == 0) {
        axisAligned();
        return;
    }
    // Neither neighbour lies below corner m, so both angles fall between 0 and 90 degrees, and in
    // a rectangle they add up to 90. The smaller one is the tilt; on a tie the previous corner is
    // taken.
    const double a1 = std::asin((Y[next] - Y[m]) / toNext);
    const double a2 = std::asin((Y[prev] - Y[m]) / toPrev);
    double a = a1;
    int c = next;
    if (std::fabs(a2) <= std::fabs(a1)) {
        a = a2;
        c = prev;
    }
    // asin sees only the rise, so the side the edge runs to supplies the sign.
    if (X[c] < X[m])
        a = -a;
    const double degrees = a * 180.0 / std::numbers::pi;

    double Xr[4], Yr[4];
    for (int i = 0; i < 4; ++i) {
        const double cx = X[i] - r / 2;
        const double cy = Y[i] - 0.5;
        Xr[i] = std::cos(-a) * cx - std::sin(-a) * cy;
        Yr[i] = std::cos(-a) * cy + std::sin(-a) * cx;
    }
    // Folds the angle to its size, -10 becoming 350 and then 10, so that W and H measure the box
    // round the turned picture: r 1.5 at 10 degrees gives about 1.651 by 1.245.
    double d = degrees < 0 ? degrees + 360 : degrees;
    if (d > 90 && d < 180)
        d = 180 - d;
    else if (d >= 270)
        d = 360 - d;
    const double t = d * std::numbers::pi / 180.0;
    const double W = std::fabs(std::cos(t) * r + std::sin(t));
    const double H = std::fabs(std::sin(t) * r + std::cos(t));
    if (W == 0 || H == 0 || !std::isfinite(degrees)) {
        axisAligned();
        return;
    }
    double u[4], v[4];
    for (int i = 0; i < 4; ++i) {
        u[i] = (Xr[i] + W / 2) / W;
        v[i] = 1 - (Yr[i] + H / 2) / H;
    }
    angle = degrees;
    bounds(u, v);
}
