// Typing a message: what the number fields take (21 characters, a pasted
// number without its separators, never a letter) and the keys of the window
// (Enter a new line in the text and the next field in a number field,
// Ctrl+Enter sends from anywhere). The rules first, then the window offscreen.

#include "ConfigInfo.h"
#include "uSMSProgress.h"
#include "uSMSView.h"
#include "uSMSViewLogic.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>

// Texts in failure messages as text, not as a list of characters.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

using namespace tessaro;

namespace {

// ---- Rules ------------------------------------------------------------------------

TEST(SMSNumberField, TakesNumberCharactersUpToTwentyOne)
{
    // Each case gives the field text before a key, the key pressed, and the text expected after
    // it.
    struct Case {
        std::u16string field;
        char16_t key;
        std::u16string expected;
    };
    const std::u16string twenty(20, u'5'), twentyOne(21, u'5');
    // '#', '*' and '+' are taken like digits. Letters, spaces and hyphens are refused key by key,
    // with the field unchanged. Backspace removes the last character and does nothing on an empty
    // field. At 21 characters a further character is refused, but Backspace still works.
    const Case cases[] = {
        {u"", u'7', u"7"},           {u"1", u'#', u"1#"},   {u"1", u'*', u"1*"},   {u"", u'+', u"+"},
        {u"12", u'a', u"12"},        {u"12", u' ', u"12"},  {u"12", u'-', u"12"},  {u"12", kBackspace, u"1"},
        {u"", kBackspace, u""},      {twenty, u'1', twenty + u"1"}, {twentyOne, u'1', twentyOne},
        {twentyOne, kBackspace, twenty},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NumberAfterKey(c.field, c.key), c.expected) << "key " << int(c.key);
    // IsAcceptableNumber strips nothing, so a space makes the number unacceptable, and 22
    // characters is over the limit.
    EXPECT_TRUE(IsAcceptableNumber(u"+48*#0"));
    EXPECT_TRUE(IsAcceptableNumber(twentyOne));
    EXPECT_FALSE(IsAcceptableNumber(u"48 600"));
    EXPECT_FALSE(IsAcceptableNumber(twentyOne + u"1"));
}

TEST(SMSNumberField, AnEditKeepsTheNumberAndDropsOnlyItsSeparators)
{
    // Each case gives the field text after an edit, the cursor position, and the accepted text and
    // cursor expected, with no text when the edit is refused.
    struct Case {
        std::u16string edited;
        int cursor;
        std::optional<std::u16string> text;
        int cursorAfter;
    };
    const std::u16string twentyOne(21, u'1');
    const Case cases[] = {
        {u"+48 601-234 567", 15, u"+48601234567", 12},
        {u"(0) 22.123.45.67", 16, u"0221234567", 10},
        {u"*100#", 5, u"*100#", 5},
        {u"+48\u00A0601\u2013234\n", 12, u"+48601234", 9},  // from a web page, a line copied whole
        {u"60 1|2", 2, std::nullopt, 0},
        {u"601 2 34", 5, u"601234", 4},  // the cursor keeps its place in the digits
        {u"call 601", 8, std::nullopt, 0},
        {u"+48 601 ABC", 11, std::nullopt, 0},
        {u"601/234", 7, std::nullopt, 0},
        {twentyOne, 21, twentyOne, 21},
        {u"+48 (601) 234-567-890-123-45", 28, u"+4860123456789012345", 20},
        {twentyOne + u"2", 22, std::nullopt, 0},  // the 22nd character is refused
    };
    // A refused edit must also be expected as refused; otherwise the ASSERT stops the loop before
    // the text is compared.
    for (const Case &c : cases) {
        const auto accepted = AcceptNumberEdit(c.edited, c.cursor);
        SCOPED_TRACE(QString::fromStdU16String(c.edited).toStdString());
        ASSERT_EQ(accepted.has_value(), c.text.has_value());
        if (!accepted)
            continue;
        EXPECT_EQ(accepted->text, *c.text);
        EXPECT_EQ(accepted->cursor, c.cursorAfter);
    }
}

TEST(SMSKeys, EnterIsANewLineInTheTextAndMovesOnInANumberFieldCtrlEnterSends)
{
    // Only Ctrl decides on sending; without it, Enter moves on only from a number field.
    EXPECT_EQ(EnterAction(TSMSField::Text, false), TSMSEnterAction::Default);
    EXPECT_EQ(EnterAction(TSMSField::Number, false), TSMSEnterAction::NextField);
    EXPECT_EQ(EnterAction(TSMSField::Other, false), TSMSEnterAction::Default);
    for (TSMSField field : {TSMSField::Text, TSMSField::Number, TSMSField::Other})
        EXPECT_EQ(EnterAction(field, true), TSMSEnterAction::Send);
}

// ---- The window -----------------------------------------------------------------------

// No store and no modem: a send starts (the reference counter is saved) and
// then fails for want of a controller.
class Host : public TSMSWindowHost {
public:
    // sends counts SaveSMSUniqueID calls, which mark each send that starts. The store and
    // controller stay null.
    TConfigInfo_Type config;
    int sends = 0;
    TDM *Store() override { return nullptr; }
    TUMTSOperations *UMTS() override { return nullptr; }
    TConfigInfo_Type &Config() override { return config; }
    void SaveSMSUniqueID() override { ++sends; }
    void ClearSMSHighlight() override {}
    void ShowBalloon(const QString &) override {}
    void OpenPhonebookWith(const QString &) override {}
};

class SMSEntry : public ::testing::Test {
protected:
    SMSEntry()
    {
        view = std::make_unique<TfrmSMSView>(host, TSMSViewTiming{20, 20, 20});
        // Errors the view reports go nowhere in this test.
        view->tellError = [](const QString &) {};
        // The number opens in row 1, so the rows 2 and 3 typed later make three recipients.
        view->OpenWith(QStringLiteral("600100200"));
        view->show();
        view->activateWindow();
    }

