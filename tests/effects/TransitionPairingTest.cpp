// Every transition type drawn as the layer renderer pairs the two clips: each side's object
// (progress, direction, extent), keep rectangle, opacity and stacking as the renderer sets them
// for a clip with a partner, each side drawn through the layer graph and cut to its keep area,
// then the two placed on the frame. The sides must join: no pixel left uncovered that the look
// covers, no pixel drawn by both where the look puts the two side by side, and the same frame
// from both halves where they meet.
#include "EffectsTestSupport.h"
#include "effects/D2DTransition.h"
#include "effects/LayerEffectGraph.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTolerance = 2.0 / 255;

// One side's transition object as the renderer sets it up.
struct SideObject {
    float progress = 0.f;
    int direction = 0;
    int extent = 0;
};

// The renderer's choices for one frame of a transition with a partner.
struct Pairing {
    std::optional<SideObject> outgoing, incoming;
    RECT outgoingKeep{0, 0, 0, 0}, incomingKeep{0, 0, 0, 0};
    int outgoingOpacity = 100, incomingOpacity = 100;
    bool incomingBelow = true;
    bool background = false;
};

// p runs 0 to 1 over both clips' properties: below 0.5 the outgoing clip is the current one
// (its property at its end), from 0.5 the incoming one (the out flag set to 0).
Pairing PairingOf(int type, double p, bool outHalf, int ew, int eh) {
    const double q = 1 - p;
    Pairing r;
    // A: the current clip's object, B: the partner's.
    auto current = [&]() -> std::optional<SideObject>& {
        return outHalf ? r.outgoing : r.incoming;
    };
    auto partner = [&]() -> std::optional<SideObject>& {
        return outHalf ? r.incoming : r.outgoing;
    };
    int& currentOpacity = outHalf ? r.outgoingOpacity : r.incomingOpacity;
    int& partnerOpacity = outHalf ? r.incomingOpacity : r.outgoingOpacity;
    auto side = [](double progress, int direction = 0, int extent = 0) {
        return SideObject{float(progress), direction, extent};
    };
    switch (type) {
    case 0:
    case 1:
    case 18:
    case 19: {
        const int extent = type >= 18 ? eh : ew;
        (outHalf ? current() : partner()) = side(p, 0, extent);
        r.background = false;
        break;
    }
    case 8: {
        const double half = ew * 0.5;
        if (outHalf) {
            current() = side(p, 1);
            r.incomingKeep = {LONG(int(std::cos(p * kPi) * ew / 2) + ew / 2), 0, ew, eh};
        } else {
            current() = side(p, 0, int(half - (std::cos(q * kPi) * half - 0.5)));
            r.outgoingKeep = {0, 0, LONG(int(half - std::cos(q * kPi) * half + 0.5)), eh};
            r.incomingBelow = false;
        }
        break;
    }
    case 10:
        current() = side(outHalf ? p : q);
        partner() = side(outHalf ? q : p);
        r.background = true;
        break;
    case 12: {
        current() = side(p);
        partner() = side(p);
        const int w = outHalf ? int(100 - 100 * p) : int(100 * p);
        currentOpacity = w;
        partnerOpacity = 100 - w;
        r.incomingBelow = false;
        break;
    }
    case 13:
    case 25: {
        double a = outHalf ? 2 * p : 1 - (p - 0.5) * 2;
        double b = outHalf ? q : a;
        partnerOpacity = 0;
        if (a >= 1 && a <= 2) {
            currentOpacity = 0;
            if (outHalf || type == 25)
                a = 2 - a;
            else
                b = 2 - a;
        }
        current() = side(a);
        if (type == 13)
            partner() = side(b);
        r.incomingBelow = false;
        r.background = type == 13;
        break;
    }
    case 20:
        (outHalf ? partner() : current()) = side(q, 0);
        r.incomingBelow = false;
        break;
    case 22:
        current() = side(p, outHalf ? 1 : 0);
        partner() = side(p, outHalf ? 0 : 1);
        r.incomingBelow = false;
        break;
    case 24:
        current() = side(p);
        partner() = side(0.5);
        r.incomingBelow = false;
        break;
    case 26:
        current() = side(outHalf ? p : q);
        partner() = side(outHalf ? q : p);
        r.incomingBelow = false;
        break;
    case 27:
        current() = side(p, outHalf ? 0 : 1);
        partner() = side(p, outHalf ? 1 : 0);
        r.incomingBelow = false;
        break;
    case 28:
        current() = side(p, outHalf ? 1 : 0);
        partner() = side(p, outHalf ? 0 : 1);
        r.incomingBelow = false;
        break;
    case 29:
        current() = side(outHalf ? p : q, outHalf ? 1 : 0);
        partner() = side(outHalf ? q : p, outHalf ? 0 : 1);
        r.incomingBelow = false;
        break;
    default: // the types whose one object runs on the outgoing clip over the incoming one
        (outHalf ? current() : partner()) = side(p);
        r.background = true;
        break;
    }
    return r;
}

