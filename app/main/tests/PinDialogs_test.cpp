// The PIN and PUK dialogs: input rules, the order of the PUK checks, and what
// they keep when they close.

#include "StatusLogic.h"
#include "uPINBlock.h"
#include "uPINDlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace tessaro;

// Keys outside 0-9 are dropped and a ninth digit is refused. So "12ab3-4 5+6789" leaves "12345678"
// and the final 9 is lost. Backspace then removes the last digit.
TEST(PinDialog, EditsTakeOnlyDigitsAtMostEightMasked)
{
    TfPINDlg pin;
    TfPINBlock puk;
    for (QLineEdit *edit : {pin.Edit1, puk.edtPukCode, puk.edtNewPinCode, puk.edtConfirmPinCode}) {
        QTest::keyClicks(edit, QStringLiteral("12ab3-4 5+6789"));
        EXPECT_EQ(edit->text(), QStringLiteral("12345678")) << edit->objectName().toStdString();
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        QTest::keyClick(edit, Qt::Key_Backspace);
        EXPECT_EQ(edit->text(), QStringLiteral("1234567"));
    }
}

TEST(PinDialog, OkNeedsFourDigitsAndThePinIsKeptOnClose)
{
    TfPINDlg dialog;
    // The side picks the card label: 1 gives the CDMA UIM text, 0 the HSPA SIM text.
    dialog.SetSide(1);
    EXPECT_EQ(dialog.m_stcType->text(), QStringLiteral("CDMA - UIM"));
    dialog.SetSide(0);
    EXPECT_EQ(dialog.m_stcType->text(), QStringLiteral("HSPA - SIM"));

    int result = -1;
    // exec() blocks in its own event loop. A zero-delay timer lets the typing run inside that
    // loop.
    QTimer::singleShot(0, &dialog, [&] {
        QTest::keyClicks(dialog.Edit1, QStringLiteral("123"));
        // Return with three digits does not accept. A fourth digit makes Return accept.
        QTest::keyClick(dialog.Edit1, Qt::Key_Return);  // too short: stays open
        EXPECT_TRUE(dialog.isVisible());
        QTest::keyClicks(dialog.Edit1, QStringLiteral("4"));
        QTest::keyClick(dialog.Edit1, Qt::Key_Return);
    });
    result = dialog.exec();
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(dialog.PIN(), "1234");

    // Closed without OK: not accepted, the typed text still kept.
    QTimer::singleShot(0, &dialog, [&] {
        QTest::keyClicks(dialog.Edit1, QStringLiteral("99"));
        dialog.VsButton2->click();
    });
    EXPECT_NE(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.PIN(), "99");
}

TEST(PukDialog, ChecksInOrderAndReturnMovesThroughTheEdits)
{
    TfPINBlock dialog;
    std::vector<QString> errors;
    // Errors are collected instead of shown, so each attempt can be checked for exactly which
    // message it produced.
    dialog.showError = [&](const QString &text) { errors.push_back(text); };

    // Types each field and presses Return, checking that focus moves to the next edit. If the
    // dialog is still open, it clicks VsButton1, then returns exec's result. The error list is
    // cleared first.
    auto attempt = [&](const char *pukText, const char *newPin, const char *confirm) {
        errors.clear();
        int result = -1;
        QTimer::singleShot(0, &dialog, [&] {
            QTest::keyClicks(dialog.edtPukCode, QString::fromLatin1(pukText));
            QTest::keyClick(dialog.edtPukCode, Qt::Key_Return);
            EXPECT_EQ(dialog.focusWidget(), dialog.edtNewPinCode);
            QTest::keyClicks(dialog.edtNewPinCode, QString::fromLatin1(newPin));
            QTest::keyClick(dialog.edtNewPinCode, Qt::Key_Return);
            EXPECT_EQ(dialog.focusWidget(), dialog.edtConfirmPinCode);
            QTest::keyClicks(dialog.edtConfirmPinCode, QString::fromLatin1(confirm));
            QTest::keyClick(dialog.edtConfirmPinCode, Qt::Key_Return);
            if (dialog.isVisible())
                dialog.VsButton1->click();
        });
        result = dialog.exec();
        return result;
    };

    // A seven-digit PUK fails on the eight-digit rule even though the two PINs match.
    EXPECT_NE(attempt("1234567", "1234", "1234"), QDialog::Accepted);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], QStringLiteral("The PIN CODE should use the eight numbers"));

    attempt("12345678", "1234", "12345");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], QStringLiteral("Confirm PIN code is different from New PIN code"));

    // Matching three-digit PINs fail on the minimum-length rule.
    attempt("12345678", "123", "123");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], QStringLiteral("The PIN CODE should use more than the four numbers"));

    attempt("12345678", "", "");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], QStringLiteral("Please Input New PIN code"));

    // The final attempt ends with NewPIN "4321", not the earlier PINs with digits appended, so the
    // edits start empty on each exec. PUK() and NewPIN() keep the accepted values.
    EXPECT_EQ(attempt("12345678", "4321", "4321"), QDialog::Accepted);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(dialog.PUK(), "12345678");
    EXPECT_EQ(dialog.NewPIN(), "4321");
}
