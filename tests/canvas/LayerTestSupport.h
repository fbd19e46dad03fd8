// Shared set-up of the layer and scene tests: an image factory, the drawing manager with one
// context, a current document that records the image edits sent to it, and small elements
// made by the tests.
#pragma once

#include "canvas/LayerRenderContext.h"
#include "document/CurrentDocument.h"
#include "document/ElementTypes.h"
#include "document/ImagePropertyEditor.h"
#include "document/ImageTransform.h"
#include "document/TDocument.h"
#include "document/TElement.h"
#include "document/TTrack.h"
#include "document/TimelineItems.h"
#include "effects/Direct2DContextWrapper.h"
#include "effects/Direct2DManager.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "platform/d2d/FailureHooks.h"
#include "properties/ImageProperty.h"
#include "properties/PropertyController.h"

#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <vector>

// GoogleTest finds this function by argument-dependent lookup and prints readable times in failed
// comparisons, so it has to stay in the namespace of CTimeStamp.
inline void PrintTo(const CTimeStamp& t, std::ostream* os) {
    *os << t.seconds << "s " << t.frames << "f " << t.thousandths << "t @" << t.rate;
}

// A document that keeps every image edit the canvas sends it instead of applying it.
class EditRecordingDocument : public CTDocument {
public:
    // One record serves both kinds of edit. A preview leaves commit false, oldValues at its
    // default and the steps at -1; a commit leaves sender null. The element pointer does not own
    // the element.
    struct Edit {
        bool commit = false;
        CTElement* element = nullptr;
        CTimeStamp time;
        CImageTransform values;
        CImageTransform oldValues; // commits only
        const void* sender = nullptr;
        int steps[3] = {-1, -1, -1};
    };

    // The base class is not called, so the element keeps its values. The transform is copied out
    // of the shared property, which keeps the record unchanged if the caller goes on editing that
    // same object.
    void PreviewImagePropertyEdit(CTElement* element, const CTimeStamp& time,
                                  const std::shared_ptr<CImageProperty>& values,
                                  const void* sender) override {
        Edit edit;
        edit.element = element;
        edit.time = time;
        edit.values = values->m_transform;
        edit.sender = sender;
        edits.push_back(edit);
    }
    // newValues must not be null, whereas a null oldValues is recorded as a default transform. The
    // steps are stored in the order z, y, x, as the parameters come.
    void CommitImagePropertyEdit(CTElement* element, const CTimeStamp& time,
                                 const std::shared_ptr<CImageProperty>& oldValues,
                                 const std::shared_ptr<CImageProperty>& newValues, int z, int y,
                                 int x) override {
        Edit edit;
        edit.commit = true;
        edit.element = element;
        edit.time = time;
        edit.values = newValues->m_transform;
        edit.oldValues = oldValues ? oldValues->m_transform : CImageTransform{};
        edit.steps[0] = z;
        edit.steps[1] = y;
        edit.steps[2] = x;
        edits.push_back(edit);
    }

    // Previews and commits in one list, in the order of the calls, so a test can check that a
    // drag's previews come before its commit.
    std::vector<Edit> edits;
};

// A clip of the given element type over [begin, end); image and video clips (and annotations)
// get a property controller with an image property, others one without.
class TestClip : public CTElement {
public:
    TestClip(CTDocument* document, int type, CTimeStamp begin, CTimeStamp end,
             CTContainer* parent = nullptr)
        : CTElement(parent, document) {
        // The type is stored before the controller is made from this, because HasImageProperty and
        // IsAnnotation read m_type. In the constructor body those calls already resolve to the
        // overrides of this class.
        m_type = type;
        m_begin = begin;
        m_end = end;
        SetPropertyController(std::make_unique<CPropertyController>(this));
    }
    int HasImageProperty() const override {
        return m_type == kElementImage || m_type == kElementVideo;
    }
    int IsAnnotation() const override { return m_type == kElementAnnotation; }
    int IsMediaElement() const override { return HasImageProperty(); }

    // The constructor sets a controller for every type, so the dereference holds for clips without
    // an image property too.
    CPropertyController& Controller() const { return *GetPropertyController(); }
    // The element's own image property (the annotation's for annotations).
    std::shared_ptr<CImageProperty> Image() const { return Controller().GetImageProperty(); }
};

