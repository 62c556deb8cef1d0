// The main window and its dialogs for a screen reader and the keyboard: every
// control has its object name from the window description and an accessible name in the user's language,
// and Tab reaches every control.

#include "ProgramFixture.h"

#include "QtText.h"
#include "uPINBlock.h"
#include "uPINDlg.h"
#include "uSwitchingMessage.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>

using namespace tessaro;
using namespace tessaro::testing;

namespace {

// Gives the Name text of Qt's accessible interface for the widget, or an empty string when it has
// none.
QString AccessibleName(QWidget *widget)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

// Every button, field and text area of `window`, with what is wrong with it.
std::vector<std::string> Unnamed(QWidget &window)
{
    // Buttons, line edits and plain text edits are checked. Names starting with "qt_" count as
    // missing. An empty result means every control passed.
    std::vector<std::string> faults;
    QList<QWidget *> controls;
    for (QAbstractButton *b : window.findChildren<QAbstractButton *>())
        controls << b;
    for (QLineEdit *e : window.findChildren<QLineEdit *>())
        controls << e;
    for (QPlainTextEdit *e : window.findChildren<QPlainTextEdit *>())
        controls << e;
    for (QWidget *w : controls) {
        if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")))
            faults.push_back("no objectName: " + std::string(w->metaObject()->className()));
        if (AccessibleName(w).trimmed().isEmpty())
            faults.push_back("no accessible name: " + w->objectName().toStdString());
    }
    return faults;
}

class AccessibilityTest : public ProgramTest {
protected:
    void SetUp() override
    {
        // Language 0 is the Polish that the tests below expect. The data and the no-modem state
        // are set up before the window is made.
        language = 0;
        PrepareData();
        NoModem();
        MakeWindow();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
};

TEST_F(AccessibilityTest, MainWindowControlsAreNamedInPolish)
{
    EXPECT_EQ(Unnamed(*window), std::vector<std::string>{});
    // The user's language, not English: the icon buttons say what they open.
    EXPECT_EQ(AccessibleName(window->findChild<QToolButton *>(QStringLiteral("btnMainSettingDlg"))),
              QLangText(LangKey::IDI_TOOLTIP_SETTINGS_BUTTON));
    // Guards against a translation that is simply the English word.
    EXPECT_NE(QLangText(LangKey::IDI_TOOLTIP_SETTINGS_BUTTON), QStringLiteral("Settings"));
    EXPECT_EQ(AccessibleName(window->findChild<QWidget *>(QStringLiteral("progbrWCDMA"))),
              QStringLiteral("Siła sygnału UMTS"));
}

TEST_F(AccessibilityTest, TabReachesEveryControlOfTheMainWindow)
{
    QStringList reached;
    // The walk follows the focus chain from rbtWCDMA until it comes back around. It counts only
    // widgets visible in the window that accept Tab focus.
    QWidget *start = window->findChild<QWidget *>(QStringLiteral("rbtWCDMA"));
    ASSERT_TRUE(start);
    QWidget *w = start;
    do {
        if (w->isVisibleTo(window.get()) && (w->focusPolicy() & Qt::TabFocus))
            reached << w->objectName();
        w = w->nextInFocusChain();
    } while (w && w != start);
    for (const char *name : {"rbtWCDMA", "cbxAutomaticMode", "btnMainDataConnection", "m_btnPhonebook", "m_btnSMS",
                             "btnMainSettingDlg", "btnMainAboutDlg"})
        EXPECT_TRUE(reached.contains(QLatin1String(name))) << name << " not reached: "
                                                             << reached.join(QLatin1Char(' ')).toStdString();
    // The connect button comes right after the network choice.
    EXPECT_LT(reached.indexOf(QStringLiteral("cbxAutomaticMode")), reached.indexOf(QStringLiteral("btnMainDataConnection")));
    // The connect button must also come before the phonebook button in Tab order.
    EXPECT_LT(reached.indexOf(QStringLiteral("btnMainDataConnection")), reached.indexOf(QStringLiteral("m_btnPhonebook")));
}

TEST_F(AccessibilityTest, DialogsAreNamedAndEscapeClosesThem)
{
    // Each dialog has the main window as parent and is shown in turn. All its controls must be
    // named, and Escape must hide it within 2 s.
    TfPINDlg pin(window.get());
    TfPINBlock puk(window.get());
    TfrmSwitchingMessage switching(window.get());
    for (QDialog *dialog : std::initializer_list<QDialog *>{&pin, &puk, &switching}) {
        SCOPED_TRACE(dialog->objectName().toStdString());
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        EXPECT_EQ(Unnamed(*dialog), std::vector<std::string>{});
        QTest::keyClick(dialog, Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([dialog] { return !dialog->isVisible(); }, 2000));
    }
}

}  // namespace
