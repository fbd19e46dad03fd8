// property_gallery [dpi]: five properties panes over one synthetic document. The first shows
// the emboss, hue shift and morphology pages of one clip, the hue beyond its slider's range so
// that its Undo button shows; the second is short, shows the partial mosaic of two clips
// with every other page, its scroll bar showing; the third has nothing selected
// and shows its help text. The fourth and fifth show the colour, tone and count pages: black and
// white, RGB, exposure and photo effect; white balance a little off its default, reflection, TV
// wall and a vertical divide of a count the list lacks. The settings live in a registry of their
// own under the temporary folder, so the user's are never touched. tools/shot photographs it.
//
// property_gallery --project FILE PICTURE [SUBID] writes a project whose one picture clip carries
// a filter layer (emboss unless the filter sub-id says otherwise), for looking at the pane in the
// running editor.
//
// property_gallery [dpi] timing: the clip-speed, animation and transition pages: a speed of 0.5
// (its Undo button shown), three animations and a fade in the first pane; a speed of 1.0, an
// easing and a transition type that no menu item names (empty captions) in the second.
//
// property_gallery [dpi] image: the image page of a picture clip moved, turned, faded and
// blended (its Undo button shown) in the first pane; the image page at its defaults in the
// second; the annotation page of a fresh annotation in the third; an annotation turned, at a
// degree of 40 and blended in the fourth.
//
// property_gallery [dpi] behavior: the behaviour page of three clips with In, During and Out
// phases: the In tab in the first pane, the During tab (its loops counted) in the second, the
// Out tab in the third; the In tab of a clip with no In phase ("(None)") in the fourth; the fifth
// with its movement menu open. The presets are the build's (build/share).
//
// property_gallery --behavior-project FILE PICTURE writes a project of one picture clip with
// the first In, During and Out presets of the build's behaviour library.
//
// property_gallery [dpi] advance: the colour LUT, remove-colour and portion-mosaic pages over a
// recent-LUT list of three LUT files the gallery writes: a LUT applied ("teal-orange"), the key
// colour and the mosaic at their defaults, a red key inverted with a softer edge and a mosaic
// moved off its defaults (Undo buttons shown), and a LUT page with nothing chosen (its prompt).
//
// property_gallery --timing-project FILE VIDEO PICTURE writes a project of a ten-second video
// clip with a clip-speed range over it, then the picture clip with two animations, and a fade
// between the two.
#include "controls/DpiScale.h"
#include "controls/GlobalMemoryDCManager.h"
#include "controls/UITheme.h"
#include "document/BehaviorItem.h"
#include "document/BehaviorPresetManager.h"
#include "document/CurrentDocument.h"
#include "document/ElementFactories.h"
#include "document/EngineMediaProber.h"
#include "document/FilterItem.h"
#include "document/MediaInfoManager.h"
#include "document/NotificationKinds.h"
#include "document/ProjectFile.h"
#include "document/TAnnotationBasic.h"
#include "document/TDocument.h"
#include "document/TImage.h"
#include "document/TTrack.h"
#include "document/TVideo.h"
#include "effects/AdjustmentLayerSettings.h"
#include "engine_api/Engine.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/Monitor.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/WindowClass.h"
#include "platform/win/NativePath.h"
#include "platform/win/Paths.h"
#include "platform/win/TextConversion.h"
#include "properties/AnimationProperty.h"
#include "properties/AnnotationProperty.h"
#include "properties/BehaviorProperty.h"
#include "properties/ClipSpeedProperty.h"
#include "properties/FilterProperties.h"
#include "properties/ImageProperty.h"
#include "properties/PropertyController.h"
#include "properties/RecentLUTs.h"
#include "properties/TransitionProperty.h"
#include "properties/TransitionPropertyController.h"
#include "property_panel/LUTFileCheckWorker.h"
#include "property_panel/PropertyBehaviorWnd.h"
#include "property_panel/PropertyWnd.h"
#include "settings/Options.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

constexpr wchar_t kProductKey[] = L"Software\\Qor Systems\\Kestra Reelforge\\40";

