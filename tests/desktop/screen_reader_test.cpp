// What a screen reader reads of the main window, through the accessibility
// interface as the desktop's bridge reads it: each value label with its
// caption and its value, renewed as the value changes during a demo call;
// and, in Polish, no English name or caption left.

#include "ProgramFixture.h"

#include "QtText.h"
#include "StatusWidgets.h"

#include <QAccessible>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <ostream>

// Texts in failure messages as text, not as a list of characters.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

using namespace tessaro;
using namespace tessaro::testing;

namespace {

QString Read(QWidget *widget, QAccessible::Text what = QAccessible::Name)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(what) : QString();
}

class ScreenReader : public ProgramTest {
protected:
    void Start(int languageSetting)
    {
        language = languageSetting;
        // As the program does: the note is made before the language file is read.
        startOptions.demoNote = QExtraText("TN_DEMO_NOTE", "Demo: an emulated modem stands in for the real one.");
        startOptions.demoNoteText = [] {
            return QExtraText("TN_DEMO_NOTE", "Demo: an emulated modem stands in for the real one.");
        };
        dialupService = [] { return CreateDemoDialupService(); };
        modal.hook = [](QDialog &) { return int(QMessageBox::No); };
        ProgramTest::Start();
        window->show();
    }

    template <class T = QLabel>
    T *W(const char *name) const { return Control<T>(name); }
};

TEST_F(ScreenReader, ValuesAreReadWithTheirCaptionsAndRenewedAsTheyChange)
{
    Start(1);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return session->UMTSStateNow() == 3 && session->CDMAStateNow() == 3 &&
                   W("lblUmts_network")->text() == QStringLiteral("HSDPA") &&
                   W("lblCDMASysMode")->text() == QStringLiteral("EVDO") && W<QPushButton>("btnMainDataConnection")->isEnabled();
        },
        60000));
    EXPECT_EQ(Read(W("lblUmts_network")), QStringLiteral("Network mode %1: HSDPA").arg(W("lblUmtsMode")->text()));
    EXPECT_EQ(Read(W("lblCDMASysMode")), QStringLiteral("Network mode CDMA: EVDO"));
    EXPECT_EQ(Read(W("lblDurationValue")), QStringLiteral("Duration"));  // no call: no value

    W<QPushButton>("btnMainDataConnection")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return W("messageLine")->text() == QStringLiteral("Connected."); }, 20000));
    EXPECT_EQ(Read(W("messageLine")), QStringLiteral("Status message: Connected."));

    // The figures of the call, each with its row and column, as they change.
    ASSERT_TRUE(QTest::qWaitFor([&] { return W("lblDurationValue")->text() != QStringLiteral("-"); }, 10000));
    const QString first = W("lblDurationValue")->text();
    EXPECT_EQ(Read(W("lblDurationValue")), QStringLiteral("Duration: ") + first);
    ASSERT_TRUE(QTest::qWaitFor([&] { return W("lblDurationValue")->text() != first; }, 10000));
    EXPECT_EQ(Read(W("lblDurationValue")), QStringLiteral("Duration: ") + W("lblDurationValue")->text());
    ASSERT_TRUE(QTest::qWaitFor([&] { return W("lblReceivedRate")->text() != QStringLiteral("-"); }, 10000));
    const struct {
        QLabel *label;
        const char *caption;
    } figures[] = {
        {W("lblSentTotal"), "Traffic summary, Sent"},
        {W("lblReceivedTotal"), "Traffic summary, Receive"},
        {W("lblSentRate"), "Current transfer rate, Sent"},
        {W("lblReceivedRate"), "Current transfer rate, Receive"},
        {W("lblSentMax"), "Max transfer rate, Sent"},
        {W("lblReceivedMax"), "Max transfer rate, Receive"},
    };
    for (const auto &figure : figures)
        EXPECT_EQ(Read(figure.label), QLatin1String(figure.caption) + QStringLiteral(": ") + figure.label->text());

    W<QPushButton>("btnMainDataDisconnection")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return W<QPushButton>("btnMainDataConnection")->isVisible(); }, 15000));
    EXPECT_EQ(Read(W("lblDurationValue")), QStringLiteral("Duration"));
}

TEST_F(ScreenReader, ThePolishInterfaceHasNoEnglishNameOrCaption)
{
    Start(0);
    ASSERT_EQ(QLangText(LangKey::IDI_TOOLTIP_INTERNET_CONNECT_BUTTON), QStringLiteral("Połącz"));
    EXPECT_EQ(W<QPushButton>("btnMainDataDisconnection")->text(), QStringLiteral("Rozłącz"));
    EXPECT_EQ(Read(W<QPushButton>("btnMainDataDisconnection")), QStringLiteral("Rozłącz"));
    EXPECT_EQ(Read(W("demoBadge")), QStringLiteral("Pokaz: emulowany modem zastępuje prawdziwy."));
    EXPECT_EQ(Read(W("lblDurationValue")), QStringLiteral("Czas połączenia"));
}

}  // namespace
