// The eighteen plain adjustment effects: colour corrections and stylising effects that an
// adjustment layer puts over the picture beneath it. Each class is one row of the table below,
// on the common custom-effect base; their kernels are in AdjustmentEffectKernels.cpp.
#pragma once

#include "effects/D2DCustomEffect.h"

#include <algorithm>
#include <cstdint>

// How much of its input a kernel reads for one output pixel; the transform asks the engine for
// that much, since a drawing is rendered in bands of rows.
enum class D2DInputReach {
    // The mapping has no branch for this value, so the rectangle worked out by the base stands as
    // it is.
    Pixel,      // the pixel itself
    // The extra pixel is cut off at the input's bounds, so a request at the edge grows only
    // inwards.
    Neighbours, // the pixel and its eight neighbours
    // Widens a request to the full input width but keeps its rows, so a band of output still needs
    // only the same band of input.
    Rows,       // anywhere in its row (the kernel places its output by the input's width)
    // Each band asks for the full input bounds however few rows it covers, which makes this the
    // most costly reach; give a kernel a narrower one only if it truly reads less.
    Whole,      // anywhere in the input (the kernel places its output by the input's bounds)
};

// The part of the base the adjustment effects share: the values an object is made with
// (kMade, which may differ from the registered defaults), one optional signed 32-bit slot
// (kIntSlot, stored and read back unchanged) and the input reach (kReach).
template <class Derived>
class CD2DAdjustmentEffect : public CD2DCustomEffect<Derived> {
    using Base = CD2DCustomEffect<Derived>;

public:
    // Negative so that it can match no slot index. In a class without kIntSlot the comparisons
    // with IntSlot() then fail for each slot, and all its slots are handled as floats.
    static constexpr int kNoIntSlot = -1;

    // Turns the slot count into the index list 0, 1, ... at compile time, from which RegisterWith
    // builds one binding a slot. Call it on a factory before creating the effect there by its
    // class identifier.
    static HRESULT Register(ID2D1Factory1* factory) {
        if (!factory)
            return E_POINTER;
        return RegisterWith(factory, std::make_index_sequence<Base::SlotCount()>());
    }

    // The set and get functions of the signed 32-bit slot.
    static HRESULT SetIntProperty(IUnknown* effect, const BYTE* data, UINT32 dataSize) {
        // The size must match exactly; a shorter or longer value is refused and the block keeps
        // its old contents.
        if (!effect || !data || dataSize != sizeof(std::int32_t))
            return E_INVALIDARG;
        // Copies the bits rather than assigning, since assignment would convert the integer to a
        // float. A stored 1 is the bit pattern 0x00000001, not 1.0f, so whatever reads this slot
        // must take it as an integer. IntSlot() serves directly as the place in the block, so the
        // integer's binding index and its block slot have to be the same number, as they are in
        // Mirror (both 1).
        std::memcpy(Self(effect)->Slots() + IntSlot(), data, sizeof(std::int32_t));
        return S_OK;
    }
    // Answers two kinds of call: a size query, with null data or a zero size, and a real read. The
    // query succeeds without touching the effect.
    static HRESULT GetIntProperty(const IUnknown* effect, BYTE* data, UINT32 dataSize,
                                  UINT32* actualSize) {
        // Reported before any check, so a caller whose buffer proves too small still learns the
        // size it needs.
        if (actualSize)
            *actualSize = sizeof(std::int32_t);
        if (data && dataSize != 0) {
            // A larger buffer is accepted, and only its first four bytes are written. This differs
            // from the set function, which wants the exact size.
            if (dataSize < sizeof(std::int32_t))
                return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
            if (!effect)
                return E_INVALIDARG;
            // The const is cast away only because Self takes a plain pointer; the slot is just
            // read here.
            std::memcpy(data, Self(const_cast<IUnknown*>(effect))->Slots() + IntSlot(),
                        sizeof(std::int32_t));
        }
        return S_OK;
    }

