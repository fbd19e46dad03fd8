/*
 * Checks the annotation property, which combines an image, a degree and an invert flag with a
 * private layer of mosaic filters. Tests create one through the property factory, change or load
 * values, and then look into the layer, because a new degree or range has to reach the filters
 * there. The fixture makes its document current and registers an observer on it, which lets a test
 * count notifications. The last part uses an element that is itself an annotation and checks that
 * its controller passes image, layer and timing calls on to the property.
 */
#include "properties/AnnotationProperty.h"

#include "PropertyTestSupport.h"
#include "document/CurrentDocument.h"
#include "document/ElementTypes.h"
#include "document/Observable.h"
#include "document/TDocument.h"
#include "effects/AdjustmentLayerSettings.h"
#include "properties/FilterProperty.h"
#include "properties/ImageProperty.h"

#include <json/json.h>

namespace {

// Observer that keeps the kind of each notification in order of arrival. Tests clear the list just
// before the step they want to count.
class KindRecorder : public CObserver {
public:
    int Notify(CObservable*, CObserverNotificationData* data) override {
        kinds.push_back(data->kind);
        return 0;
    }
    int Count(int kind) const { return int(std::count(kinds.begin(), kinds.end(), kind)); }
    std::vector<int> kinds;
};

constexpr int kPropertiesChanged = 17;

// Fixture with a current document, an observer on it and a clip from 2 s to 6 s 10 frames. The
// clip's range differs from the ranges that tests set by hand, so fitting to the clip is visible.
class AnnotationPropertyTest : public PropertyTest {
protected:
    void SetUp() override {
        PropertyTest::SetUp();
        SetCurrentDocument(&document);
        document.Register(&observer);
        clip.SetName(L"Mosaic");
    }
    void TearDown() override {
        // The current document is a global that points at a fixture member, so it is cleared
        // before that member is destroyed.
        SetCurrentDocument(nullptr);
        PropertyTest::TearDown();
    }
    // Creates the property through the factory with the element's controller as owner. The result
    // is null if the factory returns another class.
    std::shared_ptr<CAnnotationProperty> Make(TestElement& element) {
        return std::dynamic_pointer_cast<CAnnotationProperty>(
            CPropertyController::CreateProperty(&element.Controller(), kAnnotationPropertyType, 0));
    }
    static const CAdjustmentLayerPortionMosaicSettings& Mosaic(const CLayerProperty& property) {
        const auto* filter = dynamic_cast<const CFilterProperty*>(&property);
        EXPECT_NE(filter, nullptr);
        // The cast to a reference throws std::bad_cast if the settings belong to another filter,
        // so a wrong kind cannot pass as a mosaic.
        return dynamic_cast<const CAdjustmentLayerPortionMosaicSettings&>(*filter->GetSettings());
    }

