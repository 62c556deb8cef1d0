// The PIN dialogs' code fields mask what is typed. (The battery pictures after
// the modem or its SIM went away are the session's: SessionRules_test.)

#include "uPINBlock.h"
#include "uPINDlg.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace tessaro;

TEST(PinFields, EachTypedDigitShowsAsAStar)
{
    TfPINDlg pin;
    TfPINBlock puk;
    for (QLineEdit *edit : {pin.Edit1, puk.edtPukCode, puk.edtNewPinCode, puk.edtConfirmPinCode}) {
        SCOPED_TRACE(edit->objectName().toStdString());
        QTest::keyClicks(edit, QStringLiteral("1234"));
        EXPECT_EQ(edit->text(), QStringLiteral("1234"));
        EXPECT_EQ(edit->displayText(), QStringLiteral("****"));
    }
}
