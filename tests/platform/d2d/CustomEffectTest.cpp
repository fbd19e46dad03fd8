/*
 * Registers small custom effects and draws with them, following the path from an XML description
 * and property bindings to a C++ kernel that fills one row at a time. A kernel is registered under
 * a name; an effect's Initialize loads that name as shader bytes under a GUID and builds its
 * graph, and the draw transform selects the GUID in SetDrawInfo. Later tests count kernel calls in
 * globals, zeroed before each drawing, to see how often a node was rendered. Comparing bytes shows
 * that sharing or caching left the picture unchanged.
 */
#include "D2DTestSupport.h"
#include "platform/d2d/PixelShader.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace {

// A class ID is what CreateEffect is asked for; a shader ID ties the LoadPixelShader call in
// Initialize to the SetPixelShader call in SetDrawInfo. The blur graph has no shader ID, because
// its only node is a built-in effect.
constexpr CLSID kWipeClass = MakeGuid("7E0B5A11-2C44-4D8E-9F31-5A6B7C8D9E01");
constexpr GUID kWipeShader = MakeGuid("7E0B5A11-2C44-4D8E-9F31-5A6B7C8D9E02");
constexpr CLSID kLutClass = MakeGuid("7E0B5A11-2C44-4D8E-9F31-5A6B7C8D9E03");
constexpr GUID kLutShader = MakeGuid("7E0B5A11-2C44-4D8E-9F31-5A6B7C8D9E04");
constexpr CLSID kBlurGraphClass = MakeGuid("7E0B5A11-2C44-4D8E-9F31-5A6B7C8D9E05");

// The properties with a value of their own describe the effect; Progress, Offset and Tint are the
// custom ones and get the indices 0, 1 and 2 in this order. Tint has no binding, so the effect
// itself must hold its value. Progress is registered with 0.7 while a new TestWipe starts at 0.2,
// which lets a test tell the two sources apart.
const wchar_t* kWipeXml =
    L"<?xml version = '1.0'?> <Effect> <!--System Properties--> "
    L"<Property name = 'DisplayName' type = 'string' value = 'Wipe'/> "
    L"<Property name = 'Author' type = 'string' value = 'Reelforge'/> "
    L"<Property name = 'Category' type = 'string' value = 'Stylize'/> "
    L"<Property name = 'Description' type = 'string' value = 'A test wipe'/> "
    L"<Inputs> <Input name = 'Source'/> </Inputs> <!--Custom Properties go here--> "
    L"<Property name = 'Progress' type = 'float'> "
    L"<Property name = 'DisplayName' type = 'string' value = 'Progress'/> "
    L"<Property name = 'Min' type = 'float' value = '0.0'/> "
    L"<Property name = 'Max' type = 'float' value = '1.0'/> "
    L"<Property name = 'Default' type = 'float' value = '0.7'/> </Property> "
    L"<Property name = 'Offset' type = 'float'> "
    L"<Property name = 'DisplayName' type = 'string' value = 'Offset'/> "
    L"<Property name = 'Default' type = 'float' value = '0.0'/> </Property> "
    L"<Property name = 'Tint' type = 'float'> "
    L"<Property name = 'Default' type = 'float' value = '0.25'/> </Property> </Effect>";

// The shader file's bytes the next instance reads; empty means "no file".
std::string g_shaderBytes = "TestWipeShader";
// Makes Initialize fail before it reaches LoadPixelShader, as an effect does that cannot read its
// shader file.
bool g_shaderFileMissing = false;
// Raised by the constructor and lowered by the destructor of TestWipe. Tests compare it with a
// value read beforehand instead of with zero, so instances left from elsewhere do not matter.
int g_liveWipes = 0;

// out = in * progress + offset, from the constant buffer.
void WipeKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    float c[2];
    // The constants arrive as plain bytes, so they are copied out instead of being read through a
    // float pointer. The order is that of constants_ in TestWipe: progress first, then offset.
    std::memcpy(c, args.constants, sizeof c);
    for (LONG x = args.output.left; x < args.output.right; ++x) {
        const D2D1_VECTOR_4F p = args.inputs[0].Load(x, y);
        // row begins at the output's left edge while x is a picture coordinate, so the index is
        // taken relative to output.left. Each pixel takes four floats.
        float* o = row + 4 * (x - args.output.left);
        o[0] = p.x * c[0] + c[1];
        o[1] = p.y * c[0] + c[1];
        o[2] = p.z * c[0] + c[1];
        o[3] = p.w * c[0] + c[1];
    }
}

// Looks the input's red up in the texture of slot 1.
void LutKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    for (LONG x = args.output.left; x < args.output.right; ++x) {
        const D2D1_VECTOR_4F p = args.inputs[0].Load(x, y);
        // Sample takes positions from 0 to 1 across the texture, so red serves directly as the
        // horizontal one and 0.5 is the middle of the single row. Slot 1 must be the slot that
        // TestLut::SetDrawInfo fills.
        const D2D1_VECTOR_4F t = args.textures[1]->Sample(p.x, 0.5f);
        float* o = row + 4 * (x - args.output.left);
        o[0] = o[1] = o[2] = t.x;
        o[3] = 1.f;
    }
}

// An effect written the way the program's custom effects are: one object with an effect face
// and a draw-transform face, properties bound to a constant block.
class TestWipe final : public ID2D1EffectImpl, public ID2D1DrawTransform {
public:
    // The count starts at 1, so the caller owns the new object without a further AddRef. The cast
    // is needed because IUnknown is reached through two bases, and it settles which of the two is
    // handed out; Self relies on that choice.
    static HRESULT CreateInstance(IUnknown** out) {
        *out = static_cast<ID2D1EffectImpl*>(new TestWipe());
        return S_OK;
    }
    // The two faces lie at different addresses in the object, so each interface must be answered
    // with the pointer of the face it belongs to. IUnknown is answered with the effect face, the
    // same one that CreateInstance gives out, so comparing identities works. A refusal sets the
    // result to null and adds no reference.
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (iid == rf_uuidof<IUnknown>() || iid == rf_uuidof<ID2D1EffectImpl>())
            *out = static_cast<ID2D1EffectImpl*>(this);
        else if (iid == rf_uuidof<ID2D1DrawTransform>() || iid == rf_uuidof<ID2D1Transform>() ||
                 iid == rf_uuidof<ID2D1TransformNode>())
            *out = static_cast<ID2D1DrawTransform*>(this);
        else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        if (--refs_ == 0) {
            delete this;
            // Returns a literal 0, because refs_ went with the object.
            return 0;
        }
        return refs_;
    }
    // Loads the shader before handing over the node, since SetDrawInfo selects the shader by its
    // GUID. A failure here becomes the result of CreateEffect. The length is that of the string
    // without a terminator, so an empty string is a load of 0 bytes.
    HRESULT Initialize(ID2D1EffectContext* context, ID2D1TransformGraph* graph) override {
        context_ = context;
        if (g_shaderFileMissing)
            return E_FAIL;
        const HRESULT hr = context->LoadPixelShader(
            kWipeShader, reinterpret_cast<const BYTE*>(g_shaderBytes.data()),
            UINT32(g_shaderBytes.size()));
        if (FAILED(hr))
            return hr;
        return graph->SetSingleTransformNode(static_cast<ID2D1DrawTransform*>(this));
    }
    // The setters change only constants_; this is where the values reach the kernel. The whole
    // block of 8 bytes is sent each time, so no setter has to record what it changed. It needs the
    // drawInfo_ that SetDrawInfo stored.
    HRESULT PrepareForRender(D2D1_CHANGE_TYPE) override {
        return drawInfo_->SetPixelShaderConstantBuffer(reinterpret_cast<const BYTE*>(constants_),
                                                       sizeof constants_);
    }
    HRESULT SetGraph(ID2D1TransformGraph*) override { return E_NOTIMPL; }
    UINT32 GetInputCount() const override { return 1; }
    HRESULT MapOutputRectToInputRects(const D2D1_RECT_L* out, D2D1_RECT_L* in,
                                      UINT32 count) const override {
        if (count != 1)
            return E_INVALIDARG;
        // The kernel reads the input at the very pixel it writes, so a part of the output needs
        // just that part of the input.
        in[0] = *out;
        return S_OK;
    }
    HRESULT MapInputRectsToOutputRect(const D2D1_RECT_L* in, const D2D1_RECT_L*, UINT32 count,
                                      D2D1_RECT_L* out, D2D1_RECT_L* opaque) override {
        // The output covers what the input covers. The empty opaque rectangle promises no opaque
        // area, which suits a kernel that can lower alpha: progress 0.5 turns an alpha of 1 into
        // 0.5.
        if (count != 1)
            return E_INVALIDARG;
        *out = in[0];
        *opaque = {0, 0, 0, 0};
        return S_OK;
    }
    HRESULT MapInvalidRect(UINT32, D2D1_RECT_L, D2D1_RECT_L* out) const override {
        *out = {};
        return S_OK;
    }
    HRESULT SetDrawInfo(ID2D1DrawInfo* info) override {
        drawInfo_ = info;
        return info->SetPixelShader(kWipeShader, D2D1_PIXEL_OPTIONS_NONE);
    }

    static HRESULT SetProgress(IUnknown* e, const BYTE* data, UINT32 size) {
        if (size != 4)
            return E_INVALIDARG;
        float v;
        std::memcpy(&v, data, 4);
        // std::clamp hands a NaN back unchanged, because both of its comparisons are false, so NaN
        // is turned into 0 first. Otherwise -0.5 becomes 0, 1.7 becomes 1 and 0.4 stays.
        Self(e)->constants_[0] = std::isnan(v) ? 0.f : std::clamp(v, 0.f, 1.f);
        return S_OK;
    }
    static HRESULT SetOffset(IUnknown* e, const BYTE* data, UINT32 size) {
        if (size != 4)
            return E_INVALIDARG;
        // Stored without a clamp, as the description gives Offset neither a Min nor a Max. The
        // size check above keeps the copy within its one float.
        std::memcpy(&Self(e)->constants_[1], data, 4);
        return S_OK;
    }
    // The getter behind both bindings; Slot is the index into constants_. The size is reported
    // whenever actual is given, even if the copy then fails. Null data or a size of 0 is a
    // question about the size alone and succeeds, while a buffer of 1 to 3 bytes gets the
    // insufficient-buffer code and is left untouched.
    template <int Slot>
    static HRESULT Get(const IUnknown* e, BYTE* data, UINT32 size, UINT32* actual) {
        if (actual)
            *actual = 4;
        if (data && size != 0) {
            if (size < 4)
                return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
            std::memcpy(data, &Self(const_cast<IUnknown*>(e))->constants_[Slot], 4);
        }
        return S_OK;
    }

