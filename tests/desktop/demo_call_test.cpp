// The demo as a new user sees it: the main window over the demo modem and the
// demo's dial-up service. Connect brings a call up with its duration, totals
// and rates, and Disconnect ends it; a refusing modem's answer reaches the
// message line in the user's language.

#include "AppPaths.h"
#include "ConMain.h"
#include "DemoModem.h"
#include "DialupService.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "StatusWidgets.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace tessaro;

namespace {

class DemoCallTest : public ::testing::Test {
protected:
    void Start(int languageSetting, modemsim::DemoOptions demoOptions = {})
    {
        ASSERT_TRUE(dataDir.isValid());
        SetDataDirectoryOverride(dataDir.path().toStdString());
        std::ofstream(dataDir.filePath(QStringLiteral("Config.ini")).toStdString())
            << "[Language]\nLanguage=" << languageSetting << "\n";
        demo = std::make_unique<modemsim::DemoModem>(demoOptions);
        demo->applyEnvironment();
        TStartOptions options;
        options.messageBoxes = false;
        options.suspendHandling = false;
        options.demoNote = QStringLiteral("demo");
        options.dialupService = [] { return CreateDemoDialupService(); };
        window = std::make_unique<TfConMain>(options);
        window->runModal = [](QDialog &) { return int(QMessageBox::No); };
        window->show();
    }

    void ConnectWhenReady()
    {
        // Both radios settled: in service, with their modes and signal shown.
        ASSERT_TRUE(QTest::qWaitFor(
            [this] {
                return window->UMTSStateNow() == 3 && window->CDMAStateNow() == 3 &&
                       window->lblUmts_network->text() == QStringLiteral("HSDPA") &&
                       window->lblCDMASysMode->text() == QStringLiteral("EVDO") &&
                       window->progbrWCDMA->position() > 0 && window->progbrCDMA->position() > 0;
            },
            60000));
        ASSERT_TRUE(QTest::qWaitFor([this] { return window->btnMainDataConnection->isEnabled(); }, 10000));
        window->btnMainDataConnection->click();
    }

    void TearDown() override
    {
        if (window)
            window->close();
        window.reset();
        demo.reset();
        ::unsetenv("HELM_DEVICE_DIR");
        ::unsetenv("TESSARO_DEVICE_TABLE");
        SetDataDirectoryOverride({});
    }

    QTemporaryDir dataDir;
    std::unique_ptr<modemsim::DemoModem> demo;
    std::unique_ptr<TfConMain> window;
};

TEST_F(DemoCallTest, ConnectShowsACallWithTrafficAndDisconnectEndsIt)
{
    Start(1);
    ConnectWhenReady();
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->MessageLineText() == QStringLiteral("Connected."); }, 20000))
        << window->MessageLineText().toStdString();
    ASSERT_TRUE(window->btnMainDataDisconnection->isVisible());

    // Duration, totals and rates fill in and move on as the call goes on.
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->lblDurationValue->text() != QStringLiteral("-"); }, 5000));
    window->Post(UM_TRAFFIC_REFRESH, 0, 0);
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->lblReceivedTotal->text() != QStringLiteral("-"); }, 5000));
    const QString firstTotal = window->lblReceivedTotal->text();
    const QString firstDuration = window->lblDurationValue->text();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        window->Post(UM_TRAFFIC_REFRESH, 0, 0);
        return window->lblReceivedTotal->text() != firstTotal &&
               window->lblDurationValue->text() != firstDuration && window->lblReceivedRate->text() != QStringLiteral("-");
    }, 10000));

    window->btnMainDataDisconnection->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window->DataCallHangingUp() && window->btnMainDataConnection->isVisible(); },
                                10000));
    EXPECT_EQ(window->lblDurationValue->text(), QStringLiteral("-"));
    EXPECT_EQ(window->lblReceivedTotal->text(), QStringLiteral("-"));

    // A second call in the same run comes up as the first did.
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->btnMainDataConnection->isEnabled(); }, 10000));
    window->btnMainDataConnection->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->MessageLineText() == QStringLiteral("Connected."); }, 20000))
        << window->MessageLineText().toStdString();
}

TEST_F(DemoCallTest, ARefusedDialShowsTheModemAnswerInPolish)
{
    modemsim::DemoOptions refusing;
    refusing.refuseDials = true;
    Start(2, refusing);  // any setting but 1 is Polish
    ConnectWhenReady();
    ASSERT_TRUE(QTest::qWaitFor(
        [this] {
            return window->MessageLineText() ==
                   QStringLiteral("Modem nie nawiązał połączenia: odpowiedział „NO CARRIER”.");
        },
        20000))
        << window->MessageLineText().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([this] { return window->btnMainDataConnection->isEnabled(); }, 10000));
}

}  // namespace