// Owns the process-wide objects the layer code looks up, namely the DIB factory, the Direct2D
// manager and the current document, for the length of one test. TearDown releases what depends on
// the manager before the manager itself.
class LayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        CreateDIBFactory();
        CDirect2DManager::CreateInstance();
        D2DManagerRef manager = CDirect2DManager::GetInstance();
        ASSERT_TRUE(manager);
        // Both device pointers are passed empty; the tests use nothing but the wrapper that comes
        // back.
        ComPtr<ID3D11Device1> d3d;
        ComPtr<IDXGIDevice> dxgi;
        wrapper = manager->CreateDirect2DDeviceContext(d3d, dxgi, false, false);
        ASSERT_TRUE(wrapper);
        document.NewDocument();
        // The global refers to a member of this fixture, so TearDown clears it before the member
        // is destroyed.
        SetCurrentDocument(&document);
    }
    void TearDown() override {
        SetCurrentDocument(nullptr);
        // The fixture's reference to the context goes before the manager that created it.
        wrapper.reset();
        CDirect2DManager::ReleaseInstance();
        DestroyDIBFactory();
        // Failure hooks are global and would carry over into the next test; each point is set back
        // to S_OK with a count of 0, whether this test used it or not.
        for (int p = 0; p < int(D2DFailurePoint::Count); ++p)
            SetD2DFailureHook(D2DFailurePoint(p), S_OK, 0);
    }

    // An opaque 32-bit picture of one colour (0xAARRGGBB).
    static CDIBPtr MakeImage(int width, int height, UINT32 argb = 0xFF336699) {
        CDIBPtr image = GetDIBFactory()->GetDIB(width, height, 32, 0, nullptr, nullptr, FALSE, 0);
        for (int y = 0; y < height; ++y) {
            // Each row's address is asked for separately, so the fill does not depend on the row
            // order or on padding between rows. The factory has to exist, which means calling this
            // after SetUp.
            auto* row = reinterpret_cast<UINT32*>(image->GetRow(y));
            for (int x = 0; x < width; ++x)
                row[x] = argb;
        }
        return image;
    }
    std::shared_ptr<TestClip> Clip(int type, CTimeStamp begin = CTimeStamp(0, 0),
                                   CTimeStamp end = CTimeStamp(10, 0)) {
        // The clip gets no parent and is not added to a track; it lives as long as the shared
        // pointers to it.
        return std::make_shared<TestClip>(&document, type, begin, end);
    }
    LayerRenderContext Context(SIZE output = SIZE{1920, 1080}) {
        LayerRenderContext context;
        context.wrapper = wrapper;
        context.outputSize = output;
        // Every context of a test points to the same flag in the fixture, so a context must not
        // outlive the fixture.
        context.uploadFlag = &uploadFlag;
        return context;
    }
    std::size_t Uploads() const { return wrapper->GetUploadCount(); }
    void SetPlayhead(const CTimeStamp& t) { document.GetPlayhead()->SetTime(t); }
    void SetCanvas(int width, int height) {
        document.GetCanvasSettings().width = width;
        document.GetCanvasSettings().height = height;
    }

    std::shared_ptr<CDirect2DContextWrapper> wrapper;
    EditRecordingDocument document;
    int uploadFlag = 0;
};

inline void ExpectMatrixNear(const D2D1_MATRIX_4X4_F& a, const D2D1_MATRIX_4X4_F& b,
                             float tolerance = 1e-4f) {
    // Reads the matrix as 16 consecutive floats, row by row: entry 12 in a failure message is _41.
    // The checks do not stop at the first mismatch, so one run shows all differing entries.
    const float* x = &a._11;
    const float* y = &b._11;
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(x[i], y[i], tolerance) << "entry " << i;
}

// Compares exactly, without a tolerance: a matrix that is off by a rounding error counts as not
// identity. Use ExpectMatrixNear for computed matrices.
inline bool IsIdentity(const D2D1_MATRIX_4X4_F& m) {
    const D2D1_MATRIX_4X4_F identity = D2D1::IdentityMatrix4x4();
    const float* x = &m._11;
    const float* y = &identity._11;
    for (int i = 0; i < 16; ++i)
        if (x[i] != y[i])
            return false;
    return true;
}