    CTDocument document;
    KindRecorder observer;
    TestElement clip{7, Sec(2), Sec(6, 10)};
};

TEST_F(AnnotationPropertyTest, ANewAnnotationHoldsAWholePictureMosaicOfDegreeFifteen) {
    const auto annotation = Make(clip);
    ASSERT_TRUE(annotation);
    EXPECT_EQ(annotation->GetType(), 37);
    EXPECT_EQ(annotation->GetName(), CString(L"Mosaic"));
    EXPECT_EQ(annotation->GetDegree(), 15);
    EXPECT_EQ(annotation->GetInvert(), 0);
    ASSERT_TRUE(annotation->GetImageProperty());
    const std::shared_ptr<CPropertyLayer> layer = annotation->GetMosaicLayer();
    ASSERT_TRUE(layer);
    ASSERT_EQ(layer->GetProperties().size(), 1u);
    const CLayerProperty& filter = *layer->GetProperties()[0];
    EXPECT_EQ(filter.GetType(), 28);
    const auto& settings = Mosaic(filter);
    // The area is given in fractions of the picture: origin 0, 0 with width and height 1 covers
    // all of it at any size.
    EXPECT_EQ(settings.Left, 0.0f);
    EXPECT_EQ(settings.Top, 0.0f);
    EXPECT_EQ(settings.Width, 1.0f);
    EXPECT_EQ(settings.Height, 1.0f);
    EXPECT_EQ(settings.Degree, 15);
    EXPECT_EQ(settings.Scale, 1.0f);
    EXPECT_EQ(clip.Controller().GetLayerCount(), 0) << "the mosaic layer is the property's own";

    // The layer already exists after creation, so a further call must not add a second filter to
    // it.
    annotation->EnsureMosaicLayer();
    EXPECT_EQ(layer->GetProperties().size(), 1u) << "made once";
}

TEST_F(AnnotationPropertyTest, SavesUnderItsOwnKeyAndReadsBackEqual) {
    const auto annotation = Make(clip);
    Json::Value object(Json::objectValue);
    annotation->Save(object);
    // The key is spelled this way in the saved data. Correcting the spelling on one side would
    // keep existing data from being found.
    ASSERT_TRUE(object.isMember("atrributesAnnotation"));
    const Json::Value& saved = object["atrributesAnnotation"];
    // JsonCpp returns member names in sorted order, so this list is alphabetical and also shows
    // that nothing else is written.
    EXPECT_EQ(saved.getMemberNames(),
              (std::vector<std::string>{"attributesImage", "degree", "invert"}));
    EXPECT_EQ(saved["degree"].asInt(), 15);
    EXPECT_EQ(saved["invert"].asInt(), 0);

    annotation->SetDegree(33);
    annotation->SetInvert(1);
    annotation->GetImageProperty()->m_opacity = 40;
    Json::Value changed(Json::objectValue);
    annotation->Save(changed);

    TestElement other{8, Sec(0), Sec(3)};
    const auto reread = Make(other);
    // Save wraps its values in the outer key, while Load expects the inner object, so the caller
    // unwraps it.
    reread->Load(changed["atrributesAnnotation"]);
    EXPECT_EQ(reread->GetDegree(), 33);
    EXPECT_EQ(reread->GetInvert(), 1);
    EXPECT_EQ(reread->GetImageProperty()->m_opacity, 40);
    Json::Value again(Json::objectValue);
    reread->Save(again);
    // The second element has another id and range, so equal output also shows that neither is part
    // of the saved annotation.
    EXPECT_EQ(again, changed);
}

TEST_F(AnnotationPropertyTest, ReadingADegreeResetsEveryMosaicAndNotifiesOnce) {
    const auto annotation = Make(clip);
    const std::shared_ptr<CPropertyLayer> layer = annotation->GetMosaicLayer();
    // A second mosaic goes into the layer so that a load updating just the first filter would be
    // caught.
    layer->AddProperty(std::dynamic_pointer_cast<CLayerProperty>(
        CPropertyController::CreateProperty(&clip.Controller(), kFilterPropertyType, 25)));
    ASSERT_EQ(layer->GetProperties().size(), 2u);
    const auto before = dynamic_cast<CFilterProperty&>(*layer->GetProperties()[0]).GetSettings();
    // Creating and adding properties may notify too. Clearing here leaves the load alone in the
    // count.
    observer.kinds.clear();

    Json::Value value(Json::objectValue);
    value["degree"] = 40;
    // A JSON true is accepted and becomes 1, although the flag is handled as an integer elsewhere.
    value["invert"] = true;
    annotation->Load(value);
    EXPECT_EQ(annotation->GetDegree(), 40);
    EXPECT_EQ(annotation->GetInvert(), 1);
    for (const auto& property : layer->GetProperties())
        EXPECT_EQ(Mosaic(*property).Degree, 40);
    // The load replaces the settings object instead of editing it in place, so a holder of the old
    // one keeps unchanged values. Two filters are reset, yet one notification is sent.
    EXPECT_NE(dynamic_cast<CFilterProperty&>(*layer->GetProperties()[0]).GetSettings(), before)
        << "a new settings object";
    EXPECT_EQ(observer.Count(kPropertiesChanged), 1);
}

TEST_F(AnnotationPropertyTest, LoadV3ChangesNothing) {
    const auto annotation = Make(clip);
    Json::Value value(Json::objectValue);
    value["degree"] = 3;
    // The V3 reader ignores its input: a degree of 3 is offered and 15 stays.
    annotation->LoadV3(value);
    EXPECT_EQ(annotation->GetDegree(), 15);
}

TEST_F(AnnotationPropertyTest, TheMosaicFollowsTheClipRange) {
    const auto annotation = Make(clip);
    const auto layer = annotation->GetMosaicLayer();
    const CLayerProperty& filter = *layer->GetProperties()[0];
    // SetMosaicRange takes the times as given, even though 1 s lies before the clip's begin at 2
    // s. FitMosaicToClip then goes back to the owner's own range.
    annotation->SetMosaicRange(Sec(1), Sec(4));
    EXPECT_EQ(filter.GetBegin(), Sec(1));
    EXPECT_EQ(filter.GetEnd(), Sec(4));
    annotation->FitMosaicToClip();
    EXPECT_EQ(filter.GetBegin(), Sec(2));
    EXPECT_EQ(filter.GetEnd(), Sec(6, 10));
}

TEST_F(AnnotationPropertyTest, CopyTakesValuesAndBlendModeButNotTheLayer) {
    TestElement other{9, Sec(0), Sec(3)};
    const auto source = Make(other);
    source->SetDegree(50);
    source->SetInvert(1);
    source->GetImageProperty()->m_opacity = 25;
    // The blend mode belongs to the controller, not to the property. CopyFrom therefore also
    // changes the controller that owns the target.
    other.Controller().SetBlendMode(4);

    const auto target = Make(clip);
    const auto layer = target->GetMosaicLayer();
    target->CopyFrom(source.get());
    EXPECT_EQ(target->GetDegree(), 50);
    EXPECT_EQ(target->GetInvert(), 1);
    EXPECT_EQ(target->GetImageProperty()->m_opacity, 25);
    EXPECT_NE(target->GetImageProperty(), source->GetImageProperty());
    EXPECT_EQ(clip.Controller().GetBlendMode(), 4);
    EXPECT_EQ(target->GetMosaicLayer(), layer);
    EXPECT_NE(target->GetMosaicLayer(), source->GetMosaicLayer());
    // The target keeps its own layer, so the copied degree has to be pushed into the filter
    // already there: 15 becomes 50.
    EXPECT_EQ(Mosaic(*layer->GetProperties()[0]).Degree, 50);

    // A null source is a no-op and leaves the values copied before.
    target->CopyFrom(nullptr);
    EXPECT_EQ(target->GetDegree(), 50);
}

TEST_F(AnnotationPropertyTest, SetImagePropertyCopiesIntoItsOwn) {
    const auto annotation = Make(clip);
    const auto own = annotation->GetImageProperty();
    auto given = MakeSharedImageProperty(&clip.Controller());
    given->m_opacity = 12;
    annotation->SetImageProperty(given);
    // The object stays the same and takes over the values, so pointers handed out earlier remain
    // current.
    EXPECT_EQ(annotation->GetImageProperty(), own);
    EXPECT_EQ(own->m_opacity, 12);
}

TEST(AnnotationCasts, FilterCastsAreEmptyForOtherClasses) {
    // The factory also works without a controller. The cast gives an empty pointer for another
    // class and for null input, so callers can test the result instead of the type.
    const auto filter = CPropertyController::CreateProperty(nullptr, kFilterPropertyType, 25);
    EXPECT_TRUE(DynamicCastToFilterProperty(filter));
    EXPECT_FALSE(DynamicCastToFilterProperty(
        CPropertyController::CreateProperty(nullptr, kImagePropertyType, 0)));
    EXPECT_FALSE(DynamicCastToFilterProperty(nullptr));
    EXPECT_TRUE(MakeSharedPortionMosaicSettings());
}

} // namespace