    // Starts from the base's answer in inputRects[0] and widens it according to the reach. It
    // relies on m_inputBounds, which MapInputRectsToOutputRect records, so that method has to have
    // succeeded for the current input first. Too small a rectangle here would leave the kernel
    // without pixels it reads.
    HRESULT MapOutputRectToInputRects(const D2D1_RECT_L* outputRect, D2D1_RECT_L* inputRects,
                                      UINT32 inputRectsCount) const override {
        const HRESULT hr = Base::MapOutputRectToInputRects(outputRect, inputRects, inputRectsCount);
        if (FAILED(hr))
            return hr;
        const D2DInputReach reach = ReachNow();
        if (reach == D2DInputReach::Neighbours) {
            // One more pixel all round, within the input: edge pixels repeat the edge.
            D2D1_RECT_L& r = inputRects[0];
            // With an input of {0, 0, 100, 50}, a request of {0, 10, 20, 30} becomes {0, 9, 21,
            // 31}: the left side would be -1 and is held at 0, while the others grow by one.
            r = {std::max(r.left - 1, m_inputBounds.left), std::max(r.top - 1, m_inputBounds.top),
                 std::min(r.right + 1, m_inputBounds.right),
                 std::min(r.bottom + 1, m_inputBounds.bottom)};
            // The clipping leaves nothing when the request lies well outside the input or no
            // bounds are recorded yet. For columns 200 to 210 of an input 100 wide, the left side
            // becomes 199 and the right 100. The request itself is then passed on instead of an
            // inverted rectangle.
            if (r.left >= r.right || r.top >= r.bottom)
                r = *outputRect;
        } else if (reach == D2DInputReach::Rows) {
            // Copied first because the next statement overwrites inputRects[0], and the fallback
            // below needs the old value.
            const D2D1_RECT_L out = inputRects[0];
            // For an input of {0, 0, 100, 50}, a request of {20, 40, 30, 60} becomes {0, 40, 100,
            // 50}: the whole width, and only those rows that the input has.
            inputRects[0] = {m_inputBounds.left, std::max(out.top, m_inputBounds.top),
                             m_inputBounds.right, std::min(out.bottom, m_inputBounds.bottom)};
            // The request shares no row with the input, so the base's rectangle is put back rather
            // than one with its top below its bottom.
            if (inputRects[0].top >= inputRects[0].bottom)
                inputRects[0] = out;
        } else if (reach == D2DInputReach::Whole) {
            inputRects[0] = m_inputBounds;
        }
        return S_OK;
    }
    // Leaves the output rectangles to the base and adds one thing: it remembers the input's extent
    // for the opposite mapping, which is const and is not given that extent.
    HRESULT MapInputRectsToOutputRect(const D2D1_RECT_L* inputRects,
                                      const D2D1_RECT_L* inputOpaqueSubRects, UINT32 inputRectCount,
                                      D2D1_RECT_L* outputRect,
                                      D2D1_RECT_L* outputOpaqueSubRect) override {
        const HRESULT hr = Base::MapInputRectsToOutputRect(
            inputRects, inputOpaqueSubRects, inputRectCount, outputRect, outputOpaqueSubRect);
        // Taken only after the base has succeeded, so a failed call leaves the bounds of the last
        // good one in force.
        if (SUCCEEDED(hr))
            m_inputBounds = inputRects[0];
        return hr;
    }

protected:
    // Writes the starting values straight into the block, past the set functions and their limits.
    // A made value may therefore lie outside what a caller can set: ColorFence starts at 0
    // although its row gives 1 to 100.
    CD2DAdjustmentEffect() {
        // The loop below reads one made value for each slot, so a row with too few would read past
        // the end of the array and one with too many would lose values unnoticed. A wrong count
        // stops the build instead.
        static_assert(std::size(Derived::kMade) == Base::SlotCount(), "one made value a slot");
        float* slots = Slots();
        for (UINT32 i = 0; i < Base::SlotCount(); ++i) {
            if (int(i) == IntSlot()) {
                // kMade is a float array, so the integer's starting value is written as a float
                // and converted here. Mirror's 1.f becomes the integer 1, and its bits then go
                // into the block.
                const std::int32_t v = std::int32_t(Derived::kMade[i]);
                std::memcpy(slots + i, &v, sizeof v);
            } else {
                // The index i follows the binding order while the slot field gives the place in
                // the block. The two agree in every row of the table, but only the float slots
                // could be reordered: the integer slot is addressed by its index.
                slots[Derived::kSlots[i].slot] = Derived::kMade[i];
            }
        }
    }

private:
    // A class whose reach depends on its values says so with ReachFor(block).
    D2DInputReach ReachNow() const {
        // The choice between the two forms is made at compile time, but ReachFor runs on the
        // block's present values, so a property change alters the reach at the next mapping. Where
        // a class has ReachFor, its kReach is not consulted.
        if constexpr (requires { Derived::ReachFor(this->GetConstants()); })
            return Derived::ReachFor(this->GetConstants());
        else
            return Derived::kReach;
    }
    // A function rather than a constant because Derived is still incomplete while this base is
    // being instantiated; its members can be looked up only inside member function bodies, which
    // are compiled later.
    static constexpr int IntSlot() {
        if constexpr (requires { Derived::kIntSlot; })
            return Derived::kIntSlot;
        else
            return kNoIntSlot;
    }
    // Goes through ID2D1EffectImpl to say which of the object's interfaces the IUnknown belongs
    // to. The casts are not checked at run time, so the pointer must come from an effect of
    // exactly this class.
    static Derived* Self(IUnknown* effect) {
        return static_cast<Derived*>(static_cast<ID2D1EffectImpl*>(effect));
    }
    // The block is the object's own; the base shows it read-only only to keep its set
    // functions the one way in for callers.
    float* Slots() { return const_cast<float*>(this->GetConstants()); }

