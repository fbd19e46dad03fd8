/*
 * Checks the parser that turns resource text into dialogs, menus, accelerators, strings and
 * picture paths, and the lookups that read them. Most tests fill a ResourceSet of their own with
 * AddText or AddFile and then search it by id, where an unknown id gives null. A text is taken as
 * a whole or not at all, and a later text replaces only the ids it defines. Two tests read the
 * program's shared resources instead.
 */
#include "platform/mfc/Resources.h"

#include "platform/mfc/WinControls.h"
#include "platform/win/TextConversion.h"
#include "tests/platform/mfc/TestResources.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace rf::mfc;

TEST(ResourcesTest, ADialogKeepsItsFrameFontAndControlsInOrder) {
    ResourceSet set;
    ASSERT_TRUE(set.AddText(R"(
        DIALOG 7 4 6 100 50   # trailing comment
          CAPTION "Export \"now\""
          STYLE WS_POPUP | WS_CAPTION | 0x40
          EXSTYLE WS_EX_TOOLWINDOW
          FONT 9 "Tahoma"
          CONTROL 11 EDIT "" 1 2 30 12 ES_NUMBER | WS_TABSTOP EXSTYLE WS_EX_CLIENTEDGE
          CONTROL -1 STATIC "Größe:" 1 20 30 8
        END)"));
    const DialogTemplate* d = set.FindDialog(7);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->caption, L"Export \"now\"");
    // Names and plain numbers can be mixed in a style: 0x40 is the bit of DS_SETFONT.
    EXPECT_EQ(d->style, WS_POPUP | WS_CAPTION | DS_SETFONT);
    EXPECT_EQ(d->exStyle, WS_EX_TOOLWINDOW);
    EXPECT_EQ(d->pointSize, 9);
    EXPECT_EQ(d->fontName, L"Tahoma");
    // The numbers after the dialog's id 7 are its left, top, width and height, in that order.
    EXPECT_EQ((std::vector<int>{d->x, d->y, d->cx, d->cy}), (std::vector<int>{4, 6, 100, 50}));
    ASSERT_EQ(d->items.size(), 2u);
    EXPECT_EQ(d->items[0].id, 11);
    EXPECT_EQ(d->items[0].className, L"EDIT");
    EXPECT_EQ(d->items[0].style, ES_NUMBER | WS_TABSTOP);
    EXPECT_EQ(d->items[0].exStyle, WS_EX_CLIENTEDGE);
    // -1 stays negative and is not turned into a 16-bit 65535.
    EXPECT_EQ(d->items[1].id, -1);
    EXPECT_EQ(d->items[1].text, L"Größe:");
    // A control without style words gets 0: the parser adds no WS_CHILD or WS_VISIBLE of its own.
    EXPECT_EQ(d->items[1].style, 0u);
    EXPECT_EQ(set.FindDialog(8), nullptr);
}

TEST(ResourcesTest, MenusNestPopUpsAndKeepItemStates) {
    ResourceSet set;
    ASSERT_TRUE(set.AddText(R"(MENU 5
        POPUP "File"
          ITEM 100 "&Open" CHECKED GRAYED
          SEPARATOR
          POPUP "Recent"
            ITEM 101 "a.rfpjx"
          END
        END
      END)"));
    const MenuTemplate* m = set.FindMenu(5);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->items.size(), 1u);
    const MenuItemTemplate& file = m->items[0];
    EXPECT_EQ(file.flags, MF_POPUP);
    // The separator takes a place in the list, so the nested pop-up is item 2, not 1.
    ASSERT_EQ(file.items.size(), 3u);
    EXPECT_EQ(file.items[0].id, 100u);
    EXPECT_EQ(file.items[0].flags, MF_CHECKED | MF_GRAYED);
    EXPECT_EQ(file.items[1].flags, MF_SEPARATOR);
    ASSERT_EQ(file.items[2].items.size(), 1u);
    EXPECT_EQ(file.items[2].items[0].text, L"a.rfpjx");
}

