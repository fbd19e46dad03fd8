// The slot tables of the dark theme, as X-macro lists so that the theme's storage, its accessors
// and the picture generator read one table.
//
// RF_THEME_COLOR_SLOTS(READ, UNREAD): READ(NNN, rgb) for each slot that has an accessor
// CUITheme::GetColorNNN, UNREAD(NNN, rgb) for a slot that is written but never read; rgb is
// 0xRRGGBB. Slots 18, 19 and 28 are never written and keep 0. NNN is the slot in three digits;
// RF_THEME_SLOT(NNN) gives its number (a leading 0 would otherwise read as octal).
//
// RF_THEME_IMAGE_SLOTS(READ, UNREAD): READ(slot, Name, "file", frames, horizontal) for each
// slot with an accessor CUITheme::Get<Name>Image, UNREAD(...) for the two slots loaded and never
// read. The file is relative to the scale folder; horizontal is 1 for frames side by side, 0
// for frames stacked.
#pragma once

// Lists the theme's colors and images as data, one macro call per slot, and generates nothing
// until a user passes in two macros of its own. The color list carries numbers as three digits,
// and this macro turns them into integers by pasting a 1 in front and subtracting 1000: 017
// becomes 1017 - 1000 = 17, while plain 017 would be octal 15 and 008 would not compile. Exactly
// three digits are needed, since 17 would give 117 - 1000 = -883. The paste takes the argument as
// spelled, so a macro name passed directly is not expanded first. Image slots are plain decimals
// and need no conversion.
#define RF_THEME_SLOT(NNN) (1##NNN - 1000)