    template <std::size_t... I>
    static HRESULT RegisterWith(ID2D1Factory1* factory, std::index_sequence<I...>) {
        // The pack expands to one entry a slot, in kSlots order. For Mirror, entry 0 (Axis) gets
        // the base's float functions for index 0, and entry 1 (Horizontal) gets the integer pair.
        // Direct2D joins bindings to the description by name, so each name in kSlots must be
        // spelled as in kXml, case included: ColorFence uses a small "degree" in both.
        const D2D1_PROPERTY_BINDING bindings[] = {
            {Derived::kSlots[I].name,
             int(I) == IntSlot() ? &SetIntProperty : &Base::template SetProperty<UINT32(I)>,
             int(I) == IntSlot() ? &GetIntProperty : &Base::template GetProperty<UINT32(I)>}...};
        return factory->RegisterEffectFromString(Derived::kClassId, Derived::kXml, bindings,
                                                 Base::SlotCount(), &Derived::CreateInstance);
    }

    // Empty until the first successful MapInputRectsToOutputRect. It is state of the one object,
    // written there and read by the opposite mapping.
    D2D1_RECT_L m_inputBounds{0, 0, 0, 0};
};

// --- set rules other than a plain clamp
// The vignette's distance is kept as 0.7 of the value given, its shape shifted by one half.
inline float VignetteDistanceRule(float v) {
    // Scaled before limiting, so the stored limits are reached only at about 1.43 either way: 1
    // gives 0.7, while 2 gives 1.4 and is held at 1.
    const float d = 0.7f * v;
    // NaN needs its own test because it fails both comparisons and would otherwise be returned; it
    // ends as -1.
    return std::isnan(d) || d < -1.f ? -1.f : d > 1.f ? 1.f : d;
}
// Shifts first and then limits to 0 to 2, so -0.5 and below give 0, and 1.5 and above give 2. The
// made value does not pass through here: a new object holds 0, whereas setting 0 gives 0.5.
inline float VignetteShapeRule(float v) {
    const float s = v + 0.5f;
    return std::isnan(s) || s < 0.f ? 0.f : s > 2.f ? 2.f : s;
}
// "Invert" is a switch: on from 1.
inline float InvertRule(float v) {
    // Anything below 1 is off, 0.99 included. NaN fails the comparison and so is off too.
    return v >= 1.f ? 1.f : 0.f;
}
// For slots that take any value. Their rows write 0 and 0 where the others give limits, and name
// this rule instead.
inline float UnchangedRule(float v) {
    return v;
}

