// What a screen reader reads of the main window, through the accessibility
// interface as the desktop's bridge reads it: each value label with its
// caption and its value, renewed as the value changes during a demo call;
// and, in Polish, no English name or caption left.

#include "AppPaths.h"
#include "ConMain.h"
#include "DemoModem.h"
#include "DialupService.h"
#include "QtText.h"
#include "StatusWidgets.h"

#include <QAccessible>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>

// Texts in failure messages as text, not as a list of characters.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

using namespace tessaro;

namespace {

QString Read(QWidget *widget, QAccessible::Text what = QAccessible::Name)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(what) : QString();
}

class ScreenReader : public ::testing::Test {
protected:
    void Start(int languageSetting)
    {
        ASSERT_TRUE(dataDir.isValid());
        SetDataDirectoryOverride(dataDir.path().toStdString());
        std::ofstream(dataDir.filePath(QStringLiteral("Config.ini")).toStdString())
            << "[Language]\nLanguage=" << languageSetting << "\n";
        demo = std::make_unique<modemsim::DemoModem>();
        demo->applyEnvironment();
        TStartOptions options;
        options.messageBoxes = false;
        options.suspendHandling = false;
        // As the program does: the note is made before the language file is read.
        options.demoNote = QExtraText("TN_DEMO_NOTE", "Demo: an emulated modem stands in for the real one.");
        options.demoNoteText = [] {
            return QExtraText("TN_DEMO_NOTE", "Demo: an emulated modem stands in for the real one.");
        };
        options.dialupService = [] { return CreateDemoDialupService(); };
        window = std::make_unique<TfConMain>(options);
        window->runModal = [](QDialog &) { return int(QMessageBox::No); };
        window->show();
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

TEST_F(ScreenReader, ValuesAreReadWithTheirCaptionsAndRenewedAsTheyChange)
{
    Start(1);
    TfConMain &w = *window;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return w.UMTSStateNow() == 3 && w.CDMAStateNow() == 3 &&
                   w.lblUmts_network->text() == QStringLiteral("HSDPA") &&
                   w.lblCDMASysMode->text() == QStringLiteral("EVDO") && w.btnMainDataConnection->isEnabled();
        },
        60000));
    EXPECT_EQ(Read(w.lblUmts_network), QStringLiteral("Network mode %1: HSDPA").arg(w.lblUmtsMode->text()));
    EXPECT_EQ(Read(w.lblCDMASysMode), QStringLiteral("Network mode CDMA: EVDO"));
    EXPECT_EQ(Read(w.lblDurationValue), QStringLiteral("Duration"));  // no call: no value

    w.btnMainDataConnection->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.MessageLineText() == QStringLiteral("Connected."); }, 20000));
    EXPECT_EQ(Read(w.m_stcMemo), QStringLiteral("Status message: Connected."));

    // The figures of the call, each with its row and column, as they change.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.lblDurationValue->text() != QStringLiteral("-"); }, 10000));
    const QString first = w.lblDurationValue->text();
    EXPECT_EQ(Read(w.lblDurationValue), QStringLiteral("Duration: ") + first);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.lblDurationValue->text() != first; }, 10000));
    EXPECT_EQ(Read(w.lblDurationValue), QStringLiteral("Duration: ") + w.lblDurationValue->text());
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.lblReceivedRate->text() != QStringLiteral("-"); }, 10000));
    const struct {
        QLabel *label;
        const char *caption;
    } figures[] = {
        {w.lblSentTotal, "Traffic summary, Sent"},
        {w.lblReceivedTotal, "Traffic summary, Receive"},
        {w.lblSentRate, "Current transfer rate, Sent"},
        {w.lblReceivedRate, "Current transfer rate, Receive"},
        {w.lblSentMax, "Max transfer rate, Sent"},
        {w.lblReceivedMax, "Max transfer rate, Receive"},
    };
    for (const auto &figure : figures)
        EXPECT_EQ(Read(figure.label), QLatin1String(figure.caption) + QStringLiteral(": ") + figure.label->text());

    w.btnMainDataDisconnection->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.btnMainDataConnection->isVisible(); }, 15000));
    EXPECT_EQ(Read(w.lblDurationValue), QStringLiteral("Duration"));
}

TEST_F(ScreenReader, ThePolishInterfaceHasNoEnglishNameOrCaption)
{
    Start(0);
    TfConMain &w = *window;
    ASSERT_EQ(QLangText(LangKey::IDI_TOOLTIP_INTERNET_CONNECT_BUTTON), QStringLiteral("Połącz"));
    EXPECT_EQ(w.btnMainDataDisconnection->text(), QStringLiteral("Rozłącz"));
    EXPECT_EQ(Read(w.btnMainDataDisconnection), QStringLiteral("Rozłącz"));
    EXPECT_EQ(Read(w.lblDemo), QStringLiteral("Pokaz: emulowany modem zastępuje prawdziwy."));
    EXPECT_EQ(Read(w.lblDurationValue), QStringLiteral("Czas połączenia"));
}

}  // namespace