private:
    TestWipe() { ++g_liveWipes; }
    ~TestWipe() { --g_liveWipes; }
    // Goes back the way CreateInstance came: IUnknown to the effect face, then to the object. A
    // direct cast from IUnknown would be ambiguous with two bases, and a pointer taken from the
    // draw-transform face would give a wrong address here.
    static TestWipe* Self(IUnknown* e) {
        return static_cast<TestWipe*>(static_cast<ID2D1EffectImpl*>(e));
    }
    ULONG refs_ = 1;
    float constants_[2] = {0.2f, 0.f}; // made with progress 0.2, unlike the registered 0.7
    ComPtr<ID2D1EffectContext> context_;
    ComPtr<ID2D1DrawInfo> drawInfo_;
};

// Joins property names to the setter and getter of their constants. The names must occur in the
// description, or registration is refused. Tint is left out on purpose of the property test, which
// reads and writes it without a binding.
const D2D1_PROPERTY_BINDING kWipeBindings[] = {
    {L"Progress", &TestWipe::SetProgress, &TestWipe::Get<0>},
    {L"Offset", &TestWipe::SetOffset, &TestWipe::Get<1>},
};

// The smallest description that registers, with the given text put in place of its custom
// properties and inputs. Empty properties give an effect with nothing to set; an effect that reads
// two pictures must pass its own inputs text.
std::wstring SimpleXml(const wchar_t* properties,
                       const wchar_t* inputs = L"<Input name = 'Source'/>") {
    return std::wstring(L"<?xml version = '1.0'?> <Effect> "
                        L"<Property name = 'DisplayName' type = 'string' value = 'X'/> <Inputs> ") +
           inputs + L" </Inputs> " + properties + L" </Effect>";
}

// A draw transform whose output covers its first input and changes where its inputs change.
class TestInputSizedTransform : public ID2D1DrawTransform {
public:
    // Only the first input decides the output's extent, so with two inputs the second neither
    // enlarges nor trims the result. Nothing is claimed to be opaque.
    HRESULT MapInputRectsToOutputRect(const D2D1_RECT_L* in, const D2D1_RECT_L*, UINT32,
                                      D2D1_RECT_L* out, D2D1_RECT_L* opaque) override {
        *out = in[0];
        *opaque = {};
        return S_OK;
    }
    HRESULT MapInvalidRect(UINT32, D2D1_RECT_L invalid, D2D1_RECT_L* out) const override {
        *out = invalid;
        return S_OK;
    }
};

// A second pattern: a draw transform with a look-up texture, made in Initialize.
class TestLut final : public ID2D1EffectImpl, public TestInputSizedTransform {
public:
    static HRESULT CreateInstance(IUnknown** out) {
        *out = static_cast<ID2D1EffectImpl*>(new TestLut());
        return S_OK;
    }
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (iid == rf_uuidof<IUnknown>() || iid == rf_uuidof<ID2D1EffectImpl>())
            *out = static_cast<ID2D1EffectImpl*>(this);
        else if (iid == rf_uuidof<ID2D1DrawTransform>() || iid == rf_uuidof<ID2D1Transform>() ||
                 iid == rf_uuidof<ID2D1TransformNode>())
            *out = static_cast<ID2D1DrawTransform*>(this);
        else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        if (--refs_ == 0) {
            delete this;
            return 0;
        }
        return refs_;
    }
    HRESULT Initialize(ID2D1EffectContext* context, ID2D1TransformGraph* graph) override {
        // The array includes a terminating zero, which the length passed below leaves out: the
        // bytes have to equal the registered kernel name exactly.
        const char name[] = "TestLutShader";
        HRESULT hr = context->LoadPixelShader(kLutShader, reinterpret_cast<const BYTE*>(name),
                                              sizeof name - 1);
        if (FAILED(hr))
            return hr;
        const UINT32 extents[2] = {2, 1};
        const D2D1_EXTEND_MODE clamp[2] = {D2D1_EXTEND_MODE_CLAMP, D2D1_EXTEND_MODE_CLAMP};
        // Two texels in one row, one float each, filtered linearly and clamped at the edges. The
        // structure only points to extents and clamp, so both arrays have to live through the
        // CreateResourceTexture call.
        const D2D1_RESOURCE_TEXTURE_PROPERTIES p{extents,
                                                 2,
                                                 D2D1_BUFFER_PRECISION_32BPC_FLOAT,
                                                 D2D1_CHANNEL_DEPTH_1,
                                                 D2D1_FILTER_MIN_MAG_MIP_LINEAR,
                                                 clamp};
        // Created with zeros, so the values a drawing shows can only come from the Update that
        // follows. The stride is the distance between rows, 2 floats of 4 bytes = 8.
        const float values[2] = {0.f, 0.f};
        const UINT32 strides[1] = {8};
        hr = context->CreateResourceTexture(nullptr, &p, reinterpret_cast<const BYTE*>(values),
                                            strides, 8, &texture_);
        if (FAILED(hr))
            return hr;
        // Updated once made, as the look-up tables are.
        const float table[2] = {0.25f, 0.75f};
        // The lower corner is included and the upper one excluded, so {0, 0} to {2, 1} covers both
        // texels.
        const UINT32 lo[2] = {0, 0}, hi[2] = {2, 1};
        hr = texture_->Update(lo, hi, strides, 2, reinterpret_cast<const BYTE*>(table), 8);
        if (FAILED(hr))
            return hr;
        return graph->SetSingleTransformNode(static_cast<ID2D1DrawTransform*>(this));
    }
    HRESULT PrepareForRender(D2D1_CHANGE_TYPE) override { return S_OK; }
    HRESULT SetGraph(ID2D1TransformGraph*) override { return E_NOTIMPL; }
    UINT32 GetInputCount() const override { return 1; }
    HRESULT MapOutputRectToInputRects(const D2D1_RECT_L* out, D2D1_RECT_L* in,
                                      UINT32) const override {
        in[0] = *out;
        return S_OK;
    }
    HRESULT SetDrawInfo(ID2D1DrawInfo* info) override {
        const HRESULT hr = info->SetPixelShader(kLutShader, D2D1_PIXEL_OPTIONS_NONE);
        // Slot 1 is the index LutKernel uses in args.textures. The texture must already exist at
        // this point, which is why Initialize makes and fills it before handing over the node.
        return FAILED(hr) ? hr : info->SetResourceTexture(1, texture_.Get());
    }

private:
    ULONG refs_ = 1;
    ComPtr<ID2D1ResourceTexture> texture_;
};