// Premultiplied pixels as doubles, four per pixel.
using Image = std::vector<double>;

// How a type's two sides are meant to meet.
enum class Join {
    Cover,      // together they cover every pixel (a plain side may lie under the other: Fold's
                // uncut clip at the ends of its halves is hidden by the page over it)
    SideBySide, // they cover every pixel, and no pixel is drawn by both
    Cube,       // the two faces cover one unbroken span of each row and share at most the one
                // pixel their common edge runs through the centre of
    OneSide,    // one side at a time is visible
    Complement, // both are drawn over the whole frame with coverages that add up to one
};

Join JoinOf(int type) {
    switch (type) {
    case 22:
    case 27:
        return Join::SideBySide;
    case 28:
        return Join::Cube;
    case 13:
    case 24:
    case 25:
        return Join::OneSide;
    case 10:
    case 12:
    case 29:
        return Join::Complement;
    default:
        return Join::Cover;
    }
}

class TransitionPairingTest : public EffectsTest {
protected:
    UINT32 kW = 48, kH = 30;

    // Opaque pictures with detail: warm for the outgoing clip, cool for the incoming one.
    std::vector<UINT32> Picture(bool outgoing) const {
        std::vector<UINT32> p(kW * kH);
        for (UINT32 y = 0; y < kH; ++y)
            for (UINT32 x = 0; x < kW; ++x) {
                const UINT32 t = (x * 7 + y * 13) % 64;
                p[y * kW + x] = outgoing ? 0xFF000000u | (190 + t) << 16 | (40 + 2 * t) << 8 | 20
                                         : 0xFF000000u | 20 << 16 | (60 + t) << 8 | (180 + t);
            }
        return p;
    }

    Image ToImage(const std::vector<UINT32>& px) const {
        Image out(px.size() * 4);
        for (std::size_t i = 0; i < px.size(); ++i)
            for (int c = 0; c < 4; ++c)
                out[i * 4 + c] = Channel(px[i], c) / 255.0;
        return out;
    }
    std::vector<UINT32> FromImage(const Image& im) const {
        std::vector<UINT32> px(im.size() / 4);
        for (std::size_t i = 0; i < px.size(); ++i)
            for (int c = 0; c < 4; ++c)
                px[i] |= UINT32(std::lround(std::clamp(im[i * 4 + c], 0.0, 1.0) * 255)) << (8 * c);
        return px;
    }