namespace {

// An annotation clip as far as its controller sees it.
class AnnotationElement : public CTElement {
public:
    // Id, type and range are set before the controller is built from this element, so it finds
    // final values if it reads them. The overrides below are already in force in this constructor
    // body.
    AnnotationElement(CTimeStamp begin, CTimeStamp end) : CTElement(nullptr, nullptr) {
        m_id = 11;
        m_type = kElementAnnotation;
        m_begin = begin;
        m_end = end;
        SetPropertyController(std::make_unique<CPropertyController>(this));
    }
    // The element reports no image of its own, which is why its controller has to answer image
    // calls from the annotation.
    int HasImageProperty() const override { return 0; }
    int IsAnnotation() const override { return 1; }
    CPropertyController& Controller() const { return *GetPropertyController(); }
};

TEST_F(AnnotationPropertyTest, AnAnnotationsControllerAnswersWithItsAnnotation) {
    AnnotationElement element(Sec(1), Sec(4));
    CPropertyController& controller = element.Controller();
    const auto annotation = controller.GetAnnotationProperty();
    ASSERT_TRUE(annotation);
    EXPECT_EQ(annotation->GetOwner(), &controller);
    EXPECT_TRUE(controller.GetAnimationController());
    EXPECT_TRUE(controller.GetBehaviorController());
    EXPECT_TRUE(controller.GetTransitionController());
    EXPECT_EQ(controller.GetImageProperty(), annotation->GetImageProperty());

    annotation->GetImageProperty()->m_opacity = 60;
    const auto at = controller.GetImagePropertyAt(Sec(2));
    ASSERT_TRUE(at);
    // The image at a time is a separate object, so changing it does not alter the annotation.
    // GetImageProperty, in contrast, returns the annotation's own image.
    EXPECT_NE(at, annotation->GetImageProperty()) << "a copy";
    EXPECT_EQ(at->m_opacity, 60);

    auto edited = MakeSharedImageProperty(&controller);
    edited->m_opacity = 30;
    // The base image is copied into the annotation's image, which was fetched earlier and now
    // reads 30.
    controller.SetBaseImageProperty(edited);
    EXPECT_EQ(annotation->GetImageProperty()->m_opacity, 30);

    std::vector<std::shared_ptr<CPropertyLayer>> filters;
    // The mosaic layer is not among the controller's counted layers, but it is handed out under
    // the filter key, so code that collects filters still finds it.
    controller.CollectLayers(filters, kFilterLayersKey);
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_EQ(filters[0], annotation->GetMosaicLayer());

    const CLayerProperty& mosaic = *filters[0]->GetProperties()[0];
    // The element itself still runs from 1 s to 4 s, so the new mosaic times come from the
    // arguments. Moving and trimming both set begin and end directly.
    controller.OnElementMoved(Sec(3), Sec(6));
    EXPECT_EQ(mosaic.GetBegin(), Sec(3));
    EXPECT_EQ(mosaic.GetEnd(), Sec(6));
    controller.OnElementTrimmed(Sec(3, 5), Sec(5));
    EXPECT_EQ(mosaic.GetBegin(), Sec(3, 5));
    EXPECT_EQ(mosaic.GetEnd(), Sec(5));
}

// For an ordinary clip the controller returns an empty annotation pointer and adds no filter
// layer, so callers must check the pointer before use.
TEST_F(AnnotationPropertyTest, OtherClipsHaveNoAnnotation) {
    EXPECT_FALSE(clip.Controller().GetAnnotationProperty());
    std::vector<std::shared_ptr<CPropertyLayer>> filters;
    clip.Controller().CollectLayers(filters, kFilterLayersKey);
    EXPECT_TRUE(filters.empty());
}

} // namespace