// The COM face of a custom effect that builds a graph and has nothing else to prepare.
template <class Derived>
class TestGraphEffect : public ID2D1EffectImpl {
public:
    static HRESULT CreateInstance(IUnknown** out) {
        *out = new Derived();
        return S_OK;
    }
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (iid == rf_uuidof<IUnknown>() || iid == rf_uuidof<ID2D1EffectImpl>()) {
            *out = static_cast<ID2D1EffectImpl*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        if (--refs_ == 0) {
            // Deletes through the derived type, so that the members of a graph effect, such as the
            // node references in TestMixGraph, are released too. The cast is sound because each
            // effect names itself as Derived.
            delete static_cast<Derived*>(this);
            return 0;
        }
        return refs_;
    }
    HRESULT PrepareForRender(D2D1_CHANGE_TYPE) override { return S_OK; }
    HRESULT SetGraph(ID2D1TransformGraph*) override { return E_NOTIMPL; }

private:
    ULONG refs_ = 1;
};

// A graph of one built-in effect inside a custom one.
class TestBlurGraph final : public TestGraphEffect<TestBlurGraph> {
public:
    // Wraps a configured blur as a node, adds it, and only then connects it: the effect's input 0
    // feeds the node's input 0, and the node is the output. Each step stores its result in hr and
    // the chain stops at the first failure, so that failure's own code is returned.
    HRESULT Initialize(ID2D1EffectContext* context, ID2D1TransformGraph* graph) override {
        ComPtr<ID2D1Effect> blur;
        HRESULT hr = context->CreateEffect(CLSID_D2D1GaussianBlur, &blur);
        if (FAILED(hr))
            return hr;
        blur->SetValue(D2D1_GAUSSIANBLUR_PROP_STANDARD_DEVIATION, 1.5f);
        ComPtr<ID2D1TransformNode> node;
        if (FAILED(hr = context->CreateTransformNodeFromEffect(blur.Get(), &node)) ||
            FAILED(hr = graph->AddNode(node.Get())) ||
            FAILED(hr = graph->ConnectToEffectInput(0, node.Get(), 0)) ||
            FAILED(hr = graph->SetOutputNode(node.Get())))
            return hr;
        return S_OK;
    }
};

class CustomEffectTest : public D2DTest {
protected:
    // Kernels are found by name when an effect is created, so they are registered before a test
    // can create one. The shader globals are put back because the test of loading failures leaves
    // them changed.
    void SetUp() override {
        D2DTest::SetUp();
        RegisterD2DPixelShader("TestWipeShader", &WipeKernel);
        RegisterD2DPixelShader("TestLutShader", &LutKernel);
        g_shaderBytes = "TestWipeShader";
        g_shaderFileMissing = false;
    }
    HRESULT RegisterWipe() {
        // The 2 is the length of kWipeBindings and has to follow it. Registering is left to each
        // test, since some check registration itself.
        return factory->RegisterEffectFromString(kWipeClass, kWipeXml, kWipeBindings, 2,
                                                 &TestWipe::CreateInstance);
    }
    float Get(ID2D1Effect* e, UINT32 index) { return e->GetValue<float>(index); }
};

} // namespace

TEST_F(CustomEffectTest, RegistrationRefusesBadDescriptionsAndBindings) {
    const D2D1_PROPERTY_BINDING unknownName[] = {
        {L"Nowhere", &TestWipe::SetProgress, &TestWipe::Get<0>}};
    // Each refused row has one thing wrong with it, and the first row, the full description with
    // its bindings, shows that a complete one is taken. Null bindings with a count of 0 mean that
    // there are none.
    const struct {
        const char* what;
        std::wstring xml;
        const D2D1_PROPERTY_BINDING* bindings;
        UINT32 count;
        PD2D1_EFFECT_FACTORY create;
        HRESULT expected;
    } cases[] = {
        {"the description as written", kWipeXml, kWipeBindings, 2, &TestWipe::CreateInstance, S_OK},
        {"not XML", L"<Effect><Property", nullptr, 0, &TestWipe::CreateInstance, E_INVALIDARG},
        {"no Effect element", L"<?xml version='1.0'?><Other/>", nullptr, 0,
         &TestWipe::CreateInstance, E_INVALIDARG},
        {"a property type that does not exist",
         SimpleXml(L"<Property name = 'P' type = 'colour'/>"), nullptr, 0,
         &TestWipe::CreateInstance, E_INVALIDARG},
        {"a default that is not a number",
         SimpleXml(L"<Property name = 'P' type = 'float'> <Property name = 'Default' type = "
                   L"'float' value = 'lots'/> </Property>"),
         nullptr, 0, &TestWipe::CreateInstance, E_INVALIDARG},
        {"a binding for a property the description lacks", SimpleXml(L""), unknownName, 1,
         &TestWipe::CreateInstance, E_INVALIDARG},
        {"no effect factory", SimpleXml(L""), nullptr, 0, nullptr, E_INVALIDARG},
    };
    for (UINT32 i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        // Shifting the ID keeps the rows independent. Under one shared ID, every row after the
        // first would be another description of a class already registered, which is refused with
        // the same code whatever its text.
        GUID id = kWipeClass;
        id.Data1 += 100 + i; // a class of its own for each case
        EXPECT_EQ(factory->RegisterEffectFromString(id, cases[i].xml.c_str(), cases[i].bindings,
                                                    cases[i].count, cases[i].create),
                  cases[i].expected);
    }
}

TEST_F(CustomEffectTest, RegisteringTheSameClassAgainIsHarmlessButAnotherDescriptionIsNot) {
    ASSERT_EQ(RegisterWipe(), S_OK);
    EXPECT_EQ(RegisterWipe(), S_OK);
    // The refused description must leave the first registration in force: the two instances made
    // next still have Progress at index 0, which the refused one lacks.
    EXPECT_EQ(factory->RegisterEffectFromString(kWipeClass, SimpleXml(L"").c_str(), nullptr, 0,
                                                &TestWipe::CreateInstance),
              E_INVALIDARG);
    ComPtr<ID2D1Effect> a, b;
    ASSERT_EQ(context->CreateEffect(kWipeClass, &a), S_OK);
    ASSERT_EQ(context->CreateEffect(kWipeClass, &b), S_OK);
    a->SetValue(0, 0.25f);
    b->SetValue(0, 0.75f);
    EXPECT_EQ(Get(a.Get(), 0), 0.25f) << "each instance has its own constant block";
    EXPECT_EQ(Get(b.Get(), 0), 0.75f);
}

TEST_F(CustomEffectTest, PropertyBindingsClampAndAnswerTheEdgeCaseCodes) {
    ASSERT_EQ(RegisterWipe(), S_OK);
    ComPtr<ID2D1Effect> e;
    ASSERT_EQ(context->CreateEffect(kWipeClass, &e), S_OK);
    EXPECT_EQ(e->GetPropertyCount(), 3u);
    const struct {
        const char* what;
        float value;
        float stored;
    } sets[] = {{"below the range", -0.5f, 0.f},
                {"above the range", 1.7f, 1.f},
                {"not a number", std::numeric_limits<float>::quiet_NaN(), 0.f},
                {"inside", 0.4f, 0.4f}};
    for (const auto& s : sets) {
        SCOPED_TRACE(s.what);
        // Passing an unknown type makes no claim about the bytes, so the value reaches SetProgress
        // by its size alone and the clamp can be seen in what is read back.
        EXPECT_EQ(
            e->SetValue(0, D2D1_PROPERTY_TYPE_UNKNOWN, reinterpret_cast<const BYTE*>(&s.value), 4),
            S_OK);
        EXPECT_EQ(Get(e.Get(), 0), s.stored);
    }
    const double eight = 0.9;
    EXPECT_EQ(e->SetValue(0, D2D1_PROPERTY_TYPE_UNKNOWN, reinterpret_cast<const BYTE*>(&eight), 8),
              E_INVALIDARG);
    EXPECT_EQ(Get(e.Get(), 0), 0.4f) << "a refused value changes nothing";
    // Two bytes cannot hold the float. The expected code is
    // HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER), the one Get returns.
    BYTE small[2];
    EXPECT_EQ(e->GetValue(0, D2D1_PROPERTY_TYPE_UNKNOWN, small, 2), HRESULT(0x8007007A));
    EXPECT_EQ(e->GetValueSize(0), 4u);
    EXPECT_EQ(e->SetValue(3, 1.f), E_INVALIDARG) << "no fourth property";
    // Four bytes are the right size for the property, so only the declared type can be the ground
    // for refusal.
    EXPECT_EQ(e->SetValue(0, D2D1_PROPERTY_TYPE_UINT32, reinterpret_cast<const BYTE*>(&eight), 4),
              E_INVALIDARG)
        << "the declared type is float";
    // The unbound property keeps its value in the effect, starting from the registered default.
    EXPECT_EQ(Get(e.Get(), 2), 0.25f);
    EXPECT_EQ(e->SetValue(2, 0.5f), S_OK);
    EXPECT_EQ(Get(e.Get(), 2), 0.5f);
}