TEST(ResourcesTest, AcceleratorKeysAreVirtualKeysWithTheirModifiers) {
    ResourceSet set;
    ASSERT_TRUE(set.AddText(R"(ACCELERATORS 128
        KEY "o" 1 CONTROL
        KEY VK_OEM_PLUS 2
        KEY VK_F5 3 SHIFT ALT
        KEY 0x2E 4
      END)"));
    const auto* table = set.FindAccelerators(128);
    ASSERT_NE(table, nullptr);
    struct Case {
        WORD key;
        BYTE flags;
        WORD command;
    };
    // Letters become their capital, since that is their virtual-key code: "o" gives 'O'. VK_F5
    // lies four after VK_F1, and the bare number 0x2E is VK_DELETE. FVIRTKEY is set in each row,
    // with or without modifiers.
    const Case expected[] = {{'O', FVIRTKEY | FCONTROL, 1},
                             {VK_OEM_PLUS, FVIRTKEY, 2},
                             {VK_F1 + 4, FVIRTKEY | FSHIFT | FALT, 3},
                             {VK_DELETE, FVIRTKEY, 4}};
    ASSERT_EQ(table->size(), std::size(expected));
    for (std::size_t i = 0; i < table->size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ((*table)[i].key, expected[i].key);
        EXPECT_EQ((*table)[i].flags, expected[i].flags);
        EXPECT_EQ((*table)[i].command, expected[i].command);
    }
}

TEST(ResourcesTest, RejectedTextNamesTheLineAndKeepsNothingOfIt) {
    ResourceSet set;
    // The value to defend: each case below tries to replace string 1 before its error comes.
    ASSERT_TRUE(set.AddText("STRINGTABLE\n 1 \"kept\"\nEND"));
    struct Case {
        const char* text;
        const char* line;
    };
    const Case cases[] = {
        {"STRINGTABLE\n 1 \"replaced\"\n 2 \"open", "line 3"},
        {"STRINGTABLE\n 1 \"replaced\"\nEND\nDIALOG 3 0 0 10 10\n STYLE WS_NOSUCH\nEND", "line 5"},
        {"STRINGTABLE 1 \"replaced\" END\nMENU 4\n ITEM 1 \"x\"\n", "line 3"},
        {"STRINGTABLE 1 \"replaced\" END\nTOOLBAR 9", "line 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(set.AddText(c.text, &error));
        EXPECT_NE(error.find(c.line), std::string::npos) << error;
        ASSERT_NE(set.FindString(1), nullptr);
        // The set is shared by the cases, so a leak from one would also show in the next.
        EXPECT_EQ(*set.FindString(1), L"kept");
    }
}

TEST(ResourcesTest, ALaterDefinitionOfAnIdReplacesTheEarlierOne) {
    ResourceSet set;
    ASSERT_TRUE(set.AddText("STRINGTABLE 1 \"one\" 2 \"two\" END"));
    ASSERT_TRUE(set.AddText("STRINGTABLE 2 \"second\" END"));
    // The second table does not mention 1, so the merge goes by id and not by whole table.
    EXPECT_EQ(*set.FindString(1), L"one");
    EXPECT_EQ(*set.FindString(2), L"second");
}

TEST(ResourcesTest, TheProgramResourcesHoldThePageDialog) {
    const DialogTemplate* d = ProgramResources().FindDialog(33888);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->style, WS_POPUP | WS_SYSMENU | DS_SETFONT | DS_FIXEDSYS);
    EXPECT_EQ(d->cx, 309);
    EXPECT_EQ(d->cy, 176);
    EXPECT_EQ(d->fontName, L"MS Shell Dlg");
    EXPECT_TRUE(d->items.empty());
}

TEST(ResourcesTest, LoadStringCopiesWhatFitsWithATerminator) {
    LoadTestResources();
    wchar_t buffer[16];
    // The result leaves out the terminator. The ten characters include both quotes, and the
    // backslash and n stay two separate characters.
    EXPECT_EQ(LoadString(nullptr, 61001, buffer, 16), 10);
    EXPECT_STREQ(buffer, L"Say \"hi\"\\n");
    // The size counts the terminator, so room for 4 holds 3 characters.
    EXPECT_EQ(LoadString(nullptr, 61000, buffer, 4), 3);
    EXPECT_STREQ(buffer, L"Unt");
    EXPECT_EQ(LoadString(nullptr, 61999, buffer, 16), 0);
}

TEST(ResourcesTest, EveryBlankSeparatesWordsAndEndsNoLoop) {
    // A form feed or vertical tab between words once made an empty word that never advanced.
    for (const char* blank : {" ", "\t", "\r", "\n", "\f", "\v", "\f\v\f"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(blank)));
        ResourceSet set;
        // The blank follows END too, so the parser also has to finish cleanly on trailing blanks.
        const std::string text =
            std::string("STRINGTABLE") + blank + "7" + blank + "\"seven\"" + blank + "END" + blank;
        std::string error;
        ASSERT_TRUE(set.AddText(text, &error)) << error;
        ASSERT_NE(set.FindString(7), nullptr);
        EXPECT_EQ(*set.FindString(7), L"seven");
    }
}

TEST(ResourcesTest, AFileInAFolderWithANonAsciiNameLoadsWithItsPictures) {
    // The tests run in the C locale, as the program does before anything sets one.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("J\xC3\xA9r\xC3\xB4me-" + std::to_string(::getpid())) /
                                         "\xE6\x9D\xB1";
    // The process id in the outer folder's name keeps test runs at the same time apart.
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "pictures \xC3\xA9t\xC3\xA9.rfres";
    // The literal is split because a hex escape takes in as many hex digits as follow, and the c
    // of "cran" is one. The temporary stream closes at the end of the statement, so the file is
    // complete before AddFile reads it.
    std::ofstream(file) << "BITMAP 9 \"\xC3\xA9"
                           "cran.bmp\"\nSTRINGTABLE 3 \"x\" END\n";
    // Converts the path's bytes explicitly as UTF-8, since a conversion by the C locale could not
    // be relied on for these letters.
    const std::wstring wideFolder = Utf8ToWide(folder.native());
    ResourceSet set;
    std::string error;
    EXPECT_TRUE(set.AddFile(Utf8ToWide(file.native()), &error)) << error;
    const std::wstring* picture = set.FindPicture(PictureKind::Bitmap, 9);
    ASSERT_NE(picture, nullptr);
    // A picture name is resolved against the folder of the resource file, not the working
    // directory.
    EXPECT_EQ(*picture, wideFolder + L"/\u00e9cran.bmp");
    EXPECT_FALSE(set.AddFile(wideFolder + L"/missing \u00e9.rfres", &error));
    // Removes the outer folder, which takes the inner one with it; removing only folder would
    // leave the outer behind.
    std::filesystem::remove_all(folder.parent_path());
}