std::shared_ptr<CClipSpeedProperty> AddClipSpeed(const CTElement& clip, double factor);
std::shared_ptr<CTransitionProperty> AddTransitionPair(const CTElement& before,
                                                       const CTElement& after, int type);

class CGalleryApp : public CWinApp {
public:
    enum Set { kFilters, kEffects, kTiming, kImage, kBehavior, kAdvance };
    CGalleryApp(int dpi, Set set) : CWinApp(L"property_gallery"), m_dpi(dpi), m_set(set) {}

    BOOL InitInstance() override {
        SetScreenDpiOverride(m_dpi);
        CDpiScale::SetScreenDpi(m_dpi, m_dpi);
        CUITheme::SetThemeFolder(CString(GetProgramFolder().c_str()) + L"/theme");
        CUITheme::Initialize(0);
        {
            CDC screen;
            screen.CreateCompatibleDC(nullptr);
            CGlobalMemoryDCManager::GetInstance()->Initialize(&screen);
        }
        m_options = std::make_unique<COptions>(kProductKey);
        SetOptions(m_options.get());
        // The filter library's names, which the page titles read.
        m_filterNames = AcquireFilterItemList();
        // The LUT pages read the recent-LUT list when they are made.
        if (m_set == kAdvance)
            WriteRecentLUTs();

        m_document = std::make_unique<CTDocument>();
        m_document->NewDocument();
        SetCurrentDocument(m_document.get());
        m_track = std::dynamic_pointer_cast<CTTrack>(m_document->GetChildAt(1));
        if (!m_track)
            return FALSE;

        const int gap = CDpiScale::ScaleX(24);
        const int width = CDpiScale::ScaleX(320);
        const int height = CDpiScale::ScaleY(560);
        m_frame = std::make_unique<CWnd>();
        if (!m_frame->CreateEx(
                0, AfxRegisterWndClass(0), L"Properties", WS_POPUP | WS_VISIBLE,
                CRect(20, 20, 20 + kPanes * width + (kPanes + 1) * gap, 20 + height + 2 * gap),
                nullptr, 0))
            return FALSE;
        m_pMainWnd = m_frame.get();
        for (int i = 0; i < kPanes; ++i) {
            if (!m_panes[i].Create(L"KestraRFProperty", m_frame.get(), CRect(0, 0, width, height),
                                   2112 + i, WS_CHILD | WS_VISIBLE))
                return FALSE;
            m_document->Register(&m_panes[i]);
        }
        m_panes[0].MoveWindow(gap, gap, width, height, TRUE);
        m_panes[1].MoveWindow(2 * gap + width, gap, width, CDpiScale::ScaleY(300), TRUE);
        m_panes[2].MoveWindow(3 * gap + 2 * width, gap, width, height, TRUE);
        m_panes[3].MoveWindow(4 * gap + 3 * width, gap, width, height, TRUE);
        m_panes[4].MoveWindow(5 * gap + 4 * width, gap, width, height, TRUE);

        const auto first = AddClip(0);
        const auto second = AddClip(10);
        if (m_set == kEffects)
            return ShowEffectPages(*first);
        if (m_set == kTiming)
            return ShowTimingPages();
        if (m_set == kImage)
            return ShowImagePages(*first, *second);
        if (m_set == kBehavior)
            return ShowBehaviorPages();
        if (m_set == kAdvance)
            return ShowAdvancePages(*first, *second);
        Show(m_panes[0],
             {AddFilter<CAdjustmentLayerEmbossSettings>(*first, CFilterPropertyEmboss::kSubId,
                                                        [](auto& s) { s.Azimuth = 135; }),
              AddFilter<CAdjustmentLayerHueShiftSettings>(*first, CFilterPropertyHueShift::kSubId,
                                                          [](auto& s) { s.Hue = 150; }),
              AddFilter<CAdjustmentLayerMorphologySettings>(
                  *first, CFilterPropertyMorphology::kSubId, [](auto&) {})});
        Show(m_panes[1],
             {AddFilter<CAdjustmentLayerPartialMosaicSettings>(
                  *first, CFilterPropertyPartialMosaic::kSubId, [](auto& s) { s.Width = 10; }),
              AddFilter<CAdjustmentLayerPartialMosaicSettings>(
                  *second, CFilterPropertyPartialMosaic::kSubId, [](auto&) {}),
              AddFilter<CAdjustmentLayerEmbossSettings>(*second, CFilterPropertyEmboss::kSubId,
                                                        [](auto&) {}),
              AddFilter<CAdjustmentLayerHueShiftSettings>(*second, CFilterPropertyHueShift::kSubId,
                                                          [](auto&) {}),
              AddFilter<CAdjustmentLayerMorphologySettings>(
                  *second, CFilterPropertyMorphology::kSubId, [](auto& s) { s.Height = 30; })});
        ShowColourPages(*AddClip(20));
        return TRUE;
    }