TEST_F(CustomEffectTest, RegisteredDefaultsAreNotPushedThroughTheSetters) {
    ASSERT_EQ(RegisterWipe(), S_OK);
    ComPtr<ID2D1Effect> e;
    ASSERT_EQ(context->CreateEffect(kWipeClass, &e), S_OK);
    EXPECT_EQ(Get(e.Get(), 0), 0.2f)
        << "the value the effect was made with, not the 0.7 registered";
}

TEST_F(CustomEffectTest, TheKernelSeesTheConstantBufferAsSet) {
    ASSERT_EQ(RegisterWipe(), S_OK);
    auto src = MakeBgra(2, 1, {0xFFFFFFFF, 0x80808080});
    ComPtr<ID2D1Effect> e;
    ASSERT_EQ(context->CreateEffect(kWipeClass, &e), S_OK);
    e->SetInput(0, src.Get());
    e->SetValue(0, 0.5f);
    e->SetValue(1, 0.25f);
    ComPtr<ID2D1Image> out;
    e->GetOutput(&out);
    auto target = MakeBitmap(2, 1, DXGI_FORMAT_B8G8R8A8_UNORM);
    Draw(target.Get(), [&] {
        // Source copy, because the offset raises or lowers alpha along with the colours: the white
        // pixel leaves the kernel at 191 of 255, and blending it over the target would hide the
        // value under test.
        context->DrawImage(out.Get(), nullptr, nullptr, D2D1_INTERPOLATION_MODE_LINEAR,
                           D2D1_COMPOSITE_MODE_SOURCE_COPY);
    });
    // 1.0 * 0.5 + 0.25 = 0.75 -> 191.25; 128/255 * 0.5 + 0.25 -> 64 + 63.75
    EXPECT_EQ(Pixel(target.Get(), 0, 0), 0xBFBFBFBFu);
    EXPECT_EQ(Pixel(target.Get(), 1, 0), 0x80808080u);
}

TEST_F(CustomEffectTest, ShaderLoadingFailuresFailTheCreation) {
    ASSERT_EQ(RegisterWipe(), S_OK);
    const struct {
        const char* what;
        std::string bytes;
        bool missing;
        HRESULT expected;
    } cases[] = {
        {"the shader file is missing", "TestWipeShader", true, E_FAIL},
        {"the shader file is empty", "", false, E_INVALIDARG},
        {"the file names no kernel", "NoSuchShader", false, E_INVALIDARG},
    };
    // One registration serves all the rows, so a failed creation must also leave the class usable.
    // The missing file stops Initialize before any load; the other two rows fail inside
    // LoadPixelShader, one with 0 bytes and one with an unknown name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_shaderBytes = c.bytes;
        g_shaderFileMissing = c.missing;
        const int live = g_liveWipes;
        ComPtr<ID2D1Effect> e;
        EXPECT_EQ(context->CreateEffect(kWipeClass, &e), c.expected);
        EXPECT_FALSE(e);
        EXPECT_EQ(g_liveWipes, live) << "the failed instance is released";
    }
}

TEST_F(CustomEffectTest, ReleasingTheEffectFreesTheImplementation) {
    ASSERT_EQ(RegisterWipe(), S_OK);
    const int live = g_liveWipes;
    {
        // The inner scope releases the output image together with the effect, since an image that
        // is still held may keep the effect's graph alive. The count is therefore checked once
        // with both held and once with both gone.
        ComPtr<ID2D1Effect> e;
        ASSERT_EQ(context->CreateEffect(kWipeClass, &e), S_OK);
        ComPtr<ID2D1Image> out;
        e->GetOutput(&out);
        EXPECT_EQ(g_liveWipes, live + 1);
    }
    EXPECT_EQ(g_liveWipes, live);
}

TEST_F(CustomEffectTest, ResourceTexturesReachTheKernelBySlot) {
    ASSERT_EQ(factory->RegisterEffectFromString(kLutClass, SimpleXml(L"").c_str(), nullptr, 0,
                                                &TestLut::CreateInstance),
              S_OK);
    // Red is 0, 128 and 255. The ends fall outside the two texel centres and are clamped: 0.25 *
    // 255 = 63.75 is stored as 64 and 0.75 * 255 = 191.25 as 191. Only the middle pixel is
    // interpolated.
    auto src = MakeBgra(3, 1, {0xFF000000, 0xFF800000, 0xFFFF0000});
    ComPtr<ID2D1Effect> e;
    ASSERT_EQ(context->CreateEffect(kLutClass, &e), S_OK);
    e->SetInput(0, src.Get());
    ComPtr<ID2D1Image> out;
    e->GetOutput(&out);
    auto target = MakeBitmap(3, 1, DXGI_FORMAT_B8G8R8A8_UNORM);
    Draw(target.Get(), [&] { context->DrawImage(out.Get()); });
    // u = red; texel centres at 0.25 and 0.75 hold 0.25 and 0.75, clamped beyond them.
    EXPECT_EQ(Pixel(target.Get(), 0, 0) & 0xFF, 64u);
    EXPECT_EQ(Pixel(target.Get(), 1, 0) & 0xFF, 128u); // 0.25 + 0.5 * (0.502 - 0.25) / 0.5
    EXPECT_EQ(Pixel(target.Get(), 2, 0) & 0xFF, 191u);
}

TEST_F(CustomEffectTest, ATransformGraphCanRunABuiltInEffectAsANode) {
    ASSERT_EQ(factory->RegisterEffectFromString(kBlurGraphClass, SimpleXml(L"").c_str(), nullptr, 0,
                                                &TestBlurGraph::CreateInstance),
              S_OK);
    // Every third pixel is white. Ten columns are not a multiple of three, so the pattern shifts
    // from row to row: pixel 10, the first of row 1, is black while pixel 0 is white. The blur
    // therefore has something to smooth both across and down.
    std::vector<UINT32> px(10 * 6);
    for (std::size_t i = 0; i < px.size(); ++i)
        px[i] = (i % 3 == 0) ? 0xFFFFFFFF : 0xFF000000;
    auto src = MakeBgra(10, 6, px);
    ComPtr<ID2D1Effect> custom;
    ASSERT_EQ(context->CreateEffect(kBlurGraphClass, &custom), S_OK);
    custom->SetInput(0, src.Get());
    auto blur = Effect(CLSID_D2D1GaussianBlur);
    blur->SetInput(0, src.Get());
    blur->SetValue(D2D1_GAUSSIANBLUR_PROP_STANDARD_DEVIATION, 1.5f);
    // Both effects go through the same steps into targets of the same size, so a difference in the
    // bytes can only come from running the blur as a node of a graph.
    auto render = [&](ID2D1Effect* e) {
        ComPtr<ID2D1Image> out;
        e->GetOutput(&out);
        auto t = MakeBitmap(10, 6, DXGI_FORMAT_B8G8R8A8_UNORM);
        Draw(t.Get(), [&] { context->DrawImage(out.Get()); });
        return Read(t.Get());
    };
    const auto viaGraph = render(custom.Get());
    EXPECT_EQ(viaGraph, render(blur.Get()));
    EXPECT_NE(viaGraph, Read(src.Get())) << "the node did blur";
}

namespace {

constexpr CLSID kCountClass = MakeGuid("7E0B5A11-2C44-4D8E-9F31-5A6B7C8D9E06");
constexpr GUID kCountShader = MakeGuid("7E0B5A11-2C44-4D8E-9F31-5A6B7C8D9E07");
constexpr CLSID kMirrorClass = MakeGuid("7E0B5A11-2C44-4D8E-9F31-5A6B7C8D9E08");
constexpr GUID kMirrorShader = MakeGuid("7E0B5A11-2C44-4D8E-9F31-5A6B7C8D9E09");

// Atomic, so that kernel calls made on several threads at once are each counted. One kernel call
// is one row, whatever its width.
std::atomic<int> g_countedRows{0};

// Copies its input and counts the rows it was asked for.
void CountKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    ++g_countedRows;
    for (LONG x = args.output.left; x < args.output.right; ++x) {
        const D2D1_VECTOR_4F p = args.inputs[0].Load(x, y);
        // The four floats of a pixel, 16 bytes, go over as they are.
        std::memcpy(row + 4 * (x - args.output.left), &p, 16);
    }
}

