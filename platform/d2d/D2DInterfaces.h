// The interfaces of the 2-D drawing layer: factory, device, context, resources, effects and the
// custom-effect framework. Objects are counted (AddRef/Release) and created through the factory
// or the context; every creating call hands out one reference held by the caller.
#pragma once

#include "platform/d2d/D2DTypes.h"

// Declares abstract classes and leaves the drawing itself to their implementers. Work flows from
// the factory to a device, from the device to a context, and from the context to bitmaps, brushes,
// layers and effects, which are then passed back to its drawing calls. Bitmaps and effect outputs
// share one image base, so either can feed an effect, fill a brush or be drawn. In the
// custom-effect part the direction turns round: the engine calls into the effect, which describes
// its work through the graph and draw-info objects it is given. Drawing calls return nothing, so
// their failures surface when drawing ends or is flushed.
struct IDXGIDevice;
struct IDXGISurface;
struct IDWriteTextLayout;
struct ID2D1Factory1;

// Base of everything tied to a factory. By the COM rule, a pointer returned through an out
// parameter such as this one carries a reference that the caller releases.
struct ID2D1Resource : IUnknown {
    virtual void GetFactory(ID2D1Factory1** factory) const = 0;
};
// Adds no methods. It is the common type that lets SetInput, SetTarget, CreateImageBrush and
// DrawImage accept a bitmap or an effect's output alike.
struct ID2D1Image : ID2D1Resource {};

struct ID2D1Bitmap : ID2D1Image {
    // The size in device-independent units of 1/96 inch, so it depends on the bitmap's DPI: 200
    // pixels at 192 DPI give 200 * 96 / 192 = 100. Use GetPixelSize for copying or indexing
    // pixels.
    virtual D2D1_SIZE_F GetSize() const = 0;
    virtual D2D1_SIZE_U GetPixelSize() const = 0;
    virtual D2D1_PIXEL_FORMAT GetPixelFormat() const = 0;
    virtual void GetDpi(FLOAT* dpiX, FLOAT* dpiY) const = 0;
    // Both rectangles are in pixels, not device-independent units. A null destPoint means the
    // top-left corner and a null srcRect means the whole source bitmap.
    virtual HRESULT CopyFromBitmap(const D2D1_POINT_2U* destPoint, ID2D1Bitmap* bitmap,
                                   const D2D1_RECT_U* srcRect) = 0;
    // pitch may be negative: data then points at the row that lands in bitmap row 0 and the
    // following bitmap rows are read from lower addresses.
    virtual HRESULT CopyFromMemory(const D2D1_RECT_U* dstRect, const void* data, INT32 pitch) = 0;
};
struct ID2D1Bitmap1 : ID2D1Bitmap {
    virtual D2D1_BITMAP_OPTIONS GetOptions() const = 0;
    // The mapped pointer is valid only until Unmap, so every successful Map needs its Unmap. Step
    // from row to row by the returned pitch, which may be larger than the width times the pixel
    // size.
    virtual HRESULT Map(D2D1_MAP_OPTIONS options, D2D1_MAPPED_RECT* mapped) = 0;
    virtual HRESULT Unmap() = 0;
};

// Pixels that another object owns, as a bitmap may share them (CreateSharedBitmap).
struct IWICBitmapLock : IUnknown {
    virtual HRESULT GetSize(UINT* width, UINT* height) = 0;
    // Bytes from one row to the next. CreateSharedBitmap needs rows without padding, so 10 pixels
    // of 4 bytes each must give a stride of 40 there.
    virtual HRESULT GetStride(UINT* stride) = 0;
    // The pointer is borrowed from the lock and the caller must not free it; keep a reference to
    // the lock for as long as the pixels are read.
    virtual HRESULT GetDataPointer(UINT* bufferSize, BYTE** data) = 0;
};

