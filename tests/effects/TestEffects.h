// Custom effects of the tests, declared the way the program's effect classes are: constants
// only. The identity kernel passes its input through and keeps the constants it was given.
#pragma once

#include "effects/D2DCustomEffect.h"
#include "platform/d2d/PixelShader.h"

#include <mutex>
#include <vector>

inline constexpr wchar_t kTestIdentityXml[] =
    L"<?xml version = '1.0'?> <Effect> <!--System Properties--> <Property name = 'DisplayName' "
    L"type = 'string' value = 'Identity'/> <Property name = 'Author' type = 'string' value = "
    L"'Reelforge'/> <Property name = 'Category' type = 'string' value = 'Stylize'/> <Property "
    L"name = 'Description' type = 'string' value = 'Passes its input through'/> <Inputs> <Input "
    L"name = 'Source'/> </Inputs> <!--Custom Properties go here--> <Property name = 'Progress' "
    L"type = 'float'> <Property name = 'DisplayName' type = 'string' value = 'Progress'/> "
    L"<Property name = 'Min' type = 'float' value = '0.0'/> <Property name = 'Max' type = "
    L"'float' value = '1.0'/> <Property name = 'Default' type = 'float' value = '0.0'/> "
    L"</Property> <Property name = 'Radius' type = 'float'> <Property name = 'DisplayName' type "
    L"= 'string' value = 'Radius'/> <Property name = 'Default' type = 'float' value = '1.0'/> "
    L"</Property> </Effect>";

// Radius keeps whole numbers of at least 1 (the class's own rule).
inline float WholeAtLeastOne(float v) {
    return std::isnan(v) || v < 1.f ? 1.f : std::floor(v);
}

class CD2DEffectTestIdentity final : public CD2DCustomEffect<CD2DEffectTestIdentity> {
public:
    static constexpr CLSID kClassId = MakeGuid("5B7A0E21-93C4-4F0B-A8D2-6E1F3C9B0A01");
    static constexpr GUID kShaderId = MakeGuid("5B7A0E21-93C4-4F0B-A8D2-6E1F3C9B0A02");
    static constexpr const wchar_t* kShaderFile = L"D2DEffectTestIdentity.cso";
    static constexpr const wchar_t* kXml = kTestIdentityXml;
    // The shader declares Radius first: slot order differs from the description's order.
    static constexpr D2DEffectSlot kSlots[] = {{L"Progress", 1, 0.f, 1.f},
                                               {L"Radius", 0, 0.f, 0.f, &WholeAtLeastOne}};
};

// The same description under another class whose shader file is never written.
class CD2DEffectTestMissing final : public CD2DCustomEffect<CD2DEffectTestMissing> {
public:
    static constexpr CLSID kClassId = MakeGuid("5B7A0E21-93C4-4F0B-A8D2-6E1F3C9B0A03");
    static constexpr GUID kShaderId = MakeGuid("5B7A0E21-93C4-4F0B-A8D2-6E1F3C9B0A04");
    static constexpr const wchar_t* kShaderFile = L"D2DEffectTestMissing.cso";
    static constexpr const wchar_t* kXml = kTestIdentityXml;
    static constexpr D2DEffectSlot kSlots[] = {{L"Progress", 0, 0.f, 1.f},
                                               {L"Radius", 1, -5.f, 5.f}};
    static constexpr D2DShaderReader kReader = D2DShaderReader::Silent;
};

// Reads its shader through the folder loader; the tests write its file for each case.
class CD2DEffectTestFolder final : public CD2DCustomEffect<CD2DEffectTestFolder> {
public:
    static constexpr CLSID kClassId = MakeGuid("5B7A0E21-93C4-4F0B-A8D2-6E1F3C9B0A05");
    static constexpr GUID kShaderId = MakeGuid("5B7A0E21-93C4-4F0B-A8D2-6E1F3C9B0A06");
    static constexpr const wchar_t* kShaderFile = L"D2DEffectTestFolder.cso";
    static constexpr const wchar_t* kXml = kTestIdentityXml;
    static constexpr D2DEffectSlot kSlots[] = {{L"Progress", 0, 0.f, 1.f},
                                               {L"Radius", 1, 0.f, 10.f}};
    static constexpr D2DShaderReader kReader = D2DShaderReader::Folder;
};

// The constants the identity kernel last received.
inline std::mutex g_seenMutex;
inline std::vector<float> g_seenConstants;

inline void TestIdentityKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    {
        std::lock_guard lock(g_seenMutex);
        g_seenConstants.assign(reinterpret_cast<const float*>(args.constants),
                               reinterpret_cast<const float*>(args.constants) +
                                   args.constantSize / 4);
    }
    for (LONG x = args.output.left; x < args.output.right; ++x) {
        const D2D1_VECTOR_4F p = args.inputs[0].Load(x, y);
        float* o = row + 4 * (x - args.output.left);
        o[0] = p.x;
        o[1] = p.y;
        o[2] = p.z;
        o[3] = p.w;
    }
}

inline void RegisterTestKernels() {
    RegisterD2DPixelShader("D2DEffectTestIdentity", &TestIdentityKernel);
}