    // One clip through its side's chain (none without an object) over a base, at the opacity,
    // cut to the keep area: the side's transform of the canvas, met with the keep rectangle.
    Image DrawSide(bool outgoing, const std::optional<SideObject>& object, int opacity,
                   const RECT& keep, const Image* base) {
        LayerCompositeParams r;
        r.context = wrapper;
        r.background = base ? MakeBgra(kW, kH, FromImage(*base))
                            : MakeBgra(kW, kH, std::vector<UINT32>(kW * kH, 0));
        r.layerImage = MakeBgra(kW, kH, Picture(outgoing));
        r.destinationRect = {0, 0, LONG(kW), LONG(kH)};
        r.opacity = float(opacity) / 100.f;
        r.chains = std::make_shared<CAdjustmentLayerEffectChainList>();
        D2D1_MATRIX_3X2_F m = D2D1::IdentityMatrix();
        if (object) {
            auto t = CreateD2DTransitionOfType(m_type);
            t->SetProgress(object->progress);
            t->SetDirection(object->direction);
            t->SetExtent(object->extent);
            const auto chain = t->CreateEffect(wrapper);
            EXPECT_TRUE(chain) << "type " << m_type;
            if (chain)
                r.chains->push_back(chain);
            m = t->GetTransform();
        }
        ComPtr<ID2D1Bitmap1> result;
        Frame([&] { result = BuildLayerEffectGraph(r); });
        EXPECT_TRUE(result);
        Image im = result ? ToImage(Pixels(result.Get())) : Image(kW * kH * 4, 0.0);
        double left = m._31, top = m._32;
        double right = m._11 * kW + m._21 * kH + m._31, bottom = m._12 * kW + m._22 * kH + m._32;
        const bool hasKeep = keep.right > keep.left && keep.bottom > keep.top;
        const RECT limit = hasKeep ? keep : RECT{0, 0, LONG(kW), LONG(kH)};
        left = std::max({left, double(limit.left), 0.0});
        top = std::max({top, double(limit.top), 0.0});
        right = std::min(right, double(limit.right));
        bottom = std::min(bottom, double(limit.bottom));
        // Outward to whole pixels, so that a fractional edge keeps the pixel it touches.
        const int l = int(std::floor(left)), t = int(std::floor(top));
        const int rr = int(std::ceil(right)), b = int(std::ceil(bottom));
        const bool nothing = rr - l < 1 || b - t < 1;
        for (UINT32 y = 0; y < kH; ++y)
            for (UINT32 x = 0; x < kW; ++x)
                if (nothing || int(x) < l || int(x) >= rr || int(y) < t || int(y) >= b)
                    std::fill_n(&im[(y * kW + x) * 4], 4, 0.0);
        return im;
    }

    static void Over(Image& frame, const Image& top) {
        for (std::size_t i = 0; i < frame.size(); i += 4)
            for (int c = 0; c < 4; ++c)
                frame[i + c] = top[i + c] + frame[i + c] * (1 - top[i + 3]);
    }

    struct Drawn {
        Image outgoing, incoming, frame;
    };
    // The two sides alone (over transparency) and the frame the renderer places them on.
    Drawn DrawPair(double p, bool outHalf) {
        const Pairing pr = PairingOf(m_type, p, outHalf, int(kW), int(kH));
        Drawn d;
        d.incoming = DrawSide(false, pr.incoming, pr.incomingOpacity, pr.incomingKeep, nullptr);
        d.outgoing = DrawSide(true, pr.outgoing, pr.outgoingOpacity, pr.outgoingKeep, nullptr);
        // With the background flag the outgoing side is drawn over the incoming one already.
        const Image outgoingPlaced = pr.background ? DrawSide(true, pr.outgoing, pr.outgoingOpacity,
                                                              pr.outgoingKeep, &d.incoming)
                                                   : d.outgoing;
        d.frame = Image(kW * kH * 4, 0.0);
        if (pr.incomingBelow) {
            Over(d.frame, d.incoming);
            Over(d.frame, outgoingPlaced);
        } else {
            Over(d.frame, outgoingPlaced);
            Over(d.frame, d.incoming);
        }
        return d;
    }