struct ID2D1Brush : ID2D1Resource {
    virtual void SetOpacity(FLOAT opacity) = 0;
    virtual FLOAT GetOpacity() const = 0;
    // Maps brush space to the space of the shape being filled. The context's transform applies on
    // top of it, so a brush moves along with the shape it fills.
    virtual void SetTransform(const D2D1_MATRIX_3X2_F* transform) = 0;
    virtual void GetTransform(D2D1_MATRIX_3X2_F* transform) const = 0;
};
struct ID2D1SolidColorBrush : ID2D1Brush {
    virtual void SetColor(const D2D1_COLOR_F* color) = 0;
    virtual D2D1_COLOR_F GetColor() const = 0;
};
struct ID2D1BitmapBrush : ID2D1Brush {
    // The extend modes decide what is painted where the filled shape reaches beyond the bitmap,
    // separately for each axis.
    virtual void SetExtendModeX(D2D1_EXTEND_MODE mode) = 0;
    virtual void SetExtendModeY(D2D1_EXTEND_MODE mode) = 0;
    virtual void SetInterpolationMode1(D2D1_INTERPOLATION_MODE mode) = 0;
    virtual D2D1_EXTEND_MODE GetExtendModeX() const = 0;
    virtual D2D1_EXTEND_MODE GetExtendModeY() const = 0;
};
struct ID2D1ImageBrush : ID2D1Brush {
    // Selects the part of the image that serves as the tile; the extend modes then repeat or
    // stretch that part, not the whole image.
    virtual void SetSourceRectangle(const D2D1_RECT_F* rect) = 0;
    virtual void SetExtendModeX(D2D1_EXTEND_MODE mode) = 0;
    virtual void SetExtendModeY(D2D1_EXTEND_MODE mode) = 0;
    virtual void SetInterpolationMode(D2D1_INTERPOLATION_MODE mode) = 0;
};
// Stops and extend mode are given at creation and this interface has no setters for them, so a
// different gradient needs a new collection and a new brush.
struct ID2D1GradientStopCollection : ID2D1Resource {
    virtual UINT32 GetGradientStopCount() const = 0;
};
struct ID2D1LinearGradientBrush : ID2D1Brush {
    // The end points can move after creation, so one brush can serve shapes of different sizes.
    // They are in brush space and pass through the brush transform.
    virtual void SetStartPoint(D2D1_POINT_2F p) = 0;
    virtual void SetEndPoint(D2D1_POINT_2F p) = 0;
};

// Carries no methods: the style is fixed by the properties and dashes passed to CreateStrokeStyle.
struct ID2D1StrokeStyle : ID2D1Resource {};
struct ID2D1Geometry : ID2D1Resource {
    // Gives the axis-aligned box of the geometry after the transform, which can be larger than the
    // shape: a 10 x 10 square turned by 45 degrees yields a box about 14.14 wide. A null transform
    // means identity.
    virtual HRESULT GetBounds(const D2D1_MATRIX_3X2_F* worldTransform,
                              D2D1_RECT_F* bounds) const = 0;
    // Tests the filled interior, not a stroke. The answer is in contains and the HRESULT only
    // tells whether the test ran, so check it before using the answer.
    virtual HRESULT FillContainsPoint(D2D1_POINT_2F point, const D2D1_MATRIX_3X2_F* worldTransform,
                                      FLOAT flatteningTolerance, BOOL* contains) const = 0;
};
struct ID2D1RectangleGeometry : ID2D1Geometry {};
struct ID2D1RoundedRectangleGeometry : ID2D1Geometry {};
struct ID2D1EllipseGeometry : ID2D1Geometry {};
// Receives a path in a fixed order: the fill mode before the first figure, then for each figure
// BeginFigure, its segments and EndFigure, and finally one Close. The segment calls return
// nothing, so a mistake in the sequence is reported by Close.
struct ID2D1GeometrySink : IUnknown {
    virtual void SetFillMode(D2D1_FILL_MODE mode) = 0;
    virtual void BeginFigure(D2D1_POINT_2F start, D2D1_FIGURE_BEGIN begin) = 0;
    virtual void AddLine(D2D1_POINT_2F point) = 0;
    // Each point is the end of one segment, starting from the current point: after BeginFigure at
    // A, the points B, C, D add A-B, B-C and C-D. Do not repeat the start point.
    virtual void AddLines(const D2D1_POINT_2F* points, UINT32 count) = 0;
    // A cubic curve from the current point: p1 and p2 are control points, and p3 is the end point,
    // where the next segment starts.
    virtual void AddBezier(D2D1_POINT_2F p1, D2D1_POINT_2F p2, D2D1_POINT_2F p3) = 0;
    virtual void EndFigure(D2D1_FIGURE_END end) = 0;
    virtual HRESULT Close() = 0;
};
struct ID2D1PathGeometry : ID2D1Geometry {
    // A path geometry starts empty and is filled once through this sink; it can be drawn or
    // measured only after the sink has been closed.
    virtual HRESULT Open(ID2D1GeometrySink** sink) = 0;
};
struct ID2D1Layer : ID2D1Resource {};