// Entries follow each other with no separator, so the READ and UNREAD macros must supply their own
// semicolon or comma. Passing one macro for both visits every listed slot, and an UNREAD that
// expands to nothing leaves just the slots with accessors. The 154 entries run up to slot 156 with
// gaps, so storage needs 157 elements and must be indexed by slot number, not by position in the
// list. Red is the high byte here but the low byte in a GDI COLORREF: 0x1883D7 must become
// 0xD78318. Each line but the last needs its trailing backslash, and a // comment inside would
// swallow the entries after it.
#define RF_THEME_COLOR_SLOTS(READ, UNREAD)                                                         \
    READ(000, 0xFFFFFF)                                                                            \
    READ(001, 0x1883D7)                                                                            \
    READ(002, 0x393939)                                                                            \
    READ(003, 0x1E252B)                                                                            \
    UNREAD(004, 0x090D10)                                                                          \
    READ(005, 0x2D73E5)                                                                            \
    READ(006, 0x1160C0)                                                                            \
    READ(007, 0xB52724)                                                                            \
    READ(008, 0x313F49)                                                                            \
    READ(009, 0x95100E)                                                                            \
    READ(010, 0x1C1F21)                                                                            \
    READ(011, 0xFFFFFF)                                                                            \
    READ(012, 0x28353E)                                                                            \
    READ(013, 0xFFFFFF)                                                                            \
    UNREAD(014, 0x2386EC)                                                                          \
    READ(015, 0x1473E6)                                                                            \
    READ(016, 0x1473E6)                                                                            \
    READ(017, 0x1E252B)                                                                            \
    READ(020, 0x1E252B)                                                                            \
    READ(021, 0x172027)                                                                            \
    READ(022, 0x13161A)                                                                            \
    UNREAD(023, 0x000000)                                                                          \
    READ(024, 0x233039)                                                                            \
    READ(025, 0x1E252B)                                                                            \
    READ(026, 0x232C32)                                                                            \
    READ(027, 0x090D10)                                                                            \
    READ(029, 0x2A333A)                                                                            \
    READ(030, 0x2A333A)                                                                            \
    READ(031, 0x4F5C65)                                                                            \
    READ(032, 0x1E2429)                                                                            \
    READ(033, 0x1E2429)                                                                            \
    READ(034, 0x191B1E)                                                                            \
    READ(035, 0x00FF00)                                                                            \
    READ(036, 0xFFFFFF)                                                                            \
    UNREAD(037, 0xFFFFFF)                                                                          \
    READ(038, 0x222B32)                                                                            \
    READ(039, 0x172027)                                                                            \
    READ(040, 0x1E252B)                                                                            \
    READ(041, 0x1E252B)                                                                            \
    READ(042, 0x232C32)                                                                            \
    READ(043, 0x29363F)                                                                            \
    READ(044, 0xFFFF00)                                                                            \
    UNREAD(045, 0xFFFF00)                                                                          \
    READ(046, 0x333C43)                                                                            \
    READ(047, 0x4F5C65)                                                                            \
    READ(048, 0x1E252B)                                                                            \
    READ(049, 0x1A2429)                                                                            \
    READ(050, 0x182024)                                                                            \
    READ(051, 0x1C1F21)                                                                            \
    READ(052, 0x2D363D)                                                                            \
    READ(053, 0x121A1D)                                                                            \
    READ(054, 0x1E252B)                                                                            \
    READ(055, 0x111518)                                                                            \
    READ(056, 0x232C32)                                                                            \
    READ(057, 0x111518)                                                                            \
    READ(058, 0x232C32)                                                                            \
    READ(059, 0x1E252B)                                                                            \
    READ(060, 0x000000)                                                                            \
    READ(061, 0x0D1012)                                                                            \
    READ(062, 0x1F2529)                                                                            \
    READ(063, 0x191E22)                                                                            \
    READ(064, 0x232C32)                                                                            \
    READ(065, 0x556777)                                                                            \
    READ(066, 0xB3C6DC)                                                                            \
    READ(067, 0x2A3840)                                                                            \
    READ(068, 0xBAC4CB)                                                                            \
    READ(069, 0x10C020)                                                                            \
    READ(070, 0x10C020)                                                                            \
    READ(071, 0x2386EC)                                                                            \
    READ(072, 0x1473E6)                                                                            \
    READ(073, 0x1E252B)                                                                            \
    UNREAD(074, 0x8F99A0)                                                                          \
    READ(075, 0xBBC6CC)                                                                            \
    READ(076, 0xFFFF00)                                                                            \
    READ(077, 0x2B3741)                                                                            \
    READ(078, 0x2A333A)                                                                            \
    READ(079, 0x11171C)                                                                            \
    READ(080, 0x366594)                                                                            \
    READ(081, 0xBAC4CB)                                                                            \
    READ(082, 0x5A646B)                                                                            \
    READ(083, 0x1E252B)                                                                            \
    READ(084, 0x366594)                                                                            \
    READ(085, 0x111417)                                                                            \
    READ(086, 0x1E252B)                                                                            \
    READ(087, 0x0E101C)                                                                            \
    READ(088, 0xFFFFFF)                                                                            \
    READ(089, 0xFFFFFF)                                                                            \
    READ(090, 0xC2C9CF)                                                                            \
    READ(091, 0x1E252B)                                                                            \
    READ(092, 0xBAC4CB)                                                                            \
    READ(093, 0x1E252B)                                                                            \
    READ(094, 0x2A333A)                                                                            \
    READ(095, 0xFFFFFF)                                                                            \
    READ(096, 0x303B43)                                                                            \
    READ(097, 0x1E252B)                                                                            \
    READ(098, 0xBAC4CB)                                                                            \
    READ(099, 0x273138)                                                                            \
    READ(100, 0x1F292F)                                                                            \
    READ(101, 0x5F6569)                                                                            \
    READ(102, 0x545A5F)                                                                            \
    READ(103, 0x6868A8)                                                                            \
    READ(104, 0x4C4C4C)                                                                            \
    READ(105, 0x516572)                                                                            \
    READ(106, 0x6C8399)                                                                            \
    READ(107, 0xF0FF00)                                                                            \
    READ(108, 0xDBE810)                                                                            \
    READ(109, 0xF3F993)                                                                            \
    READ(110, 0x03A2C7)                                                                            \
    READ(111, 0x151A1F)                                                                            \
    READ(112, 0x1A2026)                                                                            \
    UNREAD(113, 0x495A69)                                                                          \
    READ(114, 0x212B32)                                                                            \
    READ(115, 0x354451)                                                                            \
    READ(116, 0xBBC5CB)                                                                            \
    READ(117, 0x475157)                                                                            \
    READ(118, 0x232B33)                                                                            \
    READ(119, 0x445361)                                                                            \
    READ(120, 0x556976)                                                                            \
    READ(121, 0x1DA6CB)                                                                            \
    READ(122, 0xC83333)                                                                            \
    READ(123, 0x217EDE)                                                                            \
    READ(124, 0x764AC0)                                                                            \
    READ(125, 0x08AE82)                                                                            \
    READ(126, 0xB97550)                                                                            \
    READ(127, 0xDE7D50)                                                                            \
    READ(128, 0x5E82A6)                                                                            \
    READ(129, 0x7663AE)                                                                            \
    READ(130, 0x7BC569)                                                                            \
    READ(131, 0x1A68C5)                                                                            \
    READ(132, 0xFFC82E)                                                                            \
    READ(133, 0x092545)                                                                            \
    READ(134, 0xFFC82E)                                                                            \
    READ(135, 0x2F5D88)                                                                            \
    READ(136, 0x124685)                                                                            \
    READ(137, 0x00FF00)                                                                            \
    READ(138, 0x124685)                                                                            \
    READ(139, 0x62686B)                                                                            \
    READ(140, 0x09A6DA)                                                                            \
    READ(141, 0xFFC82E)                                                                            \
    READ(142, 0xB4B4B4)                                                                            \
    READ(143, 0xF5383A)                                                                            \
    READ(144, 0x09131A)                                                                            \
    READ(145, 0xFED521)                                                                            \
    READ(146, 0xFED521)                                                                            \
    READ(147, 0xFFFFFF)                                                                            \
    UNREAD(148, 0x3B5B75)                                                                          \
    READ(149, 0x2D343B)                                                                            \
    READ(150, 0x4E5863)                                                                            \
    READ(151, 0xC21DFF)                                                                            \
    READ(152, 0x70DB41)                                                                            \
    READ(153, 0x34434C)                                                                            \
    READ(154, 0x4F5F68)                                                                            \
    READ(155, 0x1E252B)                                                                            \
    READ(156, 0x444F51)

