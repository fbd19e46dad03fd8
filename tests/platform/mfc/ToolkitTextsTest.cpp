/*
 * Checks the table that supplies button texts and its effect on a message box that is really
 * shown. Texts are looked up by key: an entry in the current table wins, a key without one falls
 * back to its English default, and an unknown key gives an empty text. The table is shared by the
 * whole program, so the fixture empties it after each test.
 */
#include "platform/mfc/ToolkitTexts.h"

#include "Harness.h"
#include "platform/mfc/MessageBox.h"
#include "platform/mfc/ModalAnswers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>

namespace {

class ToolkitTextsTest : public WindowTest {
protected:
    void TearDown() override {
        rf::mfc::SetToolkitTexts({});
        WindowTest::TearDown();
    }
};

// Shows a real box, reads its button labels while it runs and presses the last button.
std::vector<std::wstring> LabelsOfShownBox(UINT type, int* result) {
    std::vector<std::wstring> labels;
    // MessageBox blocks, so the reading is queued beforehand and runs inside the box's own event
    // loop. Capturing the labels by reference works because this function is still waiting in
    // MessageBox then.
    QTimer::singleShot(0, [&labels] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        const QList<QAbstractButton*> buttons = box->buttons();
        for (QAbstractButton* button : buttons)
            labels.push_back(button->text().toStdWString());
        // The click ends the box; without it MessageBox would not return here.
        if (!buttons.isEmpty())
            buttons.back()->click();
    });
    *result = MessageBox(nullptr, L"Question", L"Caption", type);
    // The box orders its buttons by role, not by the order they were added in.
    std::sort(labels.begin(), labels.end());
    return labels;
}

} // namespace

TEST_F(ToolkitTextsTest, EnglishDefaultsWithoutAModule) {
    for (const rf::mfc::ToolkitTextKey& key : rf::mfc::ToolkitTextKeys())
        EXPECT_EQ(rf::mfc::ToolkitText(key.key), key.english);
    EXPECT_EQ(rf::mfc::ToolkitText(L"Yes"), L"&Yes");
    EXPECT_EQ(rf::mfc::ToolkitText(L"NoSuchText"), L"");
}

TEST_F(ToolkitTextsTest, ATableReplacesThePreviousOne) {
    rf::mfc::SetToolkitTexts({{L"Yes", L"&Oui"}, {L"No", L"&Non"}});
    EXPECT_EQ(rf::mfc::ToolkitText(L"Yes"), L"&Oui");
    // The new table is not merged with the old one: "Yes" is missing from it and goes back to
    // English.
    rf::mfc::SetToolkitTexts({{L"No", L"&Nein"}});
    EXPECT_EQ(rf::mfc::ToolkitText(L"Yes"), L"&Yes");
    EXPECT_EQ(rf::mfc::ToolkitText(L"No"), L"&Nein");
    rf::mfc::SetToolkitTexts({});
    EXPECT_EQ(rf::mfc::ToolkitText(L"No"), L"&No");
}

TEST_F(ToolkitTextsTest, TheShownBoxLabelsItsButtonsWithTheTexts) {
    int result = 0;
    const std::vector<std::wstring> english = LabelsOfShownBox(MB_YESNO, &result);
    EXPECT_EQ(english, (std::vector<std::wstring>{L"&No", L"&Yes"}));

    rf::mfc::SetToolkitTexts({{L"Yes", L"&Ja"}, {L"Cancel", L"Abbrechen"}});
    const std::vector<std::wstring> german = LabelsOfShownBox(MB_YESNOCANCEL, &result);
    // "No" has no entry and keeps its English text. The ampersand sorts before letters, which puts
    // "Abbrechen" last.
    EXPECT_EQ(german, (std::vector<std::wstring>{L"&Ja", L"&No", L"Abbrechen"}));
    // Which button is last depends on the box's own ordering, so the test asks only for a result
    // other than 0, the value for failure.
    EXPECT_NE(result, 0);
    ASSERT_NE(rf::mfc::test::LastMessageBox(), nullptr);
    EXPECT_EQ(rf::mfc::test::LastMessageBox()->buttons,
              (std::vector<std::wstring>{L"&Ja", L"&No", L"Abbrechen"}));
}