// --- effects
// --------------------------------------------------------------------------------------
struct ID2D1Properties : IUnknown {
    virtual UINT32 GetPropertyCount() const = 0;
    // dataSize is in bytes and has to fit the property at that index. The data is untyped, so the
    // index alone decides how the bytes are read when the type is given as unknown.
    virtual HRESULT SetValue(UINT32 index, D2D1_PROPERTY_TYPE type, const BYTE* data,
                             UINT32 dataSize) = 0;
    virtual HRESULT GetValue(UINT32 index, D2D1_PROPERTY_TYPE type, BYTE* data,
                             UINT32 dataSize) const = 0;
    // Lets a caller size the buffer before GetValue when a property has no fixed length, such as a
    // string or a blob.
    virtual UINT32 GetValueSize(UINT32 index) const = 0;

    // Sends the object's raw bytes, so T must be a plain value type of exactly the property's
    // size. A FLOAT property needs 1.f, which sends 4 bytes; the literal 1.0 is a double and would
    // send 8. An enum or BOOL also has to have the property's width.
    template <class T>
    HRESULT SetValue(UINT32 index, const T& value) {
        return SetValue(index, D2D1_PROPERTY_TYPE_UNKNOWN, reinterpret_cast<const BYTE*>(&value),
                        sizeof(T));
    }
    // T cannot be deduced from the arguments, so callers write GetValue<FLOAT>(index). The HRESULT
    // is not passed on: if the four-argument getter writes nothing, the caller receives the
    // zero-initialised value. Call that form directly where failure must be told apart from a real
    // zero.
    template <class T>
    T GetValue(UINT32 index) const {
        T value{};
        GetValue(index, D2D1_PROPERTY_TYPE_UNKNOWN, reinterpret_cast<BYTE*>(&value), sizeof(T));
        return value;
    }
};
struct ID2D1Effect : ID2D1Properties {
    virtual void SetInput(UINT32 index, ID2D1Image* input, BOOL invalidate = TRUE) = 0;
    virtual HRESULT SetInputCount(UINT32 count) = 0;
    virtual void GetInput(UINT32 index, ID2D1Image** input) const = 0;
    virtual UINT32 GetInputCount() const = 0;
    // Hands out a counted reference, which SetInputEffect relies on when it releases the image.
    // The output can be requested before the inputs are set, because it stands for the effect's
    // result rather than finished pixels.
    virtual void GetOutput(ID2D1Image** output) const = 0;

    // Chains two effects by making the output image of one the input of the other. A null effect
    // leaves output null, so SetInput is called with no image and the input is cleared.
    void SetInputEffect(UINT32 index, ID2D1Effect* effect, BOOL invalidate = TRUE) {
        ID2D1Image* output = nullptr;
        if (effect)
            effect->GetOutput(&output);
        SetInput(index, output, invalidate);
        // Drops the reference that GetOutput added. It has to come after SetInput, which needs the
        // image alive while it takes its own reference; without the release each call would leak
        // one.
        if (output)
            output->Release();
    }
};