// Upside down: every output row reads a row of the other half of the input.
void MirrorKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    const D2D1_RECT_L& b = args.inputs[0].bounds;
    for (LONG x = args.output.left; x < args.output.right; ++x) {
        // Mirrors within the bounds of the whole input, not within the part being drawn. With
        // bounds from 0 to 150, row 0 reads row 149 and row 149 reads row 0, so the input must be
        // available far from the row being written.
        const D2D1_VECTOR_4F p = args.inputs[0].Load(x, b.top + b.bottom - 1 - y);
        std::memcpy(row + 4 * (x - args.output.left), &p, 16);
    }
}

// One draw transform with one input; Whole: any output pixel may read any input pixel.
template <bool Whole>
class TestOneKernel final : public ID2D1EffectImpl, public ID2D1DrawTransform {
public:
    static HRESULT CreateInstance(IUnknown** out) {
        *out = static_cast<ID2D1EffectImpl*>(new TestOneKernel());
        return S_OK;
    }
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (iid == rf_uuidof<IUnknown>() || iid == rf_uuidof<ID2D1EffectImpl>())
            *out = static_cast<ID2D1EffectImpl*>(this);
        else if (iid == rf_uuidof<ID2D1DrawTransform>() || iid == rf_uuidof<ID2D1Transform>() ||
                 iid == rf_uuidof<ID2D1TransformNode>())
            *out = static_cast<ID2D1DrawTransform*>(this);
        else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        if (--refs_ == 0) {
            delete this;
            return 0;
        }
        return refs_;
    }
    HRESULT Initialize(ID2D1EffectContext* context, ID2D1TransformGraph* graph) override {
        // The name and Shader() both depend on Whole and must agree: the kernel loaded here under
        // a GUID is the one SetDrawInfo selects by that GUID.
        const std::string name = Whole ? "TestMirrorShader" : "TestCountShader";
        const HRESULT hr = context->LoadPixelShader(
            Shader(), reinterpret_cast<const BYTE*>(name.data()), UINT32(name.size()));
        return FAILED(hr) ? hr : graph->SetSingleTransformNode(this);
    }
    HRESULT PrepareForRender(D2D1_CHANGE_TYPE) override { return S_OK; }
    HRESULT SetGraph(ID2D1TransformGraph*) override { return E_NOTIMPL; }
    UINT32 GetInputCount() const override { return 1; }
    HRESULT MapOutputRectToInputRects(const D2D1_RECT_L* out, D2D1_RECT_L* in,
                                      UINT32) const override {
        // For the mirror, a request for any part of the output asks for the complete input, so
        // each band of a drawing wants all of it. The counting effect asks only for the rows it
        // writes.
        in[0] = Whole ? input_ : *out;
        return S_OK;
    }
    HRESULT MapInputRectsToOutputRect(const D2D1_RECT_L* in, const D2D1_RECT_L*, UINT32,
                                      D2D1_RECT_L* out, D2D1_RECT_L* opaque) override {
        // Remembers the input's extent for the two mappings that have no other way to learn it.
        // Until this has run, input_ is empty and a whole-input request would ask for nothing.
        input_ = in[0];
        *out = in[0];
        *opaque = {};
        return S_OK;
    }
    HRESULT MapInvalidRect(UINT32, D2D1_RECT_L, D2D1_RECT_L* out) const override {
        *out = input_;
        return S_OK;
    }
    HRESULT SetDrawInfo(ID2D1DrawInfo* info) override {
        return info->SetPixelShader(Shader(), D2D1_PIXEL_OPTIONS_NONE);
    }

private:
    static GUID Shader() { return Whole ? kMirrorShader : kCountShader; }
    ULONG refs_ = 1;
    D2D1_RECT_L input_{};
};

class WholeInputTest : public D2DTest {
protected:
    void SetUp() override {
        D2DTest::SetUp();
        RegisterD2DPixelShader("TestCountShader", &CountKernel);
        RegisterD2DPixelShader("TestMirrorShader", &MirrorKernel);
        // Neither effect has custom properties, so the plain description without bindings is
        // enough. These registrations are asserted because the tests on this fixture cannot say
        // anything without them.
        ASSERT_EQ(factory->RegisterEffectFromString(kCountClass, SimpleXml(L"").c_str(), nullptr, 0,
                                                    &TestOneKernel<false>::CreateInstance),
                  S_OK);
        ASSERT_EQ(factory->RegisterEffectFromString(kMirrorClass, SimpleXml(L"").c_str(), nullptr,
                                                    0, &TestOneKernel<true>::CreateInstance),
                  S_OK);
    }
    // Opaque pixels whose lower 24 bits come from the index and the seed, the same on each run.
    // The multiplier is odd, so no two pixels of a picture share a colour until there are more
    // than 2^24 of them, and a row drawn in the wrong place cannot match by chance. Another seed
    // shifts all the colours, which makes a changed picture easy to tell from the old one.
    static std::vector<UINT32> Pattern(UINT32 w, UINT32 h, UINT32 seed) {
        std::vector<UINT32> px(std::size_t(w) * h);
        for (std::size_t i = 0; i < px.size(); ++i)
            px[i] = 0xFF000000u | UINT32((i * 2654435761u + seed * 40503u) & 0xFFFFFF);
        return px;
    }
    // The bytes of a target drawn with image, and the rows the counting effect rendered.
    std::pair<std::vector<BYTE>, int> DrawCounted(ID2D1Image* image, UINT32 w, UINT32 h) {
        auto target = MakeBitmap(w, h, DXGI_FORMAT_B8G8R8A8_UNORM);
        // Zeroed just before the drawing and read once Draw has returned, so the count belongs to
        // this drawing alone. The target must therefore be complete when Draw returns.
        g_countedRows = 0;
        Draw(target.Get(), [&] { context->DrawImage(image); });
        return {Read(target.Get()), g_countedRows.load()};
    }
};

} // namespace

TEST_F(WholeInputTest, AWholeInputIsRenderedOncePerDrawingAndEveryBandSeesAllOfIt) {
    // Heights of one band, a band and one row, several bands with a short last one.
    for (const UINT32 h : {1u, 63u, 64u, 65u, 150u, 257u}) {
        SCOPED_TRACE(h);
        const UINT32 w = 37;
        const std::vector<UINT32> px = Pattern(w, h, h);
        auto src = MakeBgra(w, h, px);
        ComPtr<ID2D1Effect> count, mirror;
        ASSERT_EQ(context->CreateEffect(kCountClass, &count), S_OK);
        ASSERT_EQ(context->CreateEffect(kMirrorClass, &mirror), S_OK);
        // The counting effect sits between the source and the mirror, so its count tells how many
        // input rows were rendered to serve the mirror, whichever bands asked for them.
        count->SetInput(0, src.Get());
        ComPtr<ID2D1Image> counted;
        count->GetOutput(&counted);
        mirror->SetInput(0, counted.Get());
        ComPtr<ID2D1Image> out;
        mirror->GetOutput(&out);

        std::vector<UINT32> flipped(px.size());
        for (UINT32 y = 0; y < h; ++y)
            for (UINT32 x = 0; x < w; ++x)
                flipped[std::size_t(y) * w + x] = px[std::size_t(h - 1 - y) * w + x];
        const auto [bytes, rows] = DrawCounted(out.Get(), w, h);
        EXPECT_EQ(bytes, Read(MakeBgra(w, h, flipped).Get()));
        // One kernel call for each input row. If each band rendered the whole input for itself, a
        // height of 150, which is bands of 64, 64 and 22 rows, would count 450 instead of 150.
        EXPECT_EQ(rows, int(h));

        // Nothing is kept past the drawing: new pixels of the source show in the next one.
        const std::vector<UINT32> next = Pattern(w, h, h + 1);
        ComPtr<ID2D1Bitmap1> changed = MakeBgra(w, h, next);
        // out was taken before this change and is drawn again as it is, so the second drawing has
        // to follow the new input of an effect further up the chain. A result kept from the first
        // drawing would show the old pattern, and fewer rows than h.
        count->SetInput(0, changed.Get());
        for (UINT32 y = 0; y < h; ++y)
            for (UINT32 x = 0; x < w; ++x)
                flipped[std::size_t(y) * w + x] = next[std::size_t(h - 1 - y) * w + x];
        const auto [again, rowsAgain] = DrawCounted(out.Get(), w, h);
        EXPECT_EQ(again, Read(MakeBgra(w, h, flipped).Get()));
        EXPECT_EQ(rowsAgain, int(h));
    }
}