// --- descriptions: one line, the elements separated by single blanks
#define RF_FX_XML(display, description, properties)                                                \
    L"<?xml version = '1.0'?> <Effect> <!--System Properties--> <Property name = 'DisplayName' "   \
    L"type = 'string' value = '" display L"'/> <Property name = 'Author' type = 'string' value = " \
    L"'Microsoft Corporation'/> <Property name = 'Category' type = 'string' value = 'Stylize'/> "  \
    L"<Property name = 'Description' type = 'string' value = '" description L"'/> <Inputs> "       \
    L"<Input name = 'Source'/> </Inputs> <!--Custom Properties go "                                \
    L"here--> " properties L"</Effect>"
// Works by joining adjacent wide literals, so every argument must itself be a literal. The first
// name is the one that kSlots must repeat; the display name inside subs plays no part in binding.
#define RF_FX_PROPERTY(name, type, subs)                                                           \
    L"<Property name = '" name L"' type = '" type L"'> " subs L"</Property> "
#define RF_FX_FLOAT(name, subs) RF_FX_PROPERTY(name, L"float", subs)
#define RF_FX_NAME(v) L"<Property name = 'DisplayName' type = 'string' value = '" v L"'/> "
// This and the maximum are only text in the description. The limits on a set value come from the
// slot row and may differ: RGB describes 0 to 1000 but gives its slots -1 to 1.
#define RF_FX_MIN(v) L"<Property name = 'Min' type = 'float' value = '" v L"'/> "
#define RF_FX_MAX(v) L"<Property name = 'Max' type = 'float' value = '" v L"'/> "
// Likewise only described. A new object starts from kMade: HueShift describes 95 and starts at 0,
// Shake's Degree describes 3 and starts at 5.
#define RF_FX_DEFAULT(v) L"<Property name = 'Default' type = 'float' value = '" v L"'/> "
// The common sub-properties: display name, minimum, maximum and default.
#define RF_FX_RANGE(display, lo, hi, def)                                                          \
    RF_FX_NAME(display) RF_FX_MIN(lo) RF_FX_MAX(hi) RF_FX_DEFAULT(def)
// Strips the parentheses from a list. A row wraps its slots and made values in them because braces
// do not shield commas from the preprocessor; written before the argument, this macro turns (0.f,
// 1.f) into 0.f, 1.f inside the array's braces.
#define RF_FX_LIST(...) __VA_ARGS__

// One row of the table: the class, its identifiers, its input reach, its description, its
// slots (binding and block order) and the values it is made with.
#define RF_ADJUSTMENT_EFFECT(Name, classId, shaderId, reach, xml, slots, made, ...)                \
    class CD2DEffect##Name final : public CD2DAdjustmentEffect<CD2DEffect##Name> {                 \
    public:                                                                                        \
        static constexpr CLSID kClassId = MakeGuid(classId);                                       \
        static constexpr GUID kShaderId = MakeGuid(shaderId);                                      \
        static constexpr const wchar_t* kShaderFile = L"D2DEffect" #Name ".cso";                   \
        static constexpr const wchar_t* kXml = xml;                                                \
        static constexpr D2DInputReach kReach = D2DInputReach::reach;                              \
        static constexpr D2DEffectSlot kSlots[] = {RF_FX_LIST slots};                              \
        static constexpr float kMade[] = {RF_FX_LIST made};                                        \
        __VA_ARGS__                                                                                \
    };

// clang-format off
RF_ADJUSTMENT_EFFECT(PortionMosaic,
    "3DB533A1-2EC7-4D5B-A621-C776055335E6", "FCDE10B4-392D-48CB-AB38-F2B0F981567D", Whole,
    RF_FX_XML(L"Portion Mosaic", L"Adds a portion mosaic effect that can be animated",
        RF_FX_FLOAT(L"Left", RF_FX_RANGE(L"Left", L"0.0", L"1000.0", L"0.0"))
        RF_FX_FLOAT(L"Top", RF_FX_RANGE(L"Top", L"0.0", L"1000.0", L"0.0"))
        RF_FX_FLOAT(L"Width", RF_FX_RANGE(L"Width", L"0.0", L"1000.0", L"0.0"))
        RF_FX_FLOAT(L"Height", RF_FX_RANGE(L"Height", L"0.0", L"1000.0", L"0.0"))
        RF_FX_FLOAT(L"Degree", RF_FX_RANGE(L"Degree", L"0.0", L"1000.0", L"0.0"))
        RF_FX_FLOAT(L"Scale", RF_FX_NAME(L"Degree") RF_FX_DEFAULT(L"1.0"))),
    ({L"Left", 0, 0.f, 1.f}, {L"Top", 1, 0.f, 1.f}, {L"Width", 2, 0.f, 1.f},
     {L"Height", 3, 0.f, 1.5f}, {L"Degree", 4, 0.f, 1.f}, {L"Scale", 5, 0.f, 0.f, &UnchangedRule}),
    (0.f, 0.f, 0.f, 0.f, 0.f, 1.f))