// --- custom-effect framework (implemented by effects, called by the engine)
// -----------------------
struct ID2D1TransformNode : IUnknown {
    // The count fixes the valid toNodeInputIndex values when the node is connected in a graph: a
    // node with 2 inputs accepts 0 and 1.
    virtual UINT32 GetInputCount() const = 0;
};
struct ID2D1Transform : ID2D1TransformNode {
    // Answers which input pixels are needed to produce outputRect, writing one rectangle per
    // input. A blur reaching 3 pixels that is asked for 0..10 must request -3..13; too small a
    // rectangle makes the shader sample pixels that were not supplied.
    virtual HRESULT MapOutputRectToInputRects(const D2D1_RECT_L* outputRect,
                                              D2D1_RECT_L* inputRects,
                                              UINT32 inputRectsCount) const = 0;
    // The forward direction: from the extent of the inputs to the extent of the output. It is not
    // const, so a transform may store the rectangles here for later use. Report an empty opaque
    // rectangle when opacity is not certain, since claiming too much lets blending be skipped
    // wrongly.
    virtual HRESULT MapInputRectsToOutputRect(const D2D1_RECT_L* inputRects,
                                              const D2D1_RECT_L* inputOpaqueSubRects,
                                              UINT32 inputRectCount, D2D1_RECT_L* outputRect,
                                              D2D1_RECT_L* outputOpaqueSubRect) = 0;
    // Tells which output area a change in one input affects. It must cover every dependent pixel,
    // or stale pixels remain; returning a larger area only costs extra drawing.
    virtual HRESULT MapInvalidRect(UINT32 inputIndex, D2D1_RECT_L invalidInputRect,
                                   D2D1_RECT_L* invalidOutputRect) const = 0;
};
struct ID2D1ResourceTexture : IUnknown {
    // Replaces a block of texels. Each extent array has one entry per dimension, and dataCount is
    // the size of data in bytes.
    virtual HRESULT Update(const UINT32* minimumExtents, const UINT32* maximumExtents,
                           const UINT32* strides, UINT32 dimensions, const BYTE* data,
                           UINT32 dataCount) = 0;
};
struct ID2D1RenderInfo : IUnknown {
    virtual HRESULT SetInputDescription(UINT32 inputIndex, D2D1_INPUT_DESCRIPTION description) = 0;
    virtual HRESULT SetOutputBuffer(D2D1_BUFFER_PRECISION precision, D2D1_CHANNEL_DEPTH depth) = 0;
    virtual void SetCached(BOOL isCached) = 0;
    // Only a cost estimate for the engine; it does not change what the shader computes.
    virtual void SetInstructionCountHint(UINT32 count) = 0;
};
struct ID2D1DrawInfo : ID2D1RenderInfo {
    // bufferCount is in bytes, and the layout must match the constants declared in the shader,
    // padding included.
    virtual HRESULT SetPixelShaderConstantBuffer(const BYTE* buffer, UINT32 bufferCount) = 0;
    virtual HRESULT SetResourceTexture(UINT32 textureIndex, ID2D1ResourceTexture* texture) = 0;
    // Refers to the shader by its GUID only, so the bytecode must already have been loaded under
    // that GUID with ID2D1EffectContext::LoadPixelShader.
    virtual HRESULT SetPixelShader(REFGUID shaderId, D2D1_PIXEL_OPTIONS options) = 0;
};
struct ID2D1DrawTransform : ID2D1Transform {
    // The engine hands over the draw info when the transform joins a graph. The transform selects
    // its shader here and keeps a counted reference if it wants to update constants later, for
    // example from PrepareForRender.
    virtual HRESULT SetDrawInfo(ID2D1DrawInfo* drawInfo) = 0;
};
struct ID2D1TransformGraph : IUnknown {
    virtual UINT32 GetInputCount() const = 0;
    // Shortcut for an effect with one node: the node becomes the output, and effect input i is
    // connected to node input i.
    virtual HRESULT SetSingleTransformNode(ID2D1TransformNode* node) = 0;
    virtual HRESULT AddNode(ID2D1TransformNode* node) = 0;
    virtual HRESULT RemoveNode(ID2D1TransformNode* node) = 0;
    virtual HRESULT SetOutputNode(ID2D1TransformNode* node) = 0;
    // Both nodes must have been added with AddNode first. The output of fromNode feeds the given
    // input of toNode, and the connections must not form a cycle.
    virtual HRESULT ConnectNode(ID2D1TransformNode* fromNode, ID2D1TransformNode* toNode,
                                UINT32 toNodeInputIndex) = 0;
    // The first index counts the effect's own inputs and the last one the node's, so one effect
    // input can feed several nodes.
    virtual HRESULT ConnectToEffectInput(UINT32 toEffectInputIndex, ID2D1TransformNode* node,
                                         UINT32 toNodeInputIndex) = 0;
    virtual void Clear() = 0;
    // Makes the effect return the given input unchanged, which avoids running a shader when the
    // current settings have no visible result.
    virtual HRESULT SetPassthroughGraph(UINT32 effectInputIndex) = 0;
};
struct ID2D1EffectContext : IUnknown {
    virtual HRESULT CreateEffect(REFCLSID effectId, ID2D1Effect** effect) = 0;
    virtual HRESULT LoadPixelShader(REFGUID shaderId, const BYTE* shaderBuffer,
                                    UINT32 shaderBufferCount) = 0;
    // Lets an effect skip loading a shader that is already present under the same GUID, such as
    // when a second instance is initialised.
    virtual BOOL IsShaderLoaded(REFGUID shaderId) = 0;
    virtual HRESULT CreateResourceTexture(const GUID* resourceId,
                                          const D2D1_RESOURCE_TEXTURE_PROPERTIES* properties,
                                          const BYTE* data, const UINT32* strides, UINT32 dataSize,
                                          ID2D1ResourceTexture** texture) = 0;
    // Wraps an existing effect as a node, so a custom effect can use it as one step of its own
    // graph.
    virtual HRESULT CreateTransformNodeFromEffect(ID2D1Effect* effect,
                                                  ID2D1TransformNode** transformNode) = 0;
    virtual BOOL IsBufferPrecisionSupported(D2D1_BUFFER_PRECISION precision) const = 0;
};
// The engine calls Initialize once, before the other two, and the effect loads its shaders and
// builds its graph there. PrepareForRender follows before drawing when something has changed, with
// changeType saying what. SetGraph is for effects with a variable number of inputs, which must
// rebuild their graph when the count changes.
struct ID2D1EffectImpl : IUnknown {
    virtual HRESULT Initialize(ID2D1EffectContext* effectContext,
                               ID2D1TransformGraph* transformGraph) = 0;
    virtual HRESULT PrepareForRender(D2D1_CHANGE_TYPE changeType) = 0;
    virtual HRESULT SetGraph(ID2D1TransformGraph* transformGraph) = 0;
};