TEST_F(WholeInputTest, AnInputReadRowForRowIsRenderedByEachBandForItsOwnRows) {
    const UINT32 w = 20, h = 200;
    const std::vector<UINT32> px = Pattern(w, h, 3);
    auto src = MakeBgra(w, h, px);
    ComPtr<ID2D1Effect> count;
    ASSERT_EQ(context->CreateEffect(kCountClass, &count), S_OK);
    count->SetInput(0, src.Get());
    ComPtr<ID2D1Image> out;
    count->GetOutput(&out);
    const auto [bytes, rows] = DrawCounted(out.Get(), w, h);
    EXPECT_EQ(bytes, Read(src.Get()));
    // The bands have 64, 64, 64 and 8 rows, and each renders only those, which adds up to 200. A
    // larger count would mean that bands render rows they do not write.
    EXPECT_EQ(rows, int(h));
}

namespace {

constexpr CLSID kMixClass = MakeGuid("7E0B5A11-2C44-4D8E-9F31-5A6B7C8D9E0A");
constexpr CLSID kLevelsClass = MakeGuid("7E0B5A11-2C44-4D8E-9F31-5A6B7C8D9E0B");
constexpr GUID kMixShader = MakeGuid("7E0B5A11-2C44-4D8E-9F31-5A6B7C8D9E0C");

// Counts the rows of all mixing nodes together, so the total grows with the number of nodes and
// with the number of times each is rendered.
std::atomic<int> g_mixedRows{0};

// The mean of its two inputs, counting the rows it was asked for.
void MixKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    ++g_mixedRows;
    for (LONG x = args.output.left; x < args.output.right; ++x) {
        // Both inputs are read at the output's own pixel. The mean is taken of the premultiplied
        // values and of alpha alike, so the result is a valid premultiplied pixel again.
        const D2D1_VECTOR_4F a = args.inputs[0].Load(x, y), b = args.inputs[1].Load(x, y);
        float* o = row + 4 * (x - args.output.left);
        o[0] = 0.5f * (a.x + b.x), o[1] = 0.5f * (a.y + b.y);
        o[2] = 0.5f * (a.z + b.z), o[3] = 0.5f * (a.w + b.w);
    }
}

// A draw transform of two inputs read at the output's pixels; cached: its whole output is kept
// for the drawing.
class MixTransform final : public TestInputSizedTransform {
public:
    // The shader can be replaced so that the masking tests run the same transform with a kernel
    // that also records addresses. Unlike the effects above, this object is made by new inside a
    // ComPtr, not by a CreateInstance that passes on a reference, so its count starts at 0.
    explicit MixTransform(bool cached = false, GUID shader = kMixShader)
        : cached_(cached), shader_(shader) {}
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (iid == rf_uuidof<IUnknown>() || iid == rf_uuidof<ID2D1DrawTransform>() ||
            iid == rf_uuidof<ID2D1Transform>() || iid == rf_uuidof<ID2D1TransformNode>()) {
            *out = static_cast<ID2D1DrawTransform*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        if (--refs_ == 0) {
            delete this;
            return 0;
        }
        return refs_;
    }
    UINT32 GetInputCount() const override { return 2; }
    HRESULT MapOutputRectToInputRects(const D2D1_RECT_L* out, D2D1_RECT_L* in,
                                      UINT32) const override {
        // The area asked of both inputs is the output's own. Any widening, for example for a blur,
        // is left to the nodes in front.
        in[0] = in[1] = *out;
        return S_OK;
    }
    HRESULT SetDrawInfo(ID2D1DrawInfo* info) override {
        // Asks for the node's whole output to be rendered once and kept for the drawing, so that
        // later readers and other bands take it from there.
        info->SetCached(cached_ ? TRUE : FALSE);
        return info->SetPixelShader(shader_, D2D1_PIXEL_OPTIONS_NONE);
    }

private:
    bool cached_;
    GUID shader_;
    ULONG refs_ = 0; // the first ComPtr adds the first reference
};

// Four levels in one graph, each the mean of the level before and a blur of it. Shared: each
// level is one node that the next reads twice; otherwise each read has a copy of its own of the
// levels below (a tree of fifteen), for comparison. Clamped: the blur is read through a border
// that clamps at the edges, which renders all of its input for any part of its output (as the
// local tone map's levels do); Cached: each level asks to be kept for the drawing.
template <bool Shared, bool Clamped = false, bool Cached = false>
class TestMixGraph final : public TestGraphEffect<TestMixGraph<Shared, Clamped, Cached>> {
public:
    HRESULT Initialize(ID2D1EffectContext* context, ID2D1TransformGraph* graph) override {
        const std::string name = "TestMixShader";
        const HRESULT hr = context->LoadPixelShader(
            kMixShader, reinterpret_cast<const BYTE*>(name.data()), UINT32(name.size()));
        if (FAILED(hr))
            return hr;
        context_ = context;
        graph_ = graph;
        // Level(3) builds the lower levels first by calling itself, so this one call makes the
        // whole graph. context_ and graph_ are plain pointers because only Level uses them, and
        // only during this call.
        ID2D1TransformNode* top = Level(3);
        return top ? graph->SetOutputNode(top) : E_FAIL;
    }

private:
    // The node of the level, reading the effect's input below level 0; null on failure.
    ID2D1TransformNode* Level(int level) {
        ID2D1TransformNode* below = nullptr;
        ID2D1TransformNode* belowAgain = nullptr;
        if (level > 0) {
            below = Level(level - 1);
            // Shared gives both reads the same node, so four calls make four levels. Otherwise
            // each level builds the one below it twice, which makes 1 + 2 + 4 + 8 = 15 mixing
            // nodes, each with a blur of its own.
            belowAgain = Shared ? below : Level(level - 1);
            if (!below || !belowAgain)
                return nullptr;
        }
        ComPtr<ID2D1Effect> blur, border;
        ComPtr<ID2D1TransformNode> blurNode, borderNode;
        ComPtr<MixTransform> mix(new MixTransform(Cached));
        // Nodes are added to the graph before any connection names them. A failure at any step
        // returns null, which passes up through the calls above and becomes E_FAIL in Initialize.
        if (FAILED(context_->CreateEffect(CLSID_D2D1GaussianBlur, &blur)) ||
            FAILED(blur->SetValue(D2D1_GAUSSIANBLUR_PROP_STANDARD_DEVIATION, 1.5f)) ||
            FAILED(context_->CreateTransformNodeFromEffect(blur.Get(), &blurNode)) ||
            FAILED(graph_->AddNode(blurNode.Get())) || FAILED(graph_->AddNode(mix.Get())))
            return nullptr;
        // The mix reads its second input either from the blur directly or through the border: blur
        // to border to mix. The border widens what is needed of the blur, so that a band no longer
        // asks only for rows near its own.
        if (Clamped) {
            if (FAILED(context_->CreateEffect(CLSID_D2D1Border, &border)) ||
                FAILED(context_->CreateTransformNodeFromEffect(border.Get(), &borderNode)) ||
                FAILED(graph_->AddNode(borderNode.Get())) ||
                FAILED(graph_->ConnectNode(blurNode.Get(), borderNode.Get(), 0)) ||
                FAILED(graph_->ConnectNode(borderNode.Get(), mix.Get(), 1)))
                return nullptr;
        } else if (FAILED(graph_->ConnectNode(blurNode.Get(), mix.Get(), 1))) {
            return nullptr;
        }
        // A level reads the one below both directly, as input 0 of the mix, and through the blur.
        // Level 0 has nothing below it, so both reads come from the effect's input 0.
        const bool connected =
            below ? SUCCEEDED(graph_->ConnectNode(below, mix.Get(), 0)) &&
                        SUCCEEDED(graph_->ConnectNode(belowAgain, blurNode.Get(), 0))
                  : SUCCEEDED(graph_->ConnectToEffectInput(0, mix.Get(), 0)) &&
                        SUCCEEDED(graph_->ConnectToEffectInput(0, blurNode.Get(), 0));
        if (!connected)
            return nullptr;
        // The local reference ends with this call while a plain pointer is returned, so the
        // reference kept here is what the caller can rely on when it connects the node to the next
        // level.
        nodes_.push_back(mix);
        return mix.Get();
    }

    ID2D1EffectContext* context_ = nullptr;
    ID2D1TransformGraph* graph_ = nullptr;
    std::vector<ComPtr<MixTransform>> nodes_;
};

} // namespace

