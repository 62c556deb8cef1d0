// The main window and its PIN dialogs without a modem: the battery pictures
// after the modem or its SIM went away, and how the code fields mask.

#include "AppPaths.h"
#include "ConMain.h"
#include "MainWindowLink.h"
#include "StatusLogic.h"
#include "uPINBlock.h"
#include "uPINDlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace tessaro;

namespace {

class WindowFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dataDir.isValid());
        SetDataDirectoryOverride(dataDir.path().toStdString());
        const std::string table = dataDir.filePath(QStringLiteral("devices.tsv")).toStdString();
        std::ofstream(table) << "# none\n";
        ::setenv("TESSARO_DEVICE_TABLE", table.c_str(), 1);
        TStartOptions options;
        options.messageBoxes = false;
        options.suspendHandling = false;
        window = std::make_unique<TfConMain>(options);
    }
    void TearDown() override
    {
        window.reset();
        ::unsetenv("TESSARO_DEVICE_TABLE");
        SetDataDirectoryOverride({});
    }

    bool AnyBatteryPictureShown() const
    {
        for (QLabel *l : window->imgBatLevel)
            if (!l->isHidden())
                return true;
        return false;
    }

    QTemporaryDir dataDir;
    std::unique_ptr<TfConMain> window;
};

}  // namespace

TEST_F(WindowFaults, BatteryPicturesStayHiddenAfterPortLossOrMissingSimInEitherBlinkPhase)
{
    for (std::uint32_t message : {UM_SIM_MISSING, UM_UMTS_PORT_LOST}) {
        for (bool pictureShownAtTheEvent : {true, false}) {
            SCOPED_TRACE(std::to_string(message) + (pictureShownAtTheEvent ? " shown" : " blinked off"));
            // An empty battery: the warning blinks the picture.
            for (int i = 0; i < 10; ++i)
                window->ShowBatteryState(0, kPowerBattery);
            ASSERT_TRUE(window->tmrWarringMessageView.isActive());
            ASSERT_TRUE(QTest::qWaitFor([&] { return window->BATWarningTimer.isActive(); }, 2000));
            ASSERT_TRUE(QTest::qWaitFor([&] { return AnyBatteryPictureShown() == pictureShownAtTheEvent; }, 2000));

            window->Send(message, 0, 0);
            EXPECT_FALSE(AnyBatteryPictureShown());
            // Several blink periods later still nothing.
            QElapsedTimer clock;
            clock.start();
            bool shown = false;
            while (clock.elapsed() < 1200 && !shown) {
                QTest::qWait(20);
                shown = AnyBatteryPictureShown();
            }
            EXPECT_FALSE(shown);

            // The next battery report shows the picture again.
            window->ShowBatteryState(3, kPowerBattery);
            EXPECT_TRUE(AnyBatteryPictureShown());
        }
    }
}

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