// --- device and context
// ---------------------------------------------------------------------------
struct ID2D1DeviceContext;
struct ID2D1Device : ID2D1Resource {
    // Each context keeps its own target, transform and other drawing state, so a change in one
    // does not show in another.
    virtual HRESULT CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS options,
                                        ID2D1DeviceContext** context) = 0;
};

struct ID2D1DeviceContext : ID2D1Resource {
    // Resources.
    virtual HRESULT CreateBitmap(D2D1_SIZE_U size, const void* sourceData, UINT32 pitch,
                                 const D2D1_BITMAP_PROPERTIES1* properties,
                                 ID2D1Bitmap1** bitmap) = 0;
    // A bitmap over the pixels of a lock (riid IWICBitmapLock), read in place: they must lie
    // in rows of exactly the bitmap's width. The lock is held while the bitmap lives; a write
    // to the bitmap goes to a copy of its own, so the lock's pixels never change. It can be a
    // drawing target (D2D1_BITMAP_OPTIONS_TARGET) for that reason.
    virtual HRESULT CreateSharedBitmap(REFIID riid, void* data,
                                       const D2D1_BITMAP_PROPERTIES* properties,
                                       ID2D1Bitmap** bitmap) = 0;
    // A bitmap over a swap chain's back buffer: drawing into it draws into the buffer.
    virtual HRESULT CreateBitmapFromDxgiSurface(IDXGISurface* surface,
                                                const D2D1_BITMAP_PROPERTIES1* properties,
                                                ID2D1Bitmap1** bitmap) = 0;
    // For a custom effect, the class must have been registered with
    // ID2D1Factory1::RegisterEffectFromString before this call.
    virtual HRESULT CreateEffect(REFCLSID effectId, ID2D1Effect** effect) = 0;
    virtual HRESULT CreateSolidColorBrush(const D2D1_COLOR_F& color,
                                          ID2D1SolidColorBrush** brush) = 0;
    virtual HRESULT CreateBitmapBrush(ID2D1Bitmap* bitmap,
                                      const D2D1_BITMAP_BRUSH_PROPERTIES1* bitmapBrushProperties,
                                      const D2D1_BRUSH_PROPERTIES* brushProperties,
                                      ID2D1BitmapBrush** brush) = 0;
    virtual HRESULT CreateImageBrush(ID2D1Image* image,
                                     const D2D1_IMAGE_BRUSH_PROPERTIES* imageBrushProperties,
                                     const D2D1_BRUSH_PROPERTIES* brushProperties,
                                     ID2D1ImageBrush** brush) = 0;
    virtual HRESULT CreateGradientStopCollection(const D2D1_GRADIENT_STOP* stops, UINT32 count,
                                                 D2D1_EXTEND_MODE extendMode,
                                                 ID2D1GradientStopCollection** collection) = 0;
    virtual HRESULT
    CreateLinearGradientBrush(const D2D1_LINEAR_GRADIENT_BRUSH_PROPERTIES& properties,
                              ID2D1GradientStopCollection* stops,
                              ID2D1LinearGradientBrush** brush) = 0;
    virtual HRESULT CreateLayer(const D2D1_SIZE_F* size, ID2D1Layer** layer) = 0;