RF_ADJUSTMENT_EFFECT(RGB,
    "69BFEB9A-05CE-4F5C-845F-25D83A84A457", "BE5B93D4-6B16-4B24-A745-E48C9DC10C43", Pixel,
    RF_FX_XML(L"RGB", L"Adds a ripple effect that can be animated",
        RF_FX_FLOAT(L"Red", RF_FX_RANGE(L"Red", L"0.0", L"1000.0", L"0.0"))
        RF_FX_FLOAT(L"Green", RF_FX_RANGE(L"Green", L"0.0", L"1000.0", L"0.0"))
        RF_FX_FLOAT(L"Blue", RF_FX_RANGE(L"Blue", L"0.0", L"1000.0", L"0.0"))),
    ({L"Red", 0, -1.f, 1.f}, {L"Green", 1, -1.f, 1.f}, {L"Blue", 2, -1.f, 1.f}),
    (0.f, 0.f, 0.f))

RF_ADJUSTMENT_EFFECT(BlackAndWhite,
    "8B7D2140-9E03-4AF1-B644-724BAFF810B8", "A3B064F6-E4FF-4D47-8C44-B94AC1FD7E0B", Pixel,
    RF_FX_XML(L"Ripple", L"Adds a ripple effect that can be animated",
        RF_FX_FLOAT(L"Red", RF_FX_RANGE(L"Frequency", L"0.0", L"1000.0", L"0.0"))
        RF_FX_FLOAT(L"Green", RF_FX_RANGE(L"Phase", L"-100.0", L"100.0", L"0.0"))
        RF_FX_FLOAT(L"Blue", RF_FX_RANGE(L"Amplitude", L"0.0001", L"1000.0", L"0.0"))
        RF_FX_FLOAT(L"Brightness", RF_FX_RANGE(L"Spread", L"0.0001", L"1000.0", L"0.0"))
        RF_FX_FLOAT(L"Opacity", RF_FX_NAME(L"Opacity"))),
    ({L"Red", 0, 0.f, 1.f}, {L"Green", 1, 0.f, 1.f}, {L"Blue", 2, 0.f, 1.f},
     {L"Brightness", 3, -1.f, 1.f}, {L"Opacity", 4, -1.f, 1.f}),
    (0.3f, 0.59f, 0.11f, 0.f, -1.f))

RF_ADJUSTMENT_EFFECT(Exposure,
    "A32255E0-3E16-4E7A-9FF4-4CC4302E3FC6", "FA375F36-E814-4CED-9108-55C3B2C34389", Pixel,
    RF_FX_XML(L"Exposure", L"Adds a ripple effect that can be animated",
        RF_FX_FLOAT(L"Exposure", RF_FX_NAME(L"Exposure"))
        RF_FX_FLOAT(L"Contrast", RF_FX_NAME(L"Contrast"))),
    ({L"Exposure", 0, -2.f, 2.f}, {L"Contrast", 1, -1.f, 1.f}),
    (0.f, 0.f))

RF_ADJUSTMENT_EFFECT(Vibrance,
    "8784E65B-D656-4BE9-8F4B-4C6113B1EB05", "C1922A71-62A1-46D2-A7B8-92F083031F85", Pixel,
    RF_FX_XML(L"Vibrance", L"Adds a ripple effect that can be animated",
        RF_FX_FLOAT(L"Hue", RF_FX_NAME(L"Hue") RF_FX_MIN(L"0.0"))
        RF_FX_FLOAT(L"Saturation", RF_FX_NAME(L"Saturation") RF_FX_MIN(L"0.0"))
        RF_FX_FLOAT(L"Lightness", RF_FX_NAME(L"Lightness") RF_FX_MIN(L"0.0"))
        RF_FX_FLOAT(L"Vibrance", RF_FX_NAME(L"Vibrance") RF_FX_MIN(L"0.0"))),
    ({L"Hue", 0, -1.f, 1.f}, {L"Saturation", 1, -1.f, 1.f}, {L"Lightness", 2, -1.f, 1.f},
     {L"Vibrance", 3, -1.f, 1.f}),
    (0.f, 0.f, 0.f, 0.f))