// Slots 0 to 215 appear once each without a gap, so 216 elements hold them. Name is pasted into an
// accessor name, so it must be a unique, valid identifier, and renaming one renames the accessor
// its callers use; the file string is independent and may hold a subfolder or a space. The last
// two values match what CThemeImage takes in SetStateCount and SetHorizontal, and must agree with
// the picture: for TrackAdd (4, 0), a strip 96 high has frames 96 / 4 = 24 high, and frame 2
// starts at y = 48. With 1 frame, the whole picture is frame 0 and the direction makes no
// difference.
#define RF_THEME_IMAGE_SLOTS(READ, UNREAD)                                                         \
    READ(0, CaptionClose, "Caption_Close.png", 1, 1)                                               \
    READ(1, CaptionMin, "Caption_Min.png", 1, 1)                                                   \
    READ(2, CaptionMax, "Caption_Max.png", 1, 1)                                                   \
    READ(3, CaptionRestore, "Caption_Restore.png", 1, 1)                                           \
    READ(4, CaptionRecord, "Caption_Record.png", 1, 1)                                             \
    READ(5, CaptionPercentage, "Caption_Percentage.png", 2, 1)                                     \
    READ(6, CaptionEdit, "Caption_Edit.png", 2, 1)                                                 \
    READ(7, CaptionCrop, "Caption_Crop.png", 2, 1)                                                 \
    READ(8, CaptionPan, "Caption_Pan.png", 1, 1)                                                   \
    READ(9, CaptionDimension, "Caption_Dimension.png", 1, 1)                                       \
    READ(10, CaptionShare, "Caption_Share.png", 1, 1)                                              \
    READ(11, CaptionKestra, "Caption_Kestra.png", 1, 1)                                            \
    READ(12, CaptionKestraMessage, "Caption_Kestra_Message.png", 1, 1)                             \
    READ(13, LibraryMedia, "Library_Media.png", 1, 1)                                              \
    READ(14, LibraryCaption, "Library_Caption.png", 1, 1)                                          \
    READ(15, LibraryAudioRecorder, "Library_Audio_Recorder.png", 1, 1)                             \
    READ(16, LibraryAudioEffect, "Library_Audio_Effect.png", 1, 1)                                 \
    READ(17, LibraryAnimation, "Library_Animation.png", 1, 1)                                      \
    READ(18, LibraryBehavior, "Library_Behavior.png", 1, 1)                                        \
    READ(19, LibraryTransition, "Library_Transition.png", 1, 1)                                    \
    READ(20, LibraryFilter, "Library_Filter.png", 1, 1)                                            \
    READ(21, LibraryOverlay, "Library_Overlay.png", 1, 1)                                          \
    READ(22, LibraryAdvance, "Library_Advance.png", 1, 1)                                          \
    READ(23, TrackZoomout, "Track_Zoomout.png", 1, 1)                                              \
    READ(24, TrackZoomin, "Track_Zoomin.png", 1, 1)                                                \
    READ(25, TrackUndo, "Track_Undo.png", 2, 1)                                                    \
    READ(26, TrackRedo, "Track_Redo.png", 2, 1)                                                    \
    READ(27, TrackSplit, "Track_Split.png", 2, 1)                                                  \
    READ(28, TrackCopy, "Track_Copy.png", 2, 1)                                                    \
    READ(29, TrackCut, "Track_Cut.png", 2, 1)                                                      \
    READ(30, TrackPaste, "Track_Paste.png", 2, 1)                                                  \
    READ(31, TrackSeekLeft, "Track_SeekLeft.png", 2, 1)                                            \
    READ(32, TrackSeekRight, "Track_SeekRight.png", 2, 1)                                          \
    READ(33, TrackSeekPlayhead, "Track_SeekPlayhead.png", 2, 1)                                    \
    READ(34, TrackFrameHome, "Track_FrameHome.png", 1, 1)                                          \
    READ(35, TrackFrameEnd, "Track_FrameEnd.png", 1, 1)                                            \
    READ(36, TrackSliderChannelLeft, "Track_Slider_Channel_Left.png", 1, 1)                        \
    READ(37, TrackSliderChannelRight, "Track_Slider_Channel_Right.png", 1, 1)                      \
    READ(38, TrackSliderChannelTop, "Track_Slider_Channel_Top.png", 1, 1)                          \
    READ(39, TrackSliderChannelBottom, "Track_Slider_Channel_Bottom.png", 1, 1)                    \
    READ(40, TrackSliderButton, "Track_Slider_Button.png", 1, 1)                                   \
    READ(41, TrackSliderButtonSmall, "Track_Slider_Button_Small.png", 1, 1)                        \
    READ(42, SliderFlag, "Slider_Flag.png", 1, 1)                                                  \
    READ(43, TrackAdd, "Track_Add.png", 4, 0)                                                      \
    READ(44, TrackEnable, "Track_Enable.png", 2, 1)                                                \
    READ(45, TrackDisable, "Track_Disable.png", 2, 1)                                              \
    READ(46, TrackLock, "Track_Lock.png", 2, 1)                                                    \
    READ(47, TrackUnlock, "Track_Unlock.png", 2, 1)                                                \
    READ(48, TrackLockEffect, "Track_Lock_Effect.png", 1, 1)                                       \
    READ(49, PlayerPlay, "Player_Play.png", 4, 1)                                                  \
    READ(50, PlayerPause, "Player_Pause.png", 4, 1)                                                \
    READ(51, PlayerPreviousFrame, "Player_Previous_Frame.png", 4, 1)                               \
    READ(52, PlayerNextFrame, "Player_Next_Frame.png", 4, 1)                                       \
    READ(53, PlayerPreviousMedia, "Player_Previous_Media.png", 4, 1)                               \
    READ(54, PlayerNextMedia, "Player_Next_Media.png", 4, 1)                                       \
    READ(55, PlayerSliderHead, "Player_Slider_Head.png", 1, 1)                                     \
    READ(56, PlayerSliderLeft, "Player_Slider_Left.png", 1, 1)                                     \
    READ(57, PlayerSliderRight, "Player_Slider_Right.png", 1, 1)                                   \
    READ(58, PlayerVolume, "Player_Volume.png", 4, 1)                                              \
    READ(59, PlayerVolumeSliderHead, "Player_Volume_Slider_Head.png", 1, 1)                        \
    READ(60, PlayerVolumeSliderBottom, "Player_Volume_Slider_Bottom.png", 1, 1)                    \
    READ(61, PlayerVolumeSliderTop, "Player_Volume_Slider_Top.png", 1, 1)                          \
    READ(62, PlayerMute, "Player_Mute.png", 4, 1)                                                  \
    READ(63, PlayerSnapshot, "Player_Snapshot.png", 4, 1)                                          \
    READ(64, HorizontalScroll, "Horizontal_Scroll.png", 4, 0)                                      \
    READ(65, VerticalScroll, "Vertical_Scroll.png", 4, 1)                                          \
    READ(66, MediaAdd, "Media_Add.png", 2, 1)                                                      \
    READ(67, MediaBinEmpty, "Media_Bin_Empty.png", 1, 1)                                           \
    READ(68, MediaBinImport, "Media_Bin_Import.png", 4, 0)                                         \
    READ(69, MediaRemove, "Media_Remove.png", 2, 1)                                                \
    READ(70, MediaThumbView, "Media_Thumb_View.png", 2, 1)                                         \
    READ(71, MediaListView, "Media_List_View.png", 2, 1)                                           \
    READ(72, ThumbnailVideo, "Thumbnail_Video.png", 1, 1)                                          \
    READ(73, ThumbnailAudio, "Thumbnail_Audio.png", 1, 1)                                          \
    READ(74, ThumbnailImage, "Thumbnail_Image.png", 1, 1)                                          \
    READ(75, AudioThumnailDefault, "Audio_Thumnail_Default.png", 1, 1)                             \
    READ(76, InvalidMedia, "Invalid_Media.png", 1, 1)                                              \
    READ(77, MissingMedia, "Missing_Media.png", 1, 1)                                              \
    READ(78, TimelineLeft, "Timeline_Left.png", 1, 1)                                              \
    READ(79, TimelineRight, "Timeline_Right.png", 1, 1)                                            \
    READ(80, TimelinePlayhead, "Timeline_Playhead.png", 1, 1)                                      \
    READ(81, TransSlideLeft, "Transitions/Trans_SlideLeft.jpg", 1, 1)                              \
    READ(82, TransSlideRight, "Transitions/Trans_SlideRight.jpg", 1, 1)                            \
    READ(83, TransBarn, "Transitions/Trans_Barn.jpg", 1, 1)                                        \
    READ(84, TransBlinds, "Transitions/Trans_Blinds.jpg", 1, 1)                                    \
    READ(85, TransCheckerboard, "Transitions/Trans_Checkerboard.jpg", 1, 1)                        \
    READ(86, TransDepositUp, "Transitions/Trans_DepositUp.jpg", 1, 1)                              \
    READ(87, TransFade, "Transitions/Trans_Fade.jpg", 1, 1)                                        \
    READ(88, TransFold, "Transitions/Trans_Fold.jpg", 1, 1)                                        \
    READ(89, TransInsert, "Transitions/Trans_Insert.jpg", 1, 1)                                    \
    READ(90, TransPixelate, "Transitions/Trans_Pixelate.jpg", 1, 1)                                \
    READ(91, TransRoundZoom, "Transitions/Trans_RoundZoom.jpg", 1, 1)                              \
    READ(92, TransSkew, "Transitions/Trans_Skew.jpg", 1, 1)                                        \
    READ(93, TransZigZag, "Transitions/Trans_ZigZag.jpg", 1, 1)                                    \
    READ(94, TransFadeThroughBlack, "Transitions/Trans_FadeThroughBlack.jpg", 1, 1)                \
    READ(95, TransIris, "Transitions/Trans_Iris.jpg", 1, 1)                                        \
    READ(96, TransPuzzleIn, "Transitions/Trans_PuzzleIn.jpg", 1, 1)                                \
    READ(97, TransPuzzleOut, "Transitions/Trans_PuzzleOut.jpg", 1, 1)                              \
    READ(98, TransRadialWipe, "Transitions/Trans_RadialWipe.jpg", 1, 1)                            \
    READ(99, TransSlideBottom, "Transitions/Trans_SlideBottom.jpg", 1, 1)                          \
    READ(100, TransSlideTop, "Transitions/Trans_SlideTop.jpg", 1, 1)                               \
    READ(101, TransStrips, "Transitions/Trans_Strips.jpg", 1, 1)                                   \
    READ(102, TransWheel, "Transitions/Trans_Wheel.jpg", 1, 1)                                     \
    READ(103, TransStretch, "Transitions/Trans_Stretch.jpg", 1, 1)                                 \
    READ(104, TransSpiral, "Transitions/Trans_Spiral.jpg", 1, 1)                                   \
    READ(105, TransFlip, "Transitions/Trans_Flip.jpg", 1, 1)                                       \
    READ(106, TransFadeThroughWhite, "Transitions/Trans_FadeThroughWhite.jpg", 1, 1)               \
    READ(107, TransRipple, "Transitions/Trans_Ripple.jpg", 1, 1)                                   \
    READ(108, TransCircleStretch, "Transitions/Trans_CircleStretch.jpg", 1, 1)                     \
    READ(109, TransCube, "Transitions/Trans_Cube.jpg", 1, 1)                                       \
    READ(110, TransGradientWipe, "Transitions/Trans_GradientWipe.jpg", 1, 1)                       \
    READ(111, AudioRecorderCDLeft, "AudioRecorder_CD_Left.png", 1, 1)                              \
    READ(112, AudioRecorderCDRight, "AudioRecorder_CD_Right.png", 1, 1)                            \
    READ(113, AudioRecorderDevice, "AudioRecorder_Device.png", 1, 1)                               \
    READ(114, AudioRecorderRecord, "AudioRecorder_Record.png", 4, 0)                               \
    READ(115, AudioRecorderStop, "AudioRecorder_Stop.png", 4, 0)                                   \
    READ(116, AudioRecorderVolumeLeft, "AudioRecorder_Volume_Left.png", 1, 1)                      \
    READ(117, AudioRecorderVolumeRight, "AudioRecorder_Volume_Right.png", 1, 1)                    \
    READ(118, AudioRecorderRefresh, "AudioRecorder_Refresh.png", 2, 1)                             \
    READ(119, ImageFilterBlackWhite, "Filters/ImageFilter_BlackWhite.jpg", 1, 1)                   \
    READ(120, ImageFilterExposure, "Filters/ImageFilter_Exposure.jpg", 1, 1)                       \
    READ(121, ImageFilterRGB, "Filters/ImageFilter_RGB.jpg", 1, 1)                                 \
    READ(122, ImageFilterPhotoEffect, "Filters/ImageFilter_PhotoEffect.jpg", 1, 1)                 \
    READ(123, ImageFilterBlur, "Filters/ImageFilter_Blur.jpg", 1, 1)                               \
    READ(124, ImageFilterTonara, "Filters/ImageFilter_Tonara.jpg", 1, 1)                           \
    READ(125, ImageFilterSharpen, "Filters/ImageFilter_Sharpen.jpg", 1, 1)                         \
    READ(126, ImageFilterVibrance, "Filters/ImageFilter_Vibrance.jpg", 1, 1)                       \
    READ(127, ImageFilterVignette, "Filters/ImageFilter_Vignette.jpg", 1, 1)                       \
    READ(128, ImageFilterWhiteBalance, "Filters/ImageFilter_WhiteBalance.jpg", 1, 1)               \
    READ(129, ImageFilterReflection, "Filters/ImageFilter_Reflection.jpg", 1, 1)                   \
    READ(130, ImageFilterTVWall, "Filters/ImageFilter_TVWall.jpg", 1, 1)                           \
    READ(131, ImageFilterVerticalDivide, "Filters/ImageFilter_VerticalDivide.jpg", 1, 1)           \
    READ(132, ImageFilterPartialMosaic, "Filters/ImageFilter_PartialMosaic.jpg", 1, 1)             \
    READ(133, ImageFilterEmboss, "Filters/ImageFilter_Emboss.jpg", 1, 1)                           \
    READ(134, ImageFilterHueShift, "Filters/ImageFilter_HueShift.jpg", 1, 1)                       \
    READ(135, ImageFilterMorphology, "Filters/ImageFilter_Morphology.jpg", 1, 1)                   \
    READ(136, ImageFilterMirror, "Filters/ImageFilter_Mirror.jpg", 1, 1)                           \
    READ(137, ImageFilterColorFence, "Filters/ImageFilter_ColorFence.jpg", 1, 1)                   \
    READ(138, ImageFilterSeason, "Filters/ImageFilter_Season.jpg", 1, 1)                           \
    READ(139, ImageFilterShake, "Filters/ImageFilter_Shake.jpg", 1, 1)                             \
    READ(140, ImageFilterPane, "Filters/ImageFilter_Pane.jpg", 1, 1)                               \
    READ(141, ImageFilterBlurr, "Filters/ImageFilter_Blurr.jpg", 1, 1)                             \
    READ(142, OverlayThumbnail, "Overlay Thumbnail.jpg", 1, 1)                                     \
    READ(143, MosaicThumbnail, "Mosaic_Thumbnail.jpg", 1, 1)                                       \
    READ(144, AdvanceRemoveColor, "Advance/Advance_RemoveColor.jpg", 1, 1)                         \
    READ(145, AdvanceClipSpeed, "Advance/Advance_ClipSpeed.jpg", 1, 1)                             \
    READ(146, AdvanceColorLUT, "Advance/Advance_ColorLUT.jpg", 1, 1)                               \
    READ(147, AdvanceMosaic, "Advance/Advance_Mosaic.jpg", 1, 1)                                   \
    READ(148, AnimationCustom, "Animations/Animation_Custom.jpg", 1, 1)                            \
    READ(149, AnimationRestore, "Animations/Animation_Restore.jpg", 1, 1)                          \
    READ(150, AnimationNoOpacity, "Animations/Animation_NoOpacity.jpg", 1, 1)                      \
    READ(151, AnimationFullOpacity, "Animations/Animation_FullOpacity.jpg", 1, 1)                  \
    READ(152, AnimationTiltLeft, "Animations/Animation_TiltLeft.jpg", 1, 1)                        \
    READ(153, AnimationTiltRight, "Animations/Animation_TiltRight.jpg", 1, 1)                      \
    READ(154, AnimationScaleUp, "Animations/Animation_ScaleUp.jpg", 1, 1)                          \
    READ(155, AnimationScaleDown, "Animations/Animation_ScaleDown.jpg", 1, 1)                      \
    READ(156, AnimationScaleToFit, "Animations/Animation_ScaleToFit.jpg", 1, 1)                    \
    READ(157, BehaviorsNone, "Behaviors/Behaviors_None.png", 1, 1)                                 \
    READ(158, BehaviorsIn, "Behaviors/Behaviors_In.png", 1, 1)                                     \
    READ(159, BehaviorsDuring, "Behaviors/Behaviors_During.png", 1, 1)                             \
    READ(160, BehaviorsOut, "Behaviors/Behaviors_Out.png", 1, 1)                                   \
    READ(161, BehaviorsInDuring, "Behaviors/Behaviors_In_During.png", 1, 1)                        \
    READ(162, BehaviorsInOut, "Behaviors/Behaviors_In_Out.png", 1, 1)                              \
    READ(163, BehaviorsDuringOut, "Behaviors/Behaviors_During_Out.png", 1, 1)                      \
    READ(164, BehaviorsInDuringOut, "Behaviors/Behaviors_In_During_Out.png", 1, 1)                 \
    READ(165, PreviewClose, "Preview_Close.png", 2, 1)                                             \
    READ(166, PreviewMax, "Preview_Max.png", 2, 1)                                                 \
    READ(167, PreviewRestore, "Preview_Restore.png", 2, 1)                                         \
    READ(168, PreviewMin, "Preview_Min.png", 2, 1)                                                 \
    READ(169, PreviewPlay, "Preview_Play.png", 4, 1)                                               \
    READ(170, PreviewPause, "Preview_Pause.png", 4, 1)                                             \
    READ(171, PreviewFullScreen, "Preview_FullScreen.png", 4, 1)                                   \
    READ(172, PreviewSliderHead, "Preview_Slider_Head.png", 1, 1)                                  \
    READ(173, PreviewSliderLeft, "Preview_Slider_Left.png", 1, 1)                                  \
    READ(174, PreviewSliderRight, "Preview_Slider_Right.png", 1, 1)                                \
    READ(175, PreviewExitFullScreen, "Preview_ExitFullScreen.png", 4, 1)                           \
    READ(176, CaptionEditOption, "CaptionEdit_Option.png", 1, 1)                                   \
    READ(177, DialogClose, "Dialog_Close.png", 2, 1)                                               \
    READ(178, DialogUndo, "Dialog_Undo.png", 1, 1)                                                 \
    READ(179, MsgError, "Msg_Error.png", 1, 1)                                                     \
    READ(180, MsgWarning, "Msg_Warning.png", 1, 1)                                                 \
    READ(181, MsgHelp, "Msg_Help.png", 1, 1)                                                       \
    READ(182, CaptionEditBold, "CaptionEdit_Bold.png", 2, 1)                                       \
    READ(183, CaptionEditItalic, "CaptionEdit_Italic.png", 2, 1)                                   \
    READ(184, CaptionEditUnderline, "CaptionEdit_Underline.png", 2, 1)                             \
    READ(185, CaptionEditNormalAlignment, "CaptionEdit_Normal_Alignment.png", 2, 1)                \
    READ(186, CaptionEditLeftAlignment, "CaptionEdit_Left_Alignment.png", 2, 1)                    \
    READ(187, CaptionEditCenterAlignment, "CaptionEdit_Center_Alignment.png", 2, 1)                \
    READ(188, CaptionEditRightAlignment, "CaptionEdit_Right_Alignment.png", 2, 1)                  \
    READ(189, CaptionEditBottomPosition, "CaptionEdit_Bottom_Position.png", 2, 1)                  \
    READ(190, CaptionEditMiddlePosition, "CaptionEdit_Middle_Position.png", 2, 1)                  \
    READ(191, CaptionEditTopPosition, "CaptionEdit_Top_Position.png", 2, 1)                        \
    READ(192, PropertySwitch, "Property_Switch.png", 1, 1)                                         \
    READ(193, AudioEffectFadeIn, "AudioEffect_Fade_In.png", 1, 1)                                  \
    READ(194, AudioEffectFadeOut, "AudioEffect_Fade_Out.png", 1, 1)                                \
    READ(195, CanvasOptionLock, "Canvas_Option_Lock.png", 3, 1)                                    \
    READ(196, AppBanner, "App_Banner.png", 1, 1)                                                   \
    READ(197, AboutDlgBanner, "AboutDlg_Banner.png", 1, 1)                                         \
    READ(198, ComboBoxArrow, "ComboBox_Arrow.png", 3, 1)                                           \
    READ(199, WatermarkPosition, "Watermark_Position.png", 4, 1)                                   \
    READ(200, WatermarkSliderOpacityLeft, "Watermark_Slider_Opacity_Left.png", 1, 1)               \
    READ(201, WatermarkSliderOpacityRight, "Watermark_Slider_Opacity_Right.png", 1, 1)             \
    READ(202, WatermarkSliderOpacityHead, "Watermark_Slider_Opacity_Head.png", 1, 1)               \
    READ(203, LayerPropertyArrowUp, "Layer_Property_Arrow_Up.png", 1, 1)                           \
    READ(204, LayerPropertyArrowDown, "Layer_Property_Arrow_Down.png", 1, 1)                       \
    READ(205, MissingMediaEffect, "Missing_Media_Effect.png", 1, 1)                                \
    READ(206, ClipSpeedResize, "Clip_Speed_Resize.png", 1, 1)                                      \
    UNREAD(207, CustomTooltipError, "CustomTooltip_Error.png", 1, 1)                               \
    UNREAD(208, CustomTooltipHelp, "CustomTooltip_Help.png", 1, 1)                                 \
    READ(209, CustomTooltipWarning, "CustomTooltip_Warning.png", 1, 1)                             \
    READ(210, ImagePropertyRotateZOrder, "ImageProperty_Rotate_ZOrder.png", 1, 1)                  \
    READ(211, ImagePropertyRotateYOrder, "ImageProperty_Rotate_YOrder.png", 1, 1)                  \
    READ(212, ImagePropertyRotateXOrder, "ImageProperty_Rotate_XOrder.png", 1, 1)                  \
    READ(213, FreezeFrameEffect, "Freeze_Frame_Effect.png", 1, 1)                                  \
    READ(214, ColorPickerHueSliderHeader, "Color_Picker_Hue_Slider_Header.png", 1, 1)              \
    READ(215, ColorPickerStraw, "Color_Picker_Straw.png", 4, 1)