    // State.
    virtual void SetTarget(ID2D1Image* target) = 0;
    // Returns a counted reference, so release it after saving and restoring a target; a forgotten
    // one keeps the target alive.
    virtual void GetTarget(ID2D1Image** target) const = 0;
    // Replaces the current transform rather than multiplying into it. To nest one, read the old
    // matrix with GetTransform, set the product and put the old matrix back afterwards.
    virtual void SetTransform(const D2D1_MATRIX_3X2_F* transform) = 0;
    virtual void GetTransform(D2D1_MATRIX_3X2_F* transform) const = 0;
    virtual void SetAntialiasMode(D2D1_ANTIALIAS_MODE mode) = 0;
    virtual D2D1_ANTIALIAS_MODE GetAntialiasMode() const = 0;
    // Chooses whether coordinates are device-independent units or pixels. On a 192 DPI target, a
    // length of 10 covers 20 pixels in the first mode and 10 in the second.
    virtual void SetUnitMode(D2D1_UNIT_MODE mode) = 0;
    virtual D2D1_UNIT_MODE GetUnitMode() const = 0;
    virtual UINT32 GetMaximumBitmapSize() const = 0;
    virtual BOOL IsBufferPrecisionSupported(D2D1_BUFFER_PRECISION precision) const = 0;

    // Drawing.
    virtual void BeginDraw() = 0;
    // Reports the first failure among the drawing calls since BeginDraw, with the tags that were
    // current at that point. Check its result, because the drawing calls themselves return
    // nothing.
    virtual HRESULT EndDraw(D2D1_TAG* tag1 = nullptr, D2D1_TAG* tag2 = nullptr) = 0;
    virtual HRESULT Flush(D2D1_TAG* tag1 = nullptr, D2D1_TAG* tag2 = nullptr) = 0;
    virtual void Clear(const D2D1_COLOR_F* color = nullptr) = 0;
    // Convenience for passing a colour by value or as a temporary; the address stays valid for the
    // whole call. The pointer form with null clears to transparent black.
    void Clear(const D2D1_COLOR_F& color) { Clear(&color); }
    virtual void FillRectangle(const D2D1_RECT_F& rect, ID2D1Brush* brush) = 0;
    // The stroke is centred on the outline: with a left edge at 10 and a width of 2, it covers 9
    // to 11. Inset the rectangle by half the width to keep the stroke inside.
    virtual void DrawRectangle(const D2D1_RECT_F& rect, ID2D1Brush* brush, FLOAT strokeWidth = 1.f,
                               ID2D1StrokeStyle* strokeStyle = nullptr) = 0;
    virtual void DrawLine(D2D1_POINT_2F p0, D2D1_POINT_2F p1, ID2D1Brush* brush,
                          FLOAT strokeWidth = 1.f, ID2D1StrokeStyle* strokeStyle = nullptr) = 0;
    virtual void FillEllipse(const D2D1_ELLIPSE& ellipse, ID2D1Brush* brush) = 0;
    virtual void DrawEllipse(const D2D1_ELLIPSE& ellipse, ID2D1Brush* brush,
                             FLOAT strokeWidth = 1.f, ID2D1StrokeStyle* strokeStyle = nullptr) = 0;
    virtual void FillGeometry(ID2D1Geometry* geometry, ID2D1Brush* brush,
                              ID2D1Brush* opacityBrush = nullptr) = 0;
    virtual void DrawGeometry(ID2D1Geometry* geometry, ID2D1Brush* brush, FLOAT strokeWidth = 1.f,
                              ID2D1StrokeStyle* strokeStyle = nullptr) = 0;
    // A null destination draws the bitmap at the origin in its own size, and a null source uses
    // all of it. Opacity multiplies the bitmap's alpha.
    virtual void DrawBitmap(ID2D1Bitmap* bitmap, const D2D1_RECT_F* destinationRectangle = nullptr,
                            FLOAT opacity = 1.f,
                            D2D1_INTERPOLATION_MODE mode = D2D1_INTERPOLATION_MODE_LINEAR,
                            const D2D1_RECT_F* sourceRectangle = nullptr,
                            const D2D1_MATRIX_4X4_F* perspectiveTransform = nullptr) = 0;
    // The image rectangle is drawn with its top-left corner at targetOffset, through the
    // transform; without one, the whole image with its point (0, 0) at targetOffset. Only the
    // pixels drawn are evaluated.
    virtual void DrawImage(ID2D1Image* image, const D2D1_POINT_2F* targetOffset = nullptr,
                           const D2D1_RECT_F* imageRectangle = nullptr,
                           D2D1_INTERPOLATION_MODE mode = D2D1_INTERPOLATION_MODE_LINEAR,
                           D2D1_COMPOSITE_MODE compositeMode = D2D1_COMPOSITE_MODE_SOURCE_OVER) = 0;
    // Paints the brush through the mask, using only the mask's alpha; its colours have no effect.
    virtual void FillOpacityMask(ID2D1Bitmap* opacityMask, ID2D1Brush* brush,
                                 const D2D1_RECT_F* destinationRectangle = nullptr,
                                 const D2D1_RECT_F* sourceRectangle = nullptr) = 0;
    // Drawing up to the matching PopLayer is collected and then blended as one group, so
    // overlapping shapes under a group opacity do not show through each other.
    virtual void PushLayer(const D2D1_LAYER_PARAMETERS1& parameters, ID2D1Layer* layer) = 0;
    virtual void PopLayer() = 0;
    // Clips and layers share one nesting order: pop them in reverse, and pop all of them before
    // EndDraw. The rectangle is transformed when pushed, so later SetTransform calls do not move
    // the clip.
    virtual void PushAxisAlignedClip(const D2D1_RECT_F& clipRect, D2D1_ANTIALIAS_MODE mode) = 0;
    virtual void PopAxisAlignedClip() = 0;
    // Text is laid out by the DirectWrite layer, which installs the coverage renderer below.
    virtual void DrawTextLayout(D2D1_POINT_2F origin, IDWriteTextLayout* layout,
                                ID2D1Brush* brush) = 0;
};