RF_ADJUSTMENT_EFFECT(Vignette,
    "472D12F6-BBE2-41DD-97FE-E7A3AAC59828", "2884AB21-B605-4A85-B926-825E2EF82E41", Whole,
    RF_FX_XML(L"Vignette", L"Adds a ripple effect that can be animated",
        RF_FX_FLOAT(L"Strength", RF_FX_NAME(L"Strength"))
        RF_FX_FLOAT(L"Distance", RF_FX_NAME(L"Distance"))
        RF_FX_FLOAT(L"Shape", RF_FX_NAME(L"Shape"))),
    ({L"Strength", 0, -1.f, 1.f}, {L"Distance", 1, 0.f, 0.f, &VignetteDistanceRule},
     {L"Shape", 2, 0.f, 0.f, &VignetteShapeRule}),
    (0.f, 0.f, 0.f))

RF_ADJUSTMENT_EFFECT(Reflection,
    "8C353A1B-1DB6-4E90-99A9-2A2777531993", "85B588D3-E806-437E-98AB-E009ECBA54C6", Whole,
    RF_FX_XML(L"Reflection", L"Adds a reflection effect that can be animated",
        RF_FX_FLOAT(L"Height", RF_FX_RANGE(L"Height", L"0.01", L"1.0", L"0.5"))),
    ({L"Height", 0, 0.01f, 0.99f}),
    (0.5f))

RF_ADJUSTMENT_EFFECT(TVWall,
    "E768677F-1689-41D6-B489-6C6F12DED709", "64D5785F-40F4-4048-A986-1D88C7D31BD3", Whole,
    RF_FX_XML(L"TV Wall", L"Adds a TV wall effect that can be animated",
        RF_FX_FLOAT(L"Number", RF_FX_RANGE(L"Number", L"0.0", L"5.0", L"0.0"))),
    ({L"Number", 0, 0.f, 5.f}),
    (0.f))

RF_ADJUSTMENT_EFFECT(VerticalDivide,
    "B6EE0BE5-2ED3-412E-8CFE-09D14198E171", "9DF69BE6-DCB1-41F2-ADDA-3D246D390DBF", Rows,
    RF_FX_XML(L"Vertical Divide", L"Adds a vertical divide effect that can be animated",
        RF_FX_FLOAT(L"Number", RF_FX_RANGE(L"Number", L"0.0", L"10.0", L"0.0"))),
    ({L"Number", 0, 0.f, 9.f}),
    (0.f))

RF_ADJUSTMENT_EFFECT(PartialMosaic,
    "5ADC2972-97DF-4B17-BA4C-B0386716D299", "6764645E-8F63-419A-880A-2B625E930FA9", Whole,
    RF_FX_XML(L"Partial Mosaic", L"Adds a partial mosaic effect that can be animated",
        RF_FX_FLOAT(L"Width", RF_FX_RANGE(L"Width", L"0.0", L"1000.0", L"0.0"))
        RF_FX_FLOAT(L"Height", RF_FX_RANGE(L"Height", L"0.0", L"1000.0", L"0.0"))
        RF_FX_FLOAT(L"Degree", RF_FX_RANGE(L"Degree", L"0.0", L"1000.0", L"0.0"))),
    ({L"Width", 0, 0.f, 0.5f}, {L"Height", 1, 0.f, 0.5f}, {L"Degree", 2, 0.f, 1.f}),
    (0.f, 0.f, 0.f))