    // The faults of one frame, the first few reported.
    int CheckJoin(const Drawn& d, double p, const char* half) {
        int wrong = 0;
        auto fail = [&](UINT32 x, UINT32 y, const char* what, double a, double b) {
            if (++wrong <= 3)
                ADD_FAILURE() << "type " << m_type << " p " << p << " " << half << ": " << what
                              << " at (" << x << ", " << y << "): " << a << ", " << b;
        };
        auto alpha = [&](const Image& im, UINT32 x, UINT32 y) { return im[(y * kW + x) * 4 + 3]; };
        const Join join = JoinOf(m_type);
        double outMax = 0, inMax = 0;
        for (UINT32 y = 0; y < kH; ++y) {
            long first = -1, last = -1;
            int shared = 0;
            for (UINT32 x = 0; x < kW; ++x) {
                const double ao = alpha(d.outgoing, x, y), ai = alpha(d.incoming, x, y);
                const double covered = alpha(d.frame, x, y);
                outMax = std::max(outMax, ao);
                inMax = std::max(inMax, ai);
                if ((join == Join::Cover || join == Join::SideBySide) && covered < 1 - kTolerance)
                    fail(x, y, "gap", ao, ai);
                if (join == Join::SideBySide && ao + ai > 1 + kTolerance)
                    fail(x, y, "overlap", ao, ai);
                if (join == Join::Cube && ao + ai > 1 + kTolerance && ++shared > 1)
                    fail(x, y, "faces overlapping", ao, ai);
                if (join == Join::Complement && std::fabs(ao + ai - 1) > kTolerance)
                    fail(x, y, "coverages that do not add up to one", ao, ai);
                if (ao + ai > 0.5) {
                    first = first < 0 ? long(x) : first;
                    last = long(x);
                }
            }
            if (join == Join::Cube)
                for (long x = first; first >= 0 && x <= last; ++x)
                    if (alpha(d.frame, UINT32(x), y) < 1 - kTolerance)
                        fail(UINT32(x), y, "gap between the faces", alpha(d.outgoing, x, y),
                             alpha(d.incoming, x, y));
        }
        if (join == Join::OneSide && outMax > 0 && inMax > 0)
            fail(0, 0, "both sides visible", outMax, inMax);
        return wrong;
    }

    int m_type = 0;
};

// p for the frames of a 30-frame run over both properties, and the end.
std::vector<double> Frames() {
    std::vector<double> f;
    for (int k = 0; k < 30; ++k)
        f.push_back(k / 30.0);
    f.push_back(29.9 / 30.0);
    return f;
}

} // namespace

TEST_F(TransitionPairingTest, TheTwoSidesOfEveryTypeJoin) {
    // An even frame, an odd one, and one a pixel high.
    const struct { UINT32 w, h; } sizes[] = {{48, 30}, {45, 27}, {33, 1}};
    for (const auto& size : sizes) {
        kW = size.w, kH = size.h;
        for (m_type = 0; m_type < kD2DTransitionTypeCount; ++m_type) {
            int wrong = 0;
            for (double p : Frames()) {
                const bool outHalf = p < 0.5;
                wrong += CheckJoin(DrawPair(p, outHalf), p, outHalf ? "outgoing" : "incoming");
            }
            EXPECT_EQ(wrong, 0) << "type " << m_type << " " << kW << "x" << kH;
        }
    }
}

// Where the outgoing clip's property ends and the incoming one's begins (p = 0.5) the renderer
// switches from one table row to the other: both give the same coverage of the frame.
TEST_F(TransitionPairingTest, BothHalvesMeetAtTheMiddle) {
    for (m_type = 0; m_type < kD2DTransitionTypeCount; ++m_type) {
        const Drawn a = DrawPair(0.5, true), b = DrawPair(0.5, false);
        int wrong = 0;
        for (std::size_t i = 3; i < a.frame.size(); i += 4)
            if (std::fabs(a.frame[i] - b.frame[i]) > kTolerance && ++wrong <= 3)
                ADD_FAILURE() << "type " << m_type << " pixel " << i / 4 << ": " << a.frame[i]
                              << " from the outgoing side, " << b.frame[i] << " from the incoming";
        EXPECT_EQ(wrong, 0) << "type " << m_type;
    }
}

// The pictures move on one path across the middle too: the frame's colours agree, except for
// Fold, whose halves show the pages differently by the renderer's design (the outgoing page
// folded over the plain incoming one, then the plain outgoing one under the unfolding page).
TEST_F(TransitionPairingTest, ColoursAgreeAtTheMiddle) {
    for (m_type = 0; m_type < kD2DTransitionTypeCount; ++m_type) {
        if (m_type == 8)
            continue;
        const Drawn a = DrawPair(0.5, true), b = DrawPair(0.5, false);
        int wrong = 0;
        for (std::size_t i = 0; i < a.frame.size(); ++i)
            if (std::fabs(a.frame[i] - b.frame[i]) > kTolerance && ++wrong <= 3)
                ADD_FAILURE() << "type " << m_type << " pixel " << i / 4 << " channel " << i % 4
                              << ": " << a.frame[i] << " and " << b.frame[i];
        EXPECT_EQ(wrong, 0) << "type " << m_type;
    }
}