struct ID2D1Factory1 : IUnknown {
    virtual HRESULT CreateDevice(IDXGIDevice* dxgiDevice, ID2D1Device** device) = 0;
    virtual HRESULT CreatePathGeometry(ID2D1PathGeometry** geometry) = 0;
    // Geometries come from the factory rather than from a context, so they do not depend on a
    // device and can be kept when a device is recreated.
    virtual HRESULT CreateRectangleGeometry(const D2D1_RECT_F& rect,
                                            ID2D1RectangleGeometry** geometry) = 0;
    virtual HRESULT CreateRoundedRectangleGeometry(const D2D1_ROUNDED_RECT& rect,
                                                   ID2D1RoundedRectangleGeometry** geometry) = 0;
    virtual HRESULT CreateEllipseGeometry(const D2D1_ELLIPSE& ellipse,
                                          ID2D1EllipseGeometry** geometry) = 0;
    // Dash lengths are multiples of the stroke width: dashes of 2 and 1 with a width of 3 draw 6
    // units and skip 3. They are used only when the properties ask for a custom dash style.
    virtual HRESULT CreateStrokeStyle(const D2D1_STROKE_STYLE_PROPERTIES& properties,
                                      const FLOAT* dashes, UINT32 dashesCount,
                                      ID2D1StrokeStyle** strokeStyle) = 0;
    // The XML declares the effect's properties and inputs, the bindings connect property names to
    // the accessors of the implementation, and effectFactory creates one implementation object for
    // each effect made.
    virtual HRESULT RegisterEffectFromString(REFCLSID classId, const wchar_t* propertyXml,
                                             const D2D1_PROPERTY_BINDING* bindings,
                                             UINT32 bindingsCount,
                                             PD2D1_EFFECT_FACTORY effectFactory) = 0;
    virtual HRESULT UnregisterEffect(REFCLSID classId) = 0;
};