RF_ADJUSTMENT_EFFECT(Emboss,
    "8797E3D7-6FE2-4D19-84EF-25D83AD0A8F5", "1D3EF03F-1991-4066-B42E-5E1A2B3C0C7D", Neighbours,
    RF_FX_XML(L"Emboss", L"Adds a ripple effect that can be animated",
        RF_FX_FLOAT(L"Azimuth", RF_FX_NAME(L"Azimuth"))
        RF_FX_FLOAT(L"Elevation", RF_FX_NAME(L"Elevation"))
        RF_FX_FLOAT(L"Weight", RF_FX_NAME(L"Weight"))),
    ({L"Azimuth", 0, -1.f, 1.f}, {L"Elevation", 1, -1.f, 1.f}, {L"Weight", 2, -1.f, 1.f}),
    (0.f, 0.f, 0.f))

RF_ADJUSTMENT_EFFECT(HueShift,
    "3634EC93-5B42-43F2-A64C-0FC6AC18F3FB", "D0B63FF4-05C3-4BB6-95B4-FC13FC833EC8", Pixel,
    RF_FX_XML(L"Hue Shift", L"Adds a hue shift effect that can be animated",
        RF_FX_FLOAT(L"Hue", RF_FX_RANGE(L"Hue", L"0.0", L"100.0", L"95.0"))),
    ({L"Hue", 0, 0.f, 100.f}),
    (0.f))

RF_ADJUSTMENT_EFFECT(Mirror,
    "7531D9DF-03DC-4540-A90E-B30C5A7AE435", "EDFEB3B1-F434-4EB8-B3ED-130DED14A0D6", Whole,
    RF_FX_XML(L"Mirror", L"Adds a mirror effect that can be animated",
        RF_FX_FLOAT(L"Axis", RF_FX_RANGE(L"Axis", L"0.0", L"1000.0", L"0.0"))
        RF_FX_PROPERTY(L"Horizontal", L"int32", RF_FX_NAME(L"Horizontal")
            L"<Property name = 'Default' type = 'int32' value = '1'/> ")),
    ({L"Axis", 0, -1.f, 1.f}, {L"Horizontal", 1, 0.f, 0.f, &UnchangedRule}),
    (0.f, 1.f),
    static constexpr int kIntSlot = 1;
    // A horizontal mirror reads within rows only.
    static D2DInputReach ReachFor(const float* block) {
        // The slot holds integer bits, so they are copied out as an integer rather than read as a
        // float. The offset 1 must stay equal to kIntSlot.
        std::int32_t horizontal;
        std::memcpy(&horizontal, block + 1, sizeof horizontal);
        // Any value but zero counts as horizontal. The made value is 1, so a new mirror asks for
        // rows until the property is set to 0.
        return horizontal ? D2DInputReach::Rows : D2DInputReach::Whole;
    })

RF_ADJUSTMENT_EFFECT(ColorFence,
    "CA15C299-9DDD-48DD-87B1-7ECE65D5C4C9", "03264B70-AFF4-43FC-888B-F9CB538A0586", Neighbours,
    RF_FX_XML(L"Color Fence", L"Adds a color fence effect that can be animated",
        RF_FX_FLOAT(L"degree", RF_FX_RANGE(L"degree", L"0.0", L"1000.0", L"0.0"))),
    ({L"degree", 0, 1.f, 100.f}),
    (0.f))

RF_ADJUSTMENT_EFFECT(Season,
    "430BC06A-254A-4313-83E8-57D2F88E9C94", "A79E8CB0-45CF-42EB-8B56-F4F8DF22436A", Pixel,
    RF_FX_XML(L"Four Season", L"Adds a four season that can be animated",
        RF_FX_FLOAT(L"Vertical", RF_FX_RANGE(L"Vertical", L"0.0", L"5.0", L"0.0"))),
    ({L"Vertical", 0, 0.f, 1.f}),
    (0.f))

RF_ADJUSTMENT_EFFECT(Shake,
    "3AF0E182-46FC-4FCF-A155-F4C08EA0CE80", "9974EA07-FB0C-457D-89DD-723CEF85E24D", Whole,
    RF_FX_XML(L"Shake", L"Adds a shake effect that can be animated",
        RF_FX_FLOAT(L"Progress", RF_FX_RANGE(L"Progress", L"0.0", L"1.0", L"0.0"))
        RF_FX_FLOAT(L"Degree", RF_FX_RANGE(L"Degree", L"1.0", L"10.0", L"3.0"))),
    ({L"Progress", 0, 0.f, 1.f}, {L"Degree", 1, 1.f, 10.f}),
    (0.f, 5.f))