// A node read by two others is rendered once for both, and what they read of it is what a
// rendering for each gives: the same levels as a tree, each read rendering its own copy, draw the
// same bytes with more than twice the rows.
TEST_F(WholeInputTest, ANodeReadTwiceIsRenderedOnceAndReadsAsIfRenderedForEach) {
    // The fixture registers only the counting and mirroring kernels; this one must be known before
    // an effect of either class is created, because Initialize loads it by name.
    RegisterD2DPixelShader("TestMixShader", &MixKernel);
    ASSERT_EQ(factory->RegisterEffectFromString(kMixClass, SimpleXml(L"").c_str(), nullptr, 0,
                                                &TestMixGraph<false>::CreateInstance),
              S_OK);
    ASSERT_EQ(factory->RegisterEffectFromString(kLevelsClass, SimpleXml(L"").c_str(), nullptr, 0,
                                                &TestMixGraph<true>::CreateInstance),
              S_OK);
    // One band and several.
    for (const UINT32 h : {17u, 150u}) {
        SCOPED_TRACE(h);
        const UINT32 w = 23;
        auto src = MakeBgra(w, h, Pattern(w, h, 7));
        // Zeroes the counter, draws the source through the effect of the given class and returns
        // the bytes with the number of mixing rows. The count is read only after the drawing is
        // done.
        const auto draw = [&](REFCLSID kind) {
            g_mixedRows = 0;
            std::vector<BYTE> bytes = DrawEffectOver(kind, src.Get(), w, h);
            return std::make_pair(std::move(bytes), g_mixedRows.load());
        };
        const auto [sharedBytes, sharedRows] = draw(kLevelsClass);
        const auto [treeBytes, treeRows] = draw(kMixClass);
        EXPECT_EQ(sharedBytes, treeBytes);
        EXPECT_NE(sharedBytes, Read(src.Get())) << "the levels did blur";
        // By the number of nodes alone the tree renders 15 levels against 4. The factor of 2
        // leaves room for the extra rows that the blurs ask of the levels below them.
        EXPECT_GT(treeRows, 2 * sharedRows);
    }
}

// Levels that read the level before through a clamping border: kept for the drawing, each
// level's kernel runs once per row of the picture in all, whatever the bands, and draws the
// bytes of the same levels rendered for every reader.
TEST_F(WholeInputTest, ACachedNodeIsRenderedOncePerDrawingForEveryReaderAndBand) {
    constexpr CLSID kClamped = MakeGuid("7E0B5A11-2C44-4D8E-9F31-5A6B7C8D9E0D");
    constexpr CLSID kCached = MakeGuid("7E0B5A11-2C44-4D8E-9F31-5A6B7C8D9E0E");
    RegisterD2DPixelShader("TestMixShader", &MixKernel);
    // The two classes differ only in the last template argument: both share their levels and read
    // the blurs through a clamping border, but only kCached asks for its levels to be kept. A
    // difference in rows is therefore due to the cache.
    ASSERT_EQ(factory->RegisterEffectFromString(kClamped, SimpleXml(L"").c_str(), nullptr, 0,
                                                &TestMixGraph<true, true>::CreateInstance),
              S_OK);
    ASSERT_EQ(factory->RegisterEffectFromString(kCached, SimpleXml(L"").c_str(), nullptr, 0,
                                                &TestMixGraph<true, true, true>::CreateInstance),
              S_OK);
    // One band, several, several with a short last one.
    for (const UINT32 h : {17u, 128u, 201u}) {
        SCOPED_TRACE(h);
        const UINT32 w = 29;
        auto src = MakeBgra(w, h, Pattern(w, h, 11));
        const auto draw = [&](REFCLSID kind) {
            g_mixedRows = 0;
            std::vector<BYTE> bytes = DrawEffectOver(kind, src.Get(), w, h);
            return std::make_pair(std::move(bytes), g_mixedRows.load());
        };
        const auto [cachedBytes, cachedRows] = draw(kCached);
        const auto [plainBytes, plainRows] = draw(kClamped);
        EXPECT_EQ(cachedBytes, plainBytes);
        EXPECT_NE(cachedBytes, Read(src.Get())) << "the levels did blur";
        // Four levels with one kernel call for each row: a height of 201 gives 804, although it is
        // drawn in bands of 64, 64, 64 and 9 rows that all need the lower levels.
        EXPECT_EQ(cachedRows, 4 * int(h));
        // One band is served by the memo already; bands each render the levels whole.
        if (h > 64) {
            EXPECT_GT(plainRows, 2 * cachedRows);
        }
        // A second drawing renders the levels again (nothing is kept past a drawing).
        EXPECT_EQ(draw(kCached).second, 4 * int(h));
    }
}

// A strong reduction (a coarse copy, stretched back) reads most of its input for any band of
// the drawing: it is made once per drawing, so its input's rows are rendered once, and the
// bytes are those of a drawing in one band.
TEST_F(WholeInputTest, AStrongReductionReadsItsInputOncePerDrawing) {
    const UINT32 w = 40, h = 200;
    auto src = MakeBgra(w, h, Pattern(w, h, 5));
    ComPtr<ID2D1Effect> count, down, up;
    ASSERT_EQ(context->CreateEffect(kCountClass, &count), S_OK);
    ASSERT_EQ(context->CreateEffect(CLSID_D2D1Scale, &down), S_OK);
    ASSERT_EQ(context->CreateEffect(CLSID_D2D1Scale, &up), S_OK);
    count->SetInput(0, src.Get());
    ComPtr<ID2D1Image> counted, reduced, out;
    count->GetOutput(&counted);
    down->SetInput(0, counted.Get());
    // The factor 0.1 turns 40 by 200 into 4 by 20, and the factor 10 below brings it back to the
    // target's size. One row of the small copy stands for ten rows of the source, so a band needs
    // few reduced rows but many source rows.
    down->SetValue(D2D1_SCALE_PROP_SCALE, D2D1_VECTOR_2F{0.1f, 0.1f});
    down->SetValue(D2D1_SCALE_PROP_INTERPOLATION_MODE, UINT32(D2D1_INTERPOLATION_MODE_ANISOTROPIC));
    down->GetOutput(&reduced);
    up->SetInput(0, reduced.Get());
    up->SetValue(D2D1_SCALE_PROP_SCALE, D2D1_VECTOR_2F{10.f, 10.f});
    up->GetOutput(&out);
    const auto [bytes, rows] = DrawCounted(out.Get(), w, h);
    // The counting effect feeds the reduction, so 200 calls mean that each source row was rendered
    // once, not again for each of the four bands.
    EXPECT_EQ(rows, int(h));
    // The same drawing in one band: a target of the first 64 rows, drawn row block by block.
    for (const LONG top : {0L, 64L, 130L}) {
        SCOPED_TRACE(top);
        auto band = MakeBitmap(w, 64, DXGI_FORMAT_B8G8R8A8_UNORM);
        // Moves the picture up by top rows, so that its row top lands on row 0 of the small
        // target. 0 and 64 are also where bands of the full drawing begin, while 130 lies inside
        // one, so a result that depended on the position of a band would show.
        const D2D1_POINT_2F at{0.f, -float(top)};
        Draw(band.Get(), [&] { context->DrawImage(out.Get(), &at); });
        const std::vector<BYTE> part = Read(band.Get());
        const std::size_t rowBytes = std::size_t(w) * 4;
        // Rows of the small target that lie past the end of the picture are not compared. From 130
        // there are still 70 rows, so the full 64 are used.
        const std::size_t rowsIn = std::size_t(std::min<LONG>(64, LONG(h) - top));
        EXPECT_TRUE(std::equal(part.begin(), part.begin() + rowsIn * rowBytes,
                               bytes.begin() + std::size_t(top) * rowBytes));
    }
}

namespace {

constexpr CLSID kMaskedClass = MakeGuid("7E0B5A11-2C44-4D8E-9F31-5A6B7C8D9E10");
constexpr CLSID kFanSharedClass = MakeGuid("7E0B5A11-2C44-4D8E-9F31-5A6B7C8D9E11");
constexpr CLSID kFanApartClass = MakeGuid("7E0B5A11-2C44-4D8E-9F31-5A6B7C8D9E12");
constexpr GUID kMaskShader = MakeGuid("7E0B5A11-2C44-4D8E-9F31-5A6B7C8D9E13");

// Where each row of a mask read by the masking kernel lay: the address of its first pixel, for
// every kernel call of the row.
std::mutex g_maskMutex;
// One entry for each row, holding the different addresses seen. A set of one means that all
// readers of the row used the same memory; two or more mean that the mask was rendered or copied
// again. The mutex guards it because bands may run at the same time.
std::map<LONG, std::set<std::uintptr_t>> g_maskRows;

// The mean of its two inputs, noting where the second (the mask) lay.
void MaskKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    const D2D1ShaderImage& mask = args.inputs[1];
    // The address at which column 0 of row y would lie, whichever part of the mask the view
    // covers, so views of one buffer with different left edges compare equal. stride counts
    // floats. For a view at left 0 and top 64 with a stride of 124, row 66 starts 2 * 124 * 4 =
    // 992 bytes after pixels.
    const std::uintptr_t first =
        std::uintptr_t(mask.pixels) +
        (std::uintptr_t(y - mask.rect.top) * mask.stride - std::uintptr_t(mask.rect.left) * 4) *
            sizeof(float);
    {
        const std::lock_guard lock(g_maskMutex);
        g_maskRows[y].insert(first);
    }
    // The result is that of the plain mix; only the recording is added. Calling it outside the
    // lock keeps bands from waiting for each other's arithmetic.
    MixKernel(args, y, row);
}