// Each interface needs an identifier of its own, because QueryInterface chooses the returned
// pointer by it; a duplicate would let a caller use a pointer as the wrong interface. The last
// group counts up in hexadecimal, so 1009 is followed by 100A.
RF_DECLARE_IID(ID2D1Resource, "4C1D2A00-7F3E-4C5A-9B61-0D2E5A7C1001");
RF_DECLARE_IID(ID2D1Image, "4C1D2A00-7F3E-4C5A-9B61-0D2E5A7C1002");
RF_DECLARE_IID(ID2D1Bitmap, "4C1D2A00-7F3E-4C5A-9B61-0D2E5A7C1003");
RF_DECLARE_IID(ID2D1Bitmap1, "4C1D2A00-7F3E-4C5A-9B61-0D2E5A7C1004");
RF_DECLARE_IID(ID2D1Brush, "4C1D2A00-7F3E-4C5A-9B61-0D2E5A7C1005");
RF_DECLARE_IID(ID2D1SolidColorBrush, "4C1D2A00-7F3E-4C5A-9B61-0D2E5A7C1006");
RF_DECLARE_IID(ID2D1BitmapBrush, "4C1D2A00-7F3E-4C5A-9B61-0D2E5A7C1007");
RF_DECLARE_IID(ID2D1ImageBrush, "4C1D2A00-7F3E-4C5A-9B61-0D2E5A7C1008");
RF_DECLARE_IID(ID2D1GradientStopCollection, "4C1D2A00-7F3E-4C5A-9B61-0D2E5A7C1009");
RF_DECLARE_IID(ID2D1LinearGradientBrush, "4C1D2A00-7F3E-4C5A-9B61-0D2E5A7C100A");
RF_DECLARE_IID(ID2D1StrokeStyle, "4C1D2A00-7F3E-4C5A-9B61-0D2E5A7C100B");
RF_DECLARE_IID(ID2D1Geometry, "4C1D2A00-7F3E-4C5A-9B61-0D2E5A7C100C");
RF_DECLARE_IID(ID2D1RectangleGeometry, "4C1D2A00-7F3E-4C5A-9B61-0D2E5A7C100D");
RF_DECLARE_IID(ID2D1RoundedRectangleGeometry, "4C1D2A00-7F3E-4C5A-9B61-0D2E5A7C100E");
RF_DECLARE_IID(ID2D1EllipseGeometry, "4C1D2A00-7F3E-4C5A-9B61-0D2E5A7C100F");
RF_DECLARE_IID(ID2D1GeometrySink, "4C1D2A00-7F3E-4C5A-9B61-0D2E5A7C1010");
RF_DECLARE_IID(ID2D1PathGeometry, "4C1D2A00-7F3E-4C5A-9B61-0D2E5A7C1011");
RF_DECLARE_IID(ID2D1Layer, "4C1D2A00-7F3E-4C5A-9B61-0D2E5A7C1012");
RF_DECLARE_IID(ID2D1Properties, "4C1D2A00-7F3E-4C5A-9B61-0D2E5A7C1013");
RF_DECLARE_IID(ID2D1Effect, "4C1D2A00-7F3E-4C5A-9B61-0D2E5A7C1014");
RF_DECLARE_IID(ID2D1TransformNode, "4C1D2A00-7F3E-4C5A-9B61-0D2E5A7C1015");
RF_DECLARE_IID(ID2D1Transform, "4C1D2A00-7F3E-4C5A-9B61-0D2E5A7C1016");
RF_DECLARE_IID(ID2D1DrawTransform, "4C1D2A00-7F3E-4C5A-9B61-0D2E5A7C1017");
RF_DECLARE_IID(ID2D1ResourceTexture, "4C1D2A00-7F3E-4C5A-9B61-0D2E5A7C1018");
RF_DECLARE_IID(ID2D1RenderInfo, "4C1D2A00-7F3E-4C5A-9B61-0D2E5A7C1019");
RF_DECLARE_IID(ID2D1DrawInfo, "4C1D2A00-7F3E-4C5A-9B61-0D2E5A7C101A");
RF_DECLARE_IID(ID2D1TransformGraph, "4C1D2A00-7F3E-4C5A-9B61-0D2E5A7C101B");
RF_DECLARE_IID(ID2D1EffectContext, "4C1D2A00-7F3E-4C5A-9B61-0D2E5A7C101C");
RF_DECLARE_IID(ID2D1EffectImpl, "4C1D2A00-7F3E-4C5A-9B61-0D2E5A7C101D");
RF_DECLARE_IID(ID2D1Device, "4C1D2A00-7F3E-4C5A-9B61-0D2E5A7C101E");
RF_DECLARE_IID(ID2D1DeviceContext, "4C1D2A00-7F3E-4C5A-9B61-0D2E5A7C101F");
RF_DECLARE_IID(ID2D1Factory1, "4C1D2A00-7F3E-4C5A-9B61-0D2E5A7C1020");
RF_DECLARE_IID(IWICBitmapLock, "4C1D2A00-7F3E-4C5A-9B61-0D2E5A7C1021");

// Creates a factory with one reference held by the caller.
HRESULT D2D1CreateFactory(D2D1_FACTORY_TYPE type, REFIID iid, const D2D1_FACTORY_OPTIONS* options,
                          void** factory);

// The coverage renderer of text: fills coverage (width x height bytes, row 0 = target row 0) for
// the layout at origin under transform; returns false when it drew nothing.
using D2DTextCoverageRenderer = bool (*)(IDWriteTextLayout* layout, D2D1_POINT_2F origin,
                                         const D2D1_MATRIX_3X2_F& transform, UINT32 width,
                                         UINT32 height, BYTE* coverage);
// Takes a plain function pointer, so a lambda passed here cannot capture anything; whatever the
// renderer needs must come from its arguments or from static state.
void SetD2DTextCoverageRenderer(D2DTextCoverageRenderer renderer);