// The pane's identifiers are its own, and it reads its shader file without debugger lines.
RF_ADJUSTMENT_EFFECT(Pane,
    "16337AD7-FCAF-4654-8613-0917155AC89C", "A70DE949-B479-4058-AC7B-F991C44F28A3", Rows,
    RF_FX_XML(L"Pane", L"Adds a pane effect that can be animated",
        RF_FX_FLOAT(L"Progress", RF_FX_RANGE(L"Progress", L"0.0", L"1.0", L"0.0"))
        RF_FX_FLOAT(L"Width", RF_FX_RANGE(L"Width", L"0.0", L"1.0", L"0.5"))),
    ({L"Progress", 0, 0.f, 1.f}, {L"Width", 1, 0.f, 1.f}),
    (0.f, 0.5f),
    static constexpr D2DShaderReader kReader = D2DShaderReader::Silent;)

RF_ADJUSTMENT_EFFECT(RemoveColor,
    "6E47329C-9306-4BDD-A028-9FC1DA296B37", "B77E0A22-F0FB-42B7-A7CD-1189CD15118D", Pixel,
    RF_FX_XML(L"Remove a Color", L"Adds a remove a color effect that can be animated",
        RF_FX_FLOAT(L"Red", RF_FX_RANGE(L"Red", L"0.0", L"1.0", L"0.0"))
        RF_FX_FLOAT(L"Green", RF_FX_RANGE(L"Green", L"0.0", L"1.0", L"0.0"))
        RF_FX_FLOAT(L"Blue", RF_FX_RANGE(L"Blue", L"0.0", L"1.0", L"0.0"))
        RF_FX_FLOAT(L"Tolerance", RF_FX_RANGE(L"Tolerance", L"0.0", L"1.0", L"0.0"))
        RF_FX_FLOAT(L"Softness", RF_FX_RANGE(L"Softness", L"0.0", L"1.0", L"0.0"))
        RF_FX_FLOAT(L"Invert", RF_FX_RANGE(L"Invert", L"0.0", L"1.0", L"0.0"))),
    ({L"Red", 0, 0.f, 1.f}, {L"Green", 1, 0.f, 1.f}, {L"Blue", 2, 0.f, 1.f},
     {L"Tolerance", 3, 0.f, 1.f}, {L"Softness", 4, 0.f, 1.f}, {L"Invert", 5, 0.f, 0.f, &InvertRule}),
    (0.f, 0.f, 0.f, 0.f, 0.f, 0.f))
// clang-format on

// The classes of the table, in its order (for those that treat all of them alike).
#define RF_ADJUSTMENT_EFFECTS(X)                                                                   \
    X(PortionMosaic)                                                                               \
    X(RGB)                                                                                         \
    X(BlackAndWhite)                                                                               \
    X(Exposure)                                                                                    \
    X(Vibrance)                                                                                    \
    X(Vignette)                                                                                    \
    X(Reflection)                                                                                  \
    X(TVWall)                                                                                      \
    X(VerticalDivide)                                                                              \
    X(PartialMosaic)                                                                               \
    X(Emboss)                                                                                      \
    X(HueShift)                                                                                    \
    X(Mirror)                                                                                      \
    X(ColorFence)                                                                                  \
    X(Season)                                                                                      \
    X(Shake)                                                                                       \
    X(Pane)                                                                                        \
    X(RemoveColor)

// The vector rows the colour kernels run, narrowest first.
enum class AdjustmentRows { General, Avx2, Avx512 };
// The widest the processor has (AVX2 with FMA beside it).
AdjustmentRows AdjustmentRowsAvailable();
// Keeps the kernels to rows no wider than `widest` (benchmarks time each width); Avx512 lifts
// the limit.
void LimitAdjustmentRows(AdjustmentRows widest);
// The rows the kernels run now: the general ones where the fast paths are off.
AdjustmentRows AdjustmentRowsInUse();
// Takes the rows as an argument instead of reading the present setting, so a caller can name any
// width, whether available, in use or neither.
const char* AdjustmentRowsName(AdjustmentRows rows);