// Loads both kernels by name and stops at the first that fails, so Initialize can pass the code on
// before it has added any node. The names have to be registered by the test first.
HRESULT LoadShaders(ID2D1EffectContext* context) {
    for (const auto& [id, name] : {std::pair{kMixShader, std::string("TestMixShader")},
                                   std::pair{kMaskShader, std::string("TestMaskShader")}})
        if (const HRESULT hr = context->LoadPixelShader(
                id, reinterpret_cast<const BYTE*>(name.data()), UINT32(name.size()));
            FAILED(hr))
            return hr;
    return S_OK;
}

// Masks its source three times with its second input: the mask is an effect input that three
// nodes read.
class TestMaskedLevels final : public TestGraphEffect<TestMaskedLevels> {
public:
    HRESULT Initialize(ID2D1EffectContext* context, ID2D1TransformGraph* graph) override {
        HRESULT hr = LoadShaders(context);
        if (FAILED(hr))
            return hr;
        // Builds a chain: level 0 reads the effect's source, each later level reads the one before
        // it, and all three read the effect's input 1 as their mask. below is a plain pointer that
        // stays valid because nodes_ holds each level.
        ID2D1TransformNode* below = nullptr;
        for (int i = 0; i < 3; ++i) {
            ComPtr<MixTransform> level(new MixTransform(false, kMaskShader));
            if (FAILED(hr = graph->AddNode(level.Get())) ||
                FAILED(hr = below ? graph->ConnectNode(below, level.Get(), 0)
                                  : graph->ConnectToEffectInput(0, level.Get(), 0)) ||
                FAILED(hr = graph->ConnectToEffectInput(1, level.Get(), 1)))
                return hr;
            nodes_.push_back(level);
            below = level.Get();
        }
        return graph->SetOutputNode(below);
    }

private:
    std::vector<ComPtr<MixTransform>> nodes_;
};

// The masked levels as a node, their mask a blur of the input that the output masks with once
// more. Shared: one blur node feeds both; otherwise each has a blur node of its own.
template <bool Shared>
class TestMaskFan final : public TestGraphEffect<TestMaskFan<Shared>> {
public:
    HRESULT Initialize(ID2D1EffectContext* context, ID2D1TransformGraph* graph) override {
        HRESULT hr = LoadShaders(context);
        if (FAILED(hr))
            return hr;
        ComPtr<ID2D1Effect> levels;
        ComPtr<ID2D1TransformNode> levelsNode, masks[2];
        ComPtr<MixTransform> out(new MixTransform(false, kMaskShader));
        // The inner effect is created by its class ID, so TestMaskedLevels must be registered
        // before this graph is created. As a node it has two inputs, the source and the mask, and
        // hides its three levels from this graph.
        if (FAILED(hr = context->CreateEffect(kMaskedClass, &levels)) ||
            FAILED(hr = context->CreateTransformNodeFromEffect(levels.Get(), &levelsNode)) ||
            FAILED(hr = graph->AddNode(levelsNode.Get())) || FAILED(hr = graph->AddNode(out.Get())))
            return hr;
        // One blur when shared, otherwise two with the same deviation and the same input. Two
        // equal blurs give the same values in separate memory, so the two variants must draw the
        // same bytes while their recorded addresses differ.
        for (int i = 0; i < (Shared ? 1 : 2); ++i) {
            ComPtr<ID2D1Effect> blur;
            if (FAILED(hr = context->CreateEffect(CLSID_D2D1GaussianBlur, &blur)) ||
                FAILED(hr = blur->SetValue(D2D1_GAUSSIANBLUR_PROP_STANDARD_DEVIATION, 3.f)) ||
                FAILED(hr = context->CreateTransformNodeFromEffect(blur.Get(), &masks[i])) ||
                FAILED(hr = graph->AddNode(masks[i].Get())) ||
                FAILED(hr = graph->ConnectToEffectInput(0, masks[i].Get(), 0)))
                return hr;
        }
        ID2D1TransformNode* const other = Shared ? masks[0].Get() : masks[1].Get();
        // The wiring: the effect's input and the first mask go into the inner levels, and their
        // result is masked once more with other. The shared mask thus has four readers, three
        // inside the inner graph and one outside it.
        if (FAILED(hr = graph->ConnectToEffectInput(0, levelsNode.Get(), 0)) ||
            FAILED(hr = graph->ConnectNode(masks[0].Get(), levelsNode.Get(), 1)) ||
            FAILED(hr = graph->ConnectNode(levelsNode.Get(), out.Get(), 0)) ||
            FAILED(hr = graph->ConnectNode(other, out.Get(), 1)))
            return hr;
        out_ = out;
        return graph->SetOutputNode(out.Get());
    }

private:
    ComPtr<MixTransform> out_;
};

} // namespace

// A mask that a graph's node and an inner graph's three nodes read is one rendering for each
// band, read where it lies by all four. The bytes are those of the same graphs with a mask
// rendered for each outer reader.
TEST_F(WholeInputTest, AnInputSharedAcrossNestedGraphsIsReadInPlaceByEveryReader) {
    RegisterD2DPixelShader("TestMixShader", &MixKernel);
    RegisterD2DPixelShader("TestMaskShader", &MaskKernel);
    // The masked levels read a second picture, so their description must name two inputs; with the
    // single default input there would be no input 1 to connect the mask to.
    const std::wstring twoInputs =
        SimpleXml(L"", L"<Input name = 'Source'/><Input name = 'Mask'/>");
    ASSERT_EQ(factory->RegisterEffectFromString(kMaskedClass, twoInputs.c_str(), nullptr, 0,
                                                &TestMaskedLevels::CreateInstance),
              S_OK);
    ASSERT_EQ(factory->RegisterEffectFromString(kFanSharedClass, SimpleXml(L"").c_str(), nullptr, 0,
                                                &TestMaskFan<true>::CreateInstance),
              S_OK);
    ASSERT_EQ(factory->RegisterEffectFromString(kFanApartClass, SimpleXml(L"").c_str(), nullptr, 0,
                                                &TestMaskFan<false>::CreateInstance),
              S_OK);
    // One band, several, several with a short last one.
    for (const UINT32 h : {17u, 128u, 201u}) {
        SCOPED_TRACE(h);
        const UINT32 w = 31;
        auto src = MakeBgra(w, h, Pattern(w, h, 13));
        // The bytes drawn, and for how many rows the mask's readers found it in one place.
        const auto draw = [&](REFCLSID kind) {
            // Addresses from an earlier drawing must go, as they would count as further places for
            // the same rows. Without this, the figures of the two classes would run together.
            g_maskRows.clear();
            std::vector<BYTE> bytes = DrawEffectOver(kind, src.Get(), w, h);
            int inOnePlace = 0;
            for (const auto& [y, places] : g_maskRows)
                inOnePlace += places.size() == 1;
            // The mask kernel must have run for each row of the picture; otherwise a count of rows
            // in one place would say nothing about the rows that are absent.
            EXPECT_EQ(g_maskRows.size(), std::size_t(h));
            return std::make_pair(std::move(bytes), inOnePlace);
        };
        const auto [sharedBytes, sharedInPlace] = draw(kFanSharedClass);
        const auto [apartBytes, apartInPlace] = draw(kFanApartClass);
        EXPECT_EQ(sharedBytes, apartBytes);
        EXPECT_NE(sharedBytes, Read(src.Get())) << "the levels did blur";
        // Rows are judged one at a time, so bands may each hold a mask buffer of their own. What
        // must not happen is that the four readers of one row see different buffers.
        EXPECT_EQ(sharedInPlace, int(h));
        // Two renderings of the mask lie apart: the count above can tell.
        EXPECT_EQ(apartInPlace, 0);
    }
}