    // Rows are counted from 1. The grid gets focus first so the editor opened by editItem holds
    // the focus, and Editor finds it there.
    QLineEdit *EditRow(int row)
    {
        view->m_gridNumber->setFocus();
        view->m_gridNumber->setCurrentCell(row - 1, 0);
        view->m_gridNumber->editItem(view->m_gridNumber->item(row - 1, 0));
        return Editor();
    }
    QLineEdit *Editor()
    {
        // Null when the focus is anywhere else, so a grid editor that failed to open fails the
        // ASSERT_NE that follows.
        auto *focus = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        return focus && focus->objectName() == QStringLiteral("m_gridNumberEditor") ? focus : nullptr;
    }

    Host host;
    std::unique_ptr<TfrmSMSView> view;
};

TEST_F(SMSEntry, NumberFieldsTakeTwentyOneCharactersAndAPastedNumberWithoutItsSeparators)
{
    // Key clicks reach the fields only once the window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    QLineEdit *callback = view->m_edtSenderNumber;
    callback->clear();
    QTest::keyClicks(callback, QStringLiteral("+48a"));
    EXPECT_EQ(callback->text(), QStringLiteral("+48"));
    callback->clear();
    // The 22nd '7' is refused, leaving 21.
    QTest::keyClicks(callback, QString(22, QLatin1Char('7')));
    EXPECT_EQ(callback->text(), QString(21, QLatin1Char('7')));

    callback->clear();
    QApplication::clipboard()->setText(QStringLiteral("+48 (601) 234-567"));
    callback->paste();
    EXPECT_EQ(callback->text(), QStringLiteral("+48601234567"));
    // The leading space is dropped as a separator, and the 8 is appended after the earlier paste.
    QApplication::clipboard()->setText(QStringLiteral(" 8"));
    callback->paste();
    EXPECT_EQ(callback->text(), QStringLiteral("+486012345678"));
    // The whole paste is refused, leaving the field as it was.
    QApplication::clipboard()->setText(QStringLiteral("call 601"));
    callback->paste();
    EXPECT_EQ(callback->text(), QStringLiteral("+486012345678"));  // a letter refuses the paste

    QLineEdit *row = EditRow(2);
    ASSERT_NE(row, nullptr);
    QApplication::clipboard()->setText(QStringLiteral("+48 601-234 567 890"));
    row->paste();
    EXPECT_EQ(row->text(), QStringLiteral("+48601234567890"));
    // The field holds 15 characters. The 'x' is refused and '#' makes 16, so only five of the ten
    // nines fit before 21 is reached.
    QTest::keyClicks(row, QStringLiteral("x#") + QString(10, QLatin1Char('9')));
    EXPECT_EQ(row->text(), QStringLiteral("+48601234567890#99999"));  // 21
}

TEST_F(SMSEntry, EnterIsANewLineInTheTextAndMovesOnInANumberFieldCtrlEnterSendsFromAnywhere)
{
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    EXPECT_TRUE(view->m_btnSend->toolTip().contains(QStringLiteral("Ctrl+Enter")));

    view->m_edtText->setFocus();
    QTest::keyClicks(view->m_edtText, QStringLiteral("ab"));
    // Return in the text inserts a line break and sends nothing.
    QTest::keyClick(view->m_edtText, Qt::Key_Return);
    QTest::keyClicks(view->m_edtText, QStringLiteral("c"));
    EXPECT_EQ(view->m_edtText->toPlainText(), QStringLiteral("ab\nc"));

    view->m_edtSenderNumber->setFocus();
    // From the sender number field, Return moves the focus on to the text.
    QTest::keyClick(view->m_edtSenderNumber, Qt::Key_Return);
    EXPECT_TRUE(view->m_edtText->hasFocus());

    QLineEdit *row = EditRow(2);
    ASSERT_NE(row, nullptr);
    QTest::keyClicks(row, QStringLiteral("602"));
    // Return commits the typed number to row 2 and makes the next row (index 2) current.
    QTest::keyClick(row, Qt::Key_Return);
    EXPECT_EQ(view->NumberRow(2), QStringLiteral("602"));
    EXPECT_EQ(view->m_gridNumber->currentRow(), 2);  // row 3
    row = EditRow(10);
    ASSERT_NE(row, nullptr);
    // Keypad Enter in row 10 moves the focus on to the sender number field rather than sending.
    QTest::keyClick(row, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(view->m_edtSenderNumber->hasFocus());
    EXPECT_EQ(host.sends, 0);  // no Enter sent anything

    // Ctrl+Enter while a number is still being typed: it goes with the send.
    row = EditRow(3);
    ASSERT_NE(row, nullptr);
    QTest::keyClicks(row, QStringLiteral("603"));
    // Ctrl+Return both commits "603" from the open editor and starts the send.
    QTest::keyClick(row, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(host.sends, 1);
    EXPECT_EQ(view->Chain().Outgoing().size(), 3u);  // rows 1 to 3, one part each

    // The send fails without a modem; its dialog gives the window back.
    ASSERT_NE(view->Progress(), nullptr);
    // The chain goes inactive once the send has failed without a controller.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !view->Chain().Active(); }, 5000));
    // Cancel hides the progress dialog, which leaves the window free to be used again.
    view->Progress()->m_btnCancel->click();
    ASSERT_FALSE(view->Progress()->isVisible());
    // The window has to be active again before the next key click can reach it.
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == view.get(); }, 5000));
    view->m_edtText->setFocus();
    // Ctrl with keypad Enter sends as well, this time from the text field.
    QTest::keyClick(view->m_edtText, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(host.sends, 2);
    // A failed send leaves the typed text in place.
    EXPECT_EQ(view->m_edtText->toPlainText(), QStringLiteral("ab\nc"));
}

}  // namespace
