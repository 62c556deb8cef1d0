// The window's prompts when an answer comes from elsewhere (over the bus):
// the prompt is session state while its dialog is open, the answer is taken
// and the dialog closes.

#include "ProgramFixture.h"

#include "uPINDlg.h"

using namespace tessaro;
using namespace tessaro::testing;

TEST_F(ProgramTest, APinGivenElsewhereWhileTheDialogIsOpenIsTakenAndTheDialogCloses)
{
    modemsim::DemoOptions pinDemo;
    pinDemo.simAsksForPin = true;
    Start(pinDemo);
    int pinDialogs = 0;
    bool askedWhileOpen = false;
    bool closedByTheAnswer = false;
    modal.hook = [&](QDialog &dialog) {
        if (qobject_cast<TfPINDlg *>(&dialog)) {
            ++pinDialogs;
            QTimer::singleShot(50, &dialog, [&] {
                askedWhileOpen = session->PromptOpen(TModemSession::PromptPin, TModemSession::kUMTSSide);
                session->AnswerPIN(TModemSession::kUMTSSide, modemsim::DemoModem::kDemoPin);
            });
            // Nobody touches the dialog: only the answer can close it.
            QTimer::singleShot(10000, &dialog, [&dialog] { dialog.done(QDialog::Accepted); });
            const int result = dialog.exec();
            closedByTheAnswer = result == QDialog::Rejected;
            return result;
        }
        return dialog.exec();
    };
    window->show();
    ASSERT_TRUE(BothRadiosInService(60000)) << States();
    EXPECT_EQ(pinDialogs, 1);
    EXPECT_TRUE(askedWhileOpen);
    EXPECT_TRUE(closedByTheAnswer);
    EXPECT_TRUE(demo->wcdma().state().card.pinGiven);
    EXPECT_EQ(session->PromptKindNow(), TModemSession::PromptNone);
    CloseAndCheckThreads();
}