    int ExitInstance() override {
        for (CPropertyWnd& pane : m_panes)
            pane.DestroyWindow();
        m_frame.reset();
        SetCurrentDocument(nullptr);
        m_document.reset();
        m_filterNames.reset();
        if (!m_lutFolder.empty())
            std::filesystem::remove_all(m_lutFolder);
        CGlobalMemoryDCManager::DeleteInstance();
        SetOptions(nullptr);
        return CWinApp::ExitInstance();
    }

private:
    void WriteRecentLUTs() {
        m_lutFolder = std::filesystem::temp_directory_path() /
                      ("property_gallery-luts-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_lutFolder);
        LUTEntryMap entries;
        std::int64_t key = 0;
        for (const char* name : {"teal-orange.cube", "film-fade.cube", "bleach.3dl"}) {
            const std::filesystem::path path = m_lutFolder / name;
            if (path.extension() == ".cube")
                std::ofstream(path) << "LUT_3D_SIZE 2\n0 0 0\n1 0.2 0\n0 1 0.4\n1 1 0\n0 0.3 1\n"
                                       "1 0 1\n0 1 1\n1 1 1\n";
            else
                std::ofstream(path) << "0 1023\n0 0 0\n0 0 4095\n0 4095 0\n0 4095 4095\n"
                                       "4095 0 0\n4095 0 4095\n4095 4095 0\n4095 4095 4095\n";
            const CString file(WidePath(path).c_str());
            const std::int64_t time = 1700000000 + key;
            entries[key++] = std::make_shared<RecentLUTInfo>(CString(), file, time);
        }
        SaveRecentLUTs(entries, -1);
    }

    // property_gallery [dpi] advance (see the top).
    BOOL ShowAdvancePages(const CTElement& first, const CTElement& second) {
        const std::filesystem::path applied = m_lutFolder / "teal-orange.cube";
        Show(m_panes[0], {AddFilter<CAdjustmentLayerColorLUTSettings>(
                              first, CColorLUTProperty::kSubId,
                              [&](auto& s) { s.FilePath = CString(WidePath(applied).c_str()); }),
                          AddFilter<CAdjustmentLayerRemoveColorSettings>(
                              first, CRemoveColorProperty::kSubId, [](auto&) {}),
                          AddFilter<CAdjustmentLayerPortionMosaicSettings>(
                              first, CPortionMosaicProperty::kSubId, [](auto&) {})});
        Show(m_panes[1],
             {AddFilter<CAdjustmentLayerRemoveColorSettings>(second, CRemoveColorProperty::kSubId,
                                                             [](auto& s) {
                                                                 s.Red = 255, s.Green = 0;
                                                                 s.Blue = 0, s.Softness = 40;
                                                                 s.Invert = 1;
                                                             }),
              AddFilter<CAdjustmentLayerPortionMosaicSettings>(
                  second, CPortionMosaicProperty::kSubId, [](auto& s) {
                      s.Left = 0.456f, s.Top = 0.1f;
                      s.Width = 0.6f, s.Degree = 55;
                  })});
        Show(m_panes[2], {AddFilter<CAdjustmentLayerColorLUTSettings>(
                             *AddClip(20), CColorLUTProperty::kSubId, [](auto&) {})});
        return TRUE;
    }

    // property_gallery [dpi] effects: the effect filters' pages in the three panes: blur
    // (directional, its angle shown), glowtune, sharpen and vibrance; mirror (vertical), four
    // seasons, vignette and colour fence; shake, pane and blur background (Gaussian, its angle
    // hidden).
    BOOL ShowEffectPages(const CTElement& clip) {
        CRect middle;
        m_panes[1].GetWindowRect(&middle);
        m_frame->ScreenToClient(&middle);
        m_panes[1].MoveWindow(middle.left, middle.top, middle.Width(), CDpiScale::ScaleY(560),
                              TRUE);
        Show(
            m_panes[0],
            {AddFilter<CAdjustmentLayerBlurSettings>(clip, CFilterPropertyBlur::kSubId,
                                                     [](auto& s) {
                                                         s.BlurType = 1;
                                                         s.Angle = 45;
                                                     }),
             AddFilter<CAdjustmentLayerLCESettings>(clip, CFilterPropertyLCE::kSubId, [](auto&) {}),
             AddFilter<CAdjustmentLayerSharpenSettings>(clip, CFilterPropertySharpen::kSubId,
                                                        [](auto& s) { s.Radius = 35; }),
             AddFilter<CAdjustmentLayerVibranceSettings>(clip, CFilterPropertyVibrance::kSubId,
                                                         [](auto& s) { s.Saturation = -40; })});
        Show(m_panes[1],
             {AddFilter<CAdjustmentLayerMirrorSettings>(clip, CFilterPropertyMirror::kSubId,
                                                        [](auto& s) { s.Horizontal = 0; }),
              AddFilter<CAdjustmentLayerSeasonSettings>(clip, CFilterPropertySeason::kSubId,
                                                        [](auto&) {}),
              AddFilter<CAdjustmentLayerVignetteSettings>(clip, CFilterPropertyVignette::kSubId,
                                                          [](auto&) {}),
              AddFilter<CAdjustmentLayerColorFenceSettings>(clip, CFilterPropertyColorFence::kSubId,
                                                            [](auto& s) { s.Degree = 80; })});
        Show(m_panes[2], {AddFilter<CAdjustmentLayerShakeSettings>(
                              clip, CFilterPropertyShake::kSubId, [](auto&) {}),
                          AddFilter<CAdjustmentLayerPaneSettings>(clip, CFilterPropertyPane::kSubId,
                                                                  [](auto& s) { s.Width = 70; }),
                          AddFilter<CAdjustmentLayerBlurrSettings>(
                              clip, CFilterPropertyBlurr::kSubId, [](auto&) {})});
        return TRUE;
    }

    BOOL ShowImagePages(const CTElement& moved, const CTElement& plain) {
        CRect middle;
        m_panes[1].GetWindowRect(&middle);
        m_frame->ScreenToClient(&middle);
        m_panes[1].MoveWindow(middle.left, middle.top, middle.Width(), CDpiScale::ScaleY(560),
                              TRUE);
        CPropertyController& controller = *moved.GetPropertyController();
        CImageProperty& image = *controller.GetImageProperty();
        image.m_opacity = 70;
        image.m_transform.zrotatevalue = 1234.5f;
        image.m_transform.yrotatevalue = -30;
        image.m_transform.xoffset = 120;
        image.m_transform.yoffset = -45;
        controller.SetBlendMode(1);
        Show(m_panes[0], {controller.GetImagePropertyAtPlayhead()});
        const auto fresh = AddAnnotation(30);
        Show(m_panes[1], {plain.GetPropertyController()->GetImagePropertyAtPlayhead()});
        Show(m_panes[2], {fresh->GetPropertyController()->GetAnnotationProperty()});
        const auto turned = AddAnnotation(40);
        CPropertyController& annotated = *turned->GetPropertyController();
        const auto annotation = annotated.GetAnnotationProperty();
        annotation->GetImageProperty()->m_transform.xrotatevalue = 45;
        annotation->SetDegree(40);
        annotated.SetBlendMode(7);
        Show(m_panes[3], {annotation});
        return TRUE;
    }
    std::shared_ptr<CTAnnotationBasic> AddAnnotation(int from) {
        auto clip = std::make_shared<CTAnnotationBasic>(m_track.get(), m_document.get(), nullptr);
        clip->SetBegin(CTimeStamp(from, 0));
        clip->SetEnd(CTimeStamp(from + 5, 0));
        m_track->AddChild(clip);
        return clip;
    }

    BOOL ShowBehaviorPages() {
        const auto& manager = CBehaviorPresetManager::Instance();
        const int in = FirstPresetId(manager, kBehaviorIn);
        const int during = FirstPresetId(manager, kBehaviorDuring);
        const int out = FirstPresetId(manager, kBehaviorOut);
        for (int i = 0; i < kPanes; ++i) {
            const auto clip = AddClip(40 + 10 * i);
            auto behavior = std::make_shared<CBehaviorProperty>(clip->GetPropertyController(), 0);
            for (const int id : {i == 3 ? 0 : in, during, out})
                behavior->ApplyPreset(id);
            behavior->m_loopForever = i == 1 ? 0 : 1;
            behavior->m_loopTime = 1.25f;
            behavior->m_loop = 3;
            if (const auto first = behavior->GetPhase(kBehaviorIn); first && i == 0)
                first->speed = 0.8f;
            clip->GetPropertyController()->RestoreBehavior(behavior);
            behavior->UpdatePhaseTimes();
            Show(m_panes[i], {behavior});
            auto* page = dynamic_cast<CPropertyBehaviorWnd*>(
                m_panes[i].FindPage(CPropertyBehaviorWnd::kType));
            if (!page)
                return FALSE;
            const int tab = i == 1 ? kBehaviorDuring : i == 2 ? kBehaviorOut : kBehaviorIn;
            page->GetModeBar().SetCurrentButton(tab);
            page->ShowPhasePage(tab);
            if (i == kPanes - 1) {
                // The menu opens once the window is up; the photograph finds it open.
                CSubMenuButton& button = page->GetInPage().GetMovementButton();
                button.PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
            }
        }
        return TRUE;
    }
    static int FirstPresetId(const CBehaviorPresetManager& manager, int phase) {
        for (const auto& item : manager.GetList(phase))
            if (const auto* preset = dynamic_cast<const CBehaviorItem*>(item.get()))
                return preset->GetData()->id;
        std::cerr << "property_gallery: no behaviour preset of phase " << phase << "\n";
        return 0;
    }

    BOOL ShowTimingPages() {
        const auto fast = AddVideo(30, 10);
        const auto plain = AddVideo(60, 10);
        const auto still = AddClip(80);
        const auto next = AddClip(85);
        std::vector<std::shared_ptr<CTObject>> first{AddSpeed(*fast, 0.5)};
        for (const auto& [from, easing] : {std::pair{80, 1}, {82, 27}, {84, 30}})
            first.push_back(AddAnimation(*still, from, easing));
        first.push_back(AddFade(*still, *next, 10));
        Show(m_panes[0], first);
        Show(m_panes[1],
             {AddSpeed(*plain, 1.0), AddAnimation(*next, 85, 5), AddFade(*plain, *still, 31)});
        return TRUE;
    }
    std::shared_ptr<CTVideo> AddVideo(int from, int seconds) {
        auto clip = std::make_shared<CTVideo>(m_track.get(), m_document.get(), nullptr);
        clip->SetInPoint(CTimeStamp());
        clip->SetInternalEnd(CTimeStamp(seconds * 4, 0));
        clip->SetBegin(CTimeStamp(from, 0));
        clip->SetEnd(CTimeStamp(from + seconds, 0));
        m_track->AddChild(clip);
        return clip;
    }
    static std::shared_ptr<CTObject> AddSpeed(const CTElement& clip, double factor) {
        return AddClipSpeed(clip, factor);
    }
    static std::shared_ptr<CTObject> AddAnimation(const CTElement& clip, int from, int easing) {
        auto range = std::make_shared<CAnimationProperty>(clip.GetPropertyController(), 0);
        range->SetRange(CTimeStamp(from, 0), CTimeStamp(from + 1, 0));
        range->UpdateRelativeTimes();
        range->SetEasingId(easing);
        clip.GetPropertyController()->AddAnimation(range);
        return range;
    }
    static std::shared_ptr<CTObject> AddFade(const CTElement& before, const CTElement& after,
                                             int type) {
        return AddTransitionPair(before, after, type);
    }

    std::shared_ptr<CTImage> AddClip(int from) {
        auto clip = std::make_shared<CTImage>(m_track.get(), m_document.get(), nullptr);
        clip->SetBegin(CTimeStamp(from, 0));
        clip->SetEnd(CTimeStamp(from + 5, 0));
        m_track->AddChild(clip);
        return clip;
    }
    template <class Record, class Fill>
    std::shared_ptr<CTObject> AddFilter(const CTElement& clip, int subId, Fill fill) {
        CPropertyController& controller = *clip.GetPropertyController();
        auto filter = CPropertyController::CreateFilterProperty(&controller, subId);
        filter->SetRange(clip.GetBegin(), clip.GetEnd());
        auto record = std::make_shared<Record>();
        fill(*record);
        filter->SetSettings(record, 1);
        controller.AddLayerProperty(filter, -1);
        return filter;
    }
    void ShowColourPages(const CTElement& clip) {
        Show(m_panes[3],
             {AddFilter<CAdjustmentLayerBlackAndWhiteSettings>(
                  clip, CFilterPropertyBlackWhite::kSubId, [](auto&) {}),
              AddFilter<CAdjustmentLayerRGBSettings>(clip, CFilterPropertyRGB::kSubId,
                                                     [](auto& s) { s.Red = 40, s.Blue = -25; }),
              AddFilter<CAdjustmentLayerExposureSettings>(clip, CFilterPropertyExposure::kSubId,
                                                          [](auto& s) { s.Brightness = 37; }),
              AddFilter<CAdjustmentLayerPhotoEffectSettings>(
                  clip, CFilterPropertyPhotoEffect::kSubId, [](auto& s) { s.EffectIndex = 3; })});
        Show(m_panes[4],
             {AddFilter<CAdjustmentLayerWhiteBalanceSettings>(
                  clip, CFilterPropertyWhiteBalance::kSubId,
                  [](auto& s) { s.TemperatureOffset = 0.004f, s.TintOffset = -0.3f; }),
              AddFilter<CAdjustmentLayerReflectionSettings>(clip, CFilterPropertyReflection::kSubId,
                                                            [](auto&) {}),
              AddFilter<CAdjustmentLayerTVWallSettings>(clip, CFilterPropertyTVWall::kSubId,
                                                        [](auto&) {}),
              AddFilter<CAdjustmentLayerVerticalDivideSettings>(
                  clip, CFilterPropertyVerticalDivide::kSubId, [](auto& s) { s.Number = 4; })});
    }
    void Show(CPropertyWnd& pane, std::vector<std::shared_ptr<CTObject>> properties) {
        CObserverNotificationData data;
        data.kind = kNotifySelectionProperties;
        data.objects = std::move(properties);
        pane.OnModelChanged(nullptr, &data);
    }

    int m_dpi;
    Set m_set;
    std::filesystem::path m_lutFolder;
    std::unique_ptr<COptions> m_options;
    // The filter library's names, which the page titles read.
    std::shared_ptr<CFilterItemList> m_filterNames;
    std::unique_ptr<CTDocument> m_document;
    std::shared_ptr<CTTrack> m_track;
    std::unique_ptr<CWnd> m_frame;
    static constexpr int kPanes = 5;
    CPropertyWnd m_panes[kPanes];
};

// A clip-speed range over the whole clip at the factor, the clip's length following.
std::shared_ptr<CClipSpeedProperty> AddClipSpeed(const CTElement& clip, double factor) {
    auto speed = std::make_shared<CClipSpeedProperty>(clip.GetPropertyController());
    speed->SetRange(clip.GetBegin(), clip.GetEnd());
    clip.GetPropertyController()->AddLayerProperty(speed, -1);
    if (factor != 1.0) {
        speed->BeginDrag();
        speed->SetSpeed(factor, 1);
    }
    return speed;
}

// A transition of the type across the cut between the two clips, one second on each side;
// the half on the later clip.
std::shared_ptr<CTransitionProperty> AddTransitionPair(const CTElement& before,
                                                       const CTElement& after, int type) {
    const CString key =
        CTransitionPropertyController::MakeConnectionKeyText(before.GetID(), after.GetID());
    std::shared_ptr<CTransitionProperty> later;
    for (const CTElement* clip : {&before, &after}) {
        CPropertyController& controller = *clip->GetPropertyController();
        auto half = std::dynamic_pointer_cast<CTransitionProperty>(
            CPropertyController::CreateProperty(&controller, kTransitionPropertyType, 10));
        const int direction =
            clip == &before ? CTransitionProperty::kEnd : CTransitionProperty::kBegin;
        half->SetDirection(direction);
        half->SetPending(0);
        half->ApplyDuration(CTimeStamp(1, 0));
        half->SetTransitionType(type);
        half->SetConnectionKey(key);
        if (direction == CTransitionProperty::kBegin) {
            controller.GetTransitionController()->SetBegin(half);
            later = half;
        } else {
            controller.GetTransitionController()->SetEnd(half);
        }
    }
    return later;
}

// The timing project: a ten-second video clip with a clip-speed range at 1.0, the picture right
// after it for five seconds with two animations, and a fade across the cut.
int WriteTimingProject(const char* file, const char* video, const char* picture) {
    InstallElementFactories();
    CTDocument document;
    document.NewDocument();
    auto track = std::dynamic_pointer_cast<CTTrack>(document.GetChildAt(1));
    CMediaInfoManager* bin = document.GetMediaInfoManager();
    CMediaInfoManager::ItemList items;
    std::vector<CString> rejected;
    bin->CreateItemsForFiles({CString(video), CString(picture)}, 0, items, rejected);
    if (!track || items.size() != 2) {
        std::cerr << "property_gallery: the bin takes " << items.size() << " of the two files\n";
        return 1;
    }
    // The video's length comes from the engine; the picture's kind reads it when it opens.
    CEngineMediaProber prober(QorVE::GetQorVedioEngine(QorVE::kEngineModelMain), nullptr);
    if (!items[0]->ProbeWith(prober)) {
        std::cerr << "property_gallery: " << video << " could not be probed\n";
        return 1;
    }
    bin->AddItems(items);
    const std::shared_ptr<CTElement> movie =
        CreateMediaElement(&document, track.get(), items[0].get());
    const std::shared_ptr<CTElement> still =
        CreateMediaElement(&document, track.get(), items[1].get());
    if (!movie || !still) {
        std::cerr << "property_gallery: no clips for the files\n";
        return 1;
    }
    movie->SetBegin(CTimeStamp(0, 0));
    movie->SetEnd(CTimeStamp(10, 0));
    track->AddChild(movie);
    still->SetBegin(CTimeStamp(10, 0));
    still->SetEnd(CTimeStamp(15, 0));
    track->AddChild(still);
    AddClipSpeed(*movie, 1.0);
    for (const auto& [from, easing] : {std::pair{10, 27}, {13, 30}}) {
        auto range = std::make_shared<CAnimationProperty>(still->GetPropertyController(), 0);
        range->SetRange(CTimeStamp(from, 0), CTimeStamp(from + 2, 0));
        range->UpdateRelativeTimes();
        range->SetEasingId(easing);
        still->GetPropertyController()->AddAnimation(range);
    }
    AddTransitionPair(*movie, *still, 10);
    std::ofstream(file, std::ios::binary) << WriteProjectText(document, 0, 0);
    bin->StopWorkers();
    return 0;
}

// Writes the project of one picture clip, five seconds long, which `dress` gives its properties;
// 1 when the picture makes no clip or the dressing fails.
int WritePictureProject(const char* file, const char* picture,
                        const std::function<bool(const CTElement&)>& dress) {
    // Records whose defaults are theme colours (the remove-colour key) read the table.
    CUITheme::FillColorTable();
    InstallElementFactories();
    CTDocument document;
    document.NewDocument();
    auto track = std::dynamic_pointer_cast<CTTrack>(document.GetChildAt(1));
    CMediaInfoManager::ItemList items;
    std::vector<CString> rejected;
    document.GetMediaInfoManager()->CreateItemsForFiles({CString(picture)}, 0, items, rejected);
    if (!track || items.size() != 1) {
        std::cerr << "property_gallery: " << picture << " is no picture the bin takes\n";
        return 1;
    }
    document.GetMediaInfoManager()->AddItems(items);
    const std::shared_ptr<CTElement> clip =
        CreateMediaElement(&document, track.get(), items.front().get());
    if (!clip) {
        std::cerr << "property_gallery: no clip for " << picture << "\n";
        return 1;
    }
    clip->SetBegin(CTimeStamp(0, 0));
    clip->SetEnd(CTimeStamp(5, 0));
    track->AddChild(clip);
    if (!dress(*clip))
        return 1;
    std::ofstream(file, std::ios::binary) << WriteProjectText(document, 0, 0);
    return 0;
}

// The picture with the library's first In, During and Out behaviours.
bool AddLibraryBehavior(const CTElement& clip) {
    auto behavior = std::make_shared<CBehaviorProperty>(clip.GetPropertyController(), 0);
    for (const int phase : {kBehaviorIn, kBehaviorDuring, kBehaviorOut})
        for (const auto& item : CBehaviorPresetManager::Instance().GetList(phase))
            if (const auto* preset = dynamic_cast<const CBehaviorItem*>(item.get())) {
                behavior->ApplyPreset(preset->GetData()->id);
                break;
            }
    if (!behavior->HasAnyPhase()) {
        std::cerr << "property_gallery: no behaviour presets (XDG_DATA_DIRS)\n";
        return false;
    }
    behavior->m_loopForever = 0;
    behavior->m_loopTime = 1.0f;
    behavior->m_loop = 1;
    clip.GetPropertyController()->RestoreBehavior(behavior);
    behavior->UpdatePhaseTimes();
    return true;
}

// The picture with a filter layer over all of it.
bool AddFilterLayer(const CTElement& clip, int subId) {
    CPropertyController& controller = *clip.GetPropertyController();
    auto filter = CPropertyController::CreateFilterProperty(&controller, subId);
    if (!filter) {
        std::cerr << "property_gallery: no filter of sub-id " << subId << "\n";
        return false;
    }
    filter->SetRange(clip.GetBegin(), clip.GetEnd());
    controller.AddLayerProperty(filter, -1);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "--project") == 0)
        return WritePictureProject(argv[2], argv[3], [&](const CTElement& clip) {
            return AddFilterLayer(clip,
                                  argc == 5 ? std::atoi(argv[4]) : CFilterPropertyEmboss::kSubId);
        });
    const std::string registry = "/tmp/property_gallery-" + std::to_string(::getpid()) + ".sqlite3";
    ::setenv("QOR_REGISTRY_PATH", registry.c_str(), 1);
    // The build's behaviour presets come before the system's.
    const std::string share = WideToUtf8(GetProgramFolder()) + "/../share";
    const char* data = std::getenv("XDG_DATA_DIRS");
    ::setenv("XDG_DATA_DIRS", (share + ":" + (data ? data : "/usr/local/share:/usr/share")).c_str(),
             1);
    if (argc == 4 && std::strcmp(argv[1], "--behavior-project") == 0)
        return WritePictureProject(argv[2], argv[3], AddLibraryBehavior);
    if (argc == 5 && std::strcmp(argv[1], "--timing-project") == 0)
        return WriteTimingProject(argv[2], argv[3], argv[4]);
    const int dpi = argc > 1 ? std::atoi(argv[1]) : 96;
    // "effects", "timing", "image", "behavior" or "advance" after the dpi shows those pages.
    const auto set = argc > 2 && std::strcmp(argv[2], "effects") == 0    ? CGalleryApp::kEffects
                     : argc > 2 && std::strcmp(argv[2], "timing") == 0   ? CGalleryApp::kTiming
                     : argc > 2 && std::strcmp(argv[2], "image") == 0    ? CGalleryApp::kImage
                     : argc > 2 && std::strcmp(argv[2], "behavior") == 0 ? CGalleryApp::kBehavior
                     : argc > 2 && std::strcmp(argv[2], "advance") == 0  ? CGalleryApp::kAdvance
                                                                         : CGalleryApp::kFilters;
    CGalleryApp app(dpi > 0 ? dpi : 96, set);
    const int result = AfxWinMain(argc, argv);
    ::unlink(registry.c_str());
    return result;
}
