// The phonebook window offscreen: names of its controls, the keyboard, the
// typed name limits, the list with the phonebook's limit of entries, and the
// hold on save and delete while a SIM request is out.

#include "QtText.h"
#include "StoreTestSupport.h"
#include "uPhoneBookView.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace tessaro {
namespace {

// Records each write and delete request in `writes` and `deletes` instead of sending it anywhere,
// so a test can check exactly what the window asked of the SIM. `Ready`, `Info` and `Entries`
// return whatever the test has put in the public fields.
class FakeSim : public TSimPhonebook {
public:
    bool Ready() const override { return ready; }
    TPBInfo Info() const override { return info; }
    TArGet_list_type Entries() const override { return entries; }
    void RequestWrite(const TPBEntry &entry) override { writes.push_back(entry); }
    void RequestDelete(std::uint32_t record) override { deletes.push_back(record); }

    bool ready = true;
    // The tests read 250 back as the denominator of the USIM count "1/250" and 14 as the
    // typed-name limit in the USIM group.
    TPBInfo info{250, 0, 14};
    TArGet_list_type entries;
    std::vector<TPBEntry> writes;
    std::vector<std::uint32_t> deletes;
};

// Types any text, as an input method delivers it.
void Type(QWidget *widget, const QString &text)
{
    // Each character goes out as a press and a release that carry only its text, with no key code.
    // Characters with no key of their own, such as "Ł" or "ó", still reach QLineEdit's text input.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &release);
    }
}

class PhonebookViewTest : public ::testing::Test {
protected:
    // Wires the links and both prompt hooks before any test opens the window. Questions then
    // return `answer` and are logged in `asked`, and messages are logged in `told`, instead of
    // showing modal boxes.
    PhonebookViewTest()
    {
        TPhonebookViewLinks links;
        links.showBalloon = [this](const QString &text) { balloons << text; };
        links.writeMessageTo = [this](const QString &number) { messageTo = number; };
        view = std::make_unique<TfrmPhonebookview>(store, sim, links);
        view->answerQuestion = [this](LangKey question) {
            asked.push_back(question);
            return answer;
        };
        view->showMessage = [this](LangKey message) { told.push_back(message); };
    }

    // `OpenWith` runs before `show`, because `showEvent` runs `FormShow`, which loads the logic
    // and puts focus on the name field.
    void Open(const QString &number = {})
    {
        view->OpenWith(number);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    void SelectGroup(int index)
    {
        // QComboBox emits `activated` only for user choices, not for `setCurrentIndex`. The signal
        // is emitted here by hand to reach `m_CboGroupChange`.
        view->m_CboGroup->setCurrentIndex(index);
        emit view->m_CboGroup->activated(index);
    }
    // Sets only the current index and emits no `clicked`, so the logic learns of the row only
    // through a later key press or an explicit `clicked`.
    void SelectRow(int row) { view->m_gridUserInfo->setCurrentIndex(view->m_gridUserInfo->model()->index(row, 0)); }
    int Rows() const { return view->m_gridUserInfo->model()->rowCount(); }

    test::TempDirectory directory;
    TDM store{directory.path() / kDatabaseFileName, directory.path()};
    FakeSim sim;
    std::unique_ptr<TfrmPhonebookview> view;
    bool answer = true;
    std::vector<LangKey> asked;
    std::vector<LangKey> told;
    QStringList balloons;
    QString messageTo;
};

// Captions and accessible names are set in `ApplyCaptions`, which `FormShow` repeats on every
// show, so the check runs after `Open`.
TEST_F(PhonebookViewTest, EveryControlCarriesItsNameAndAnAccessibleName)
{
    Open();
    for (const char *name : {"m_CboGroup", "m_gridUserInfo", "m_edtUserName", "m_edtPhoneNo", "m_edtFind",
                             "m_btnSearch", "m_btnOK", "m_btnDel", "m_btnSMS", "m_btnClose", "btnClose",
                             "m_stcCount"}) {
        auto *control = view->findChild<QWidget *>(QLatin1String(name));
        ASSERT_NE(control, nullptr) << name;
        EXPECT_FALSE(control->accessibleName().isEmpty()) << name;
    }
    EXPECT_NE(view->findChild<QObject *>(QStringLiteral("CopyToSim1")), nullptr);
    // The selector holds one item for each group name the logic reports; three here.
    EXPECT_EQ(view->m_CboGroup->count(), 3);
    EXPECT_EQ(view->m_CboGroup->currentIndex(), kSelectorPC);
    EXPECT_EQ(view->m_stcCount->text(), QStringLiteral("0"));
}

TEST_F(PhonebookViewTest, KeyboardAloneAddsPicksAndDeletesAnEntry)
{
    // The number passed to `OpenWith` lands in the number field before anything is typed.
    Open(QStringLiteral("+48601"));
    EXPECT_EQ(view->m_edtPhoneNo->text(), QStringLiteral("+48601"));
    view->m_edtUserName->setFocus();
    Type(view->m_edtUserName, QStringLiteral("Łucja"));
    // Return in the name field is caught by the view's event filter and only moves focus on.
    QTest::keyClick(view->m_edtUserName, Qt::Key_Return);
    EXPECT_TRUE(view->m_edtPhoneNo->hasFocus());
    // The validator lets through only digits, '#', '*' and '+', so 'a' and '-' are dropped and
    // "+48601" becomes "+4860123".
    QTest::keyClicks(view->m_edtPhoneNo, QStringLiteral("a2-3"));  // only number characters
    EXPECT_EQ(view->m_edtPhoneNo->text(), QStringLiteral("+4860123"));
    // Return in the number field saves through `m_btnOKClick`. The logic then empties the fields
    // and asks for focus on the name.
    QTest::keyClick(view->m_edtPhoneNo, Qt::Key_Return);
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(view->m_stcCount->text(), QStringLiteral("1"));
    EXPECT_TRUE(view->m_edtUserName->text().isEmpty());
    EXPECT_TRUE(view->m_edtUserName->hasFocus());

    view->m_gridUserInfo->setFocus();
    SelectRow(0);
    // Return on the list picks the current row into the fields and starts editing it.
    QTest::keyClick(view->m_gridUserInfo, Qt::Key_Return);
    EXPECT_EQ(view->m_edtUserName->text(), QStringLiteral("Łucja"));
    EXPECT_TRUE(view->Logic().Editing());

    // Delete on the list runs `m_btnDelClick`, which asks first; `answer` is true, so the entry
    // goes.
    QTest::keyClick(view->m_gridUserInfo, Qt::Key_Delete);
    EXPECT_EQ(asked, (std::vector<LangKey>{LangKey::IDI_DELETE_ASK}));
    EXPECT_EQ(Rows(), 0);
    EXPECT_TRUE(sim.deletes.empty());  // a PC entry

    // Escape reaches QDialog's default handling, which rejects and hides the window.
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_FALSE(view->isVisible());
}

TEST_F(PhonebookViewTest, TypedNameStopsAtTheGroupsLimit)
{
    Open();
    view->m_edtUserName->setFocus();
    // Forty typed characters stop at 32 in the PC group.
    QTest::keyClicks(view->m_edtUserName, QString(40, QLatin1Char('a')));
    EXPECT_EQ(view->m_edtUserName->text().size(), 32);

    SelectGroup(kSelectorUSIM);
    view->m_edtUserName->setFocus();
    QTest::keyClicks(view->m_edtUserName, QString(20, QLatin1Char('b')));
    EXPECT_EQ(view->m_edtUserName->text().size(), 14);  // the SIM's name length
    view->m_edtUserName->clear();
    // `Type` is used because 'ó' has no key code; with a limit of 6 UCS-2 characters the name
    // stops after "Józef ".
    Type(view->m_edtUserName, QStringLiteral("Józef Wójcik"));
    EXPECT_EQ(view->m_edtUserName->text(), QStringLiteral("Józef "));  // 14 / 2 - 1 as UCS-2

    // A longer name picked from the list can still be shortened.
    ASSERT_TRUE(store.UserInfoInsert(test::Entry(std::string(40, 'c'), "1", 1)));
    SelectGroup(kSelectorPC);
    view->m_gridUserInfo->setFocus();
    SelectRow(0);
    // Space on the list picks the row, filling the name field with all 40 characters.
    QTest::keyClick(view->m_gridUserInfo, Qt::Key_Space);
    view->m_edtUserName->setFocus();
    view->m_edtUserName->end(false);
    // The text shrinks from 40 to 39, so `m_edtUserNameEdited` accepts it even though 39 is over
    // the limit.
    QTest::keyClick(view->m_edtUserName, Qt::Key_Backspace);
    EXPECT_EQ(view->m_edtUserName->text().size(), 39);
    // 40 is longer than the accepted 39, so the edit is reverted to the 39 characters.
    QTest::keyClick(view->m_edtUserName, Qt::Key_D);
    EXPECT_EQ(view->m_edtUserName->text().size(), 39);
}

TEST_F(PhonebookViewTest, SaveAndDeleteWaitForTheSimResult)
{
    // Creates the three groups so that the entry's group id 2 belongs to the USIM selector; "7" is
    // the SIM record number used by the delete.
    ASSERT_TRUE(store.GroupInfoInit("ALL GROUP") && store.GroupInfoInsert("PC") && store.GroupInfoInsert("USIM"));
    ASSERT_TRUE(store.UserInfoInsert(test::Entry("Celina", "+48603", 2, "7")));
    Open();
    SelectGroup(kSelectorUSIM);
    EXPECT_EQ(view->m_stcCount->text(), QStringLiteral("1/250"));
    SelectRow(0);
    // The delete goes out as `RequestDelete(7)`. The logic then awaits the result, and
    // `LoadFromLogic` disables OK and Delete.
    view->m_btnDel->click();
    EXPECT_EQ(sim.deletes, (std::vector<std::uint32_t>{7}));
    EXPECT_FALSE(view->m_btnOK->isEnabled());
    EXPECT_FALSE(view->m_btnDel->isEnabled());

    // A failed result frees both buttons. Its message is posted with a zero-time timer, so the
    // test has to wait for it.
    view->OnSimResult(TSimChange::Deleted, false);
    EXPECT_TRUE(view->m_btnOK->isEnabled());
    EXPECT_TRUE(view->m_btnDel->isEnabled());
    EXPECT_TRUE(balloons.isEmpty());  // a failure is not announced as done
    EXPECT_TRUE(QTest::qWaitFor([this] { return !told.empty(); }, 5000));
    EXPECT_EQ(told, (std::vector<LangKey>{LangKey::IDI_PB_DELETE_FAIL}));

    view->m_edtUserName->setText(QStringLiteral("Daria"));
    view->m_edtPhoneNo->setText(QStringLiteral("604"));
    // The USIM group sends a new name as a write request instead of storing it at once.
    view->m_btnOK->click();
    ASSERT_EQ(sim.writes.size(), 1u);
    EXPECT_EQ(std::uint32_t{sim.writes[0].id}, 1u);  // a copy: the record is packed
    EXPECT_FALSE(view->m_btnOK->isEnabled());
    // A success frees the buttons and raises exactly one balloon.
    view->OnSimResult(TSimChange::Written, true);
    EXPECT_TRUE(view->m_btnOK->isEnabled());
    EXPECT_EQ(balloons.size(), 1);

    // The port goes away with a request out: the window closes and frees them.
    view->m_edtUserName->setText(QStringLiteral("Ewa"));
    view->m_edtPhoneNo->setText(QStringLiteral("605"));
    view->m_btnOK->click();
    EXPECT_FALSE(view->m_btnDel->isEnabled());
    // With a write still out, `CloseForLostPort` hides the window and re-enables the buttons by
    // itself, without a result arriving.
    view->CloseForLostPort();
    EXPECT_FALSE(view->isVisible());
    EXPECT_TRUE(view->m_btnDel->isEnabled());
}

TEST_F(PhonebookViewTest, ChangeAppliesToThePickedEntryAfterTheCurrentRowMoved)
{
    ASSERT_TRUE(store.UserInfoInsert(test::Entry("Adam", "601", 1)));
    ASSERT_TRUE(store.UserInfoInsert(test::Entry("Bartek", "602", 1)));
    Open();
    view->m_gridUserInfo->setFocus();
    SelectRow(0);
    QTest::keyClick(view->m_gridUserInfo, Qt::Key_Return);
    // A single downward wheel notch over the focused list moves the current row from 0 to 1. The
    // picked entry stays row 0.
    QWheelEvent wheel(QPointF(10, 10), view->m_gridUserInfo->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view->m_gridUserInfo->viewport(), &wheel);
    ASSERT_EQ(view->m_gridUserInfo->currentIndex().row(), 1);

    view->m_edtUserName->setText(QStringLiteral("Adam Nowak"));
    // `Save` is told the current row (1), yet with this answer the picked entry "Adam" is the one
    // renamed.
    answer = false;  // No: change the picked entry
    view->m_btnOK->click();
    EXPECT_EQ(asked, (std::vector<LangKey>{LangKey::IDI_PB_SAVE}));
    std::vector<std::string> names;
    for (const auto &entry : store.UserInfoList())
        names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Adam Nowak", "Bartek"}));
}

TEST_F(PhonebookViewTest, MenuKeyCopiesTheCurrentEntryToTheSim)
{
    ASSERT_TRUE(store.UserInfoInsert(test::Entry("Adam", "601", 1)));
    ASSERT_TRUE(store.UserInfoInsert(test::Entry("Bartek", "602", 1)));
    Open();
    view->m_gridUserInfo->setFocus();
    SelectRow(1);
    // Keyboard reason: the event filter records it, so the menu targets the current row, not the
    // row under the point.
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(5, 5), view->m_gridUserInfo->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(view->m_gridUserInfo, &menu);
    ASSERT_TRUE(QTest::qWaitFor([this] { return view->m_popMenu->isVisible(); }, 5000));
    EXPECT_EQ(view->CopyToSim1->text(), QLangText(LangKey::IDI_MENU_COPYTOSIM));
    // `trigger` runs `CopyToSim1Click` with the row saved at popup time, 1; the menu stays open
    // until closed here.
    view->CopyToSim1->trigger();
    view->m_popMenu->close();
    ASSERT_EQ(sim.writes.size(), 1u);
    EXPECT_EQ(sim.writes[0].nameLength, 12);  // "Bartek", two bytes a character
    // The copy also adds one entry under group id 2 in the store.
    EXPECT_EQ(store.GetUserInfoCountToGroupID(2), 1);
}

TEST_F(PhonebookViewTest, SimEntriesWaitUntilTheSimPhonebookHasBeenRead)
{
    // With the SIM not read yet, save and delete in the USIM group each end in
    // `IDI_PB_SIM_LOADING`, with no question and no request.
    sim.ready = false;
    sim.info = {};
    Open();
    ASSERT_TRUE(store.UserInfoInsert(test::Entry("Celina", "603", 2, "1")));
    SelectGroup(kSelectorUSIM);
    SelectRow(0);
    view->m_btnDel->click();
    view->m_edtUserName->setText(QStringLiteral("Daria"));
    view->m_edtPhoneNo->setText(QStringLiteral("604"));
    view->m_btnOK->click();
    EXPECT_EQ(told, (std::vector<LangKey>{LangKey::IDI_PB_SIM_LOADING, LangKey::IDI_PB_SIM_LOADING}));
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(store.GetUserInfoCount(), 1);
    EXPECT_TRUE(sim.writes.empty() && sim.deletes.empty());
}

TEST_F(PhonebookViewTest, WriteAMessageHandsTheNumberOverAndCloses)
{
    ASSERT_TRUE(store.UserInfoInsert(test::Entry("Adam", "+48601", 1)));
    Open();
    // With no current row, `MessageNumber` yields nothing and the window stays open.
    view->m_btnSMS->click();  // nothing picked
    EXPECT_TRUE(messageTo.isEmpty());
    SelectRow(0);
    // `SelectRow` emits no `clicked`, so the signal is sent here to pick the row in the logic.
    emit view->m_gridUserInfo->clicked(view->m_gridUserInfo->currentIndex());
    // The window closes first, then the number goes to `writeMessageTo`.
    view->m_btnSMS->click();
    EXPECT_EQ(messageTo, QStringLiteral("+48601"));
    EXPECT_FALSE(view->isVisible());
}

TEST_F(PhonebookViewTest, FiveHundredEntriesLoadSearchAndScroll)
{
    {
        // Rows go straight into the database file in one transaction, so only the window's own
        // loading is timed.
        SQLite::Database file((directory.path() / kDatabaseFileName).string(), SQLite::OPEN_READWRITE);
        SQLite::Transaction bulk(file);
        for (int i = 0; i < kPhonebookEntryLimit; ++i)
            file.exec("INSERT INTO UserInfo (UI_NAME, UI_PHONENUMBER, GI_ID) VALUES ('Osoba " + std::to_string(i) +
                      "', '+48600" + std::to_string(100000 + i) + "', 1)");
        bulk.commit();
    }
    QElapsedTimer clock;
    clock.start();
    Open();
    // The timings are printed, not asserted; the assertions cover only counts and rows.
    const qint64 shown = clock.restart();
    ASSERT_EQ(Rows(), kPhonebookEntryLimit);
    EXPECT_EQ(view->m_stcCount->text(), QStringLiteral("500"));

    // Matching ignores case here: "osoba 49" finds "Osoba 49" and "Osoba 490" to "Osoba 499".
    view->m_edtFind->setText(QStringLiteral("osoba 49"));
    QTest::keyClick(view->m_edtFind, Qt::Key_Return);
    const qint64 searched = clock.restart();
    EXPECT_EQ(Rows(), 11);  // 49 and 490 to 499
    EXPECT_TRUE(view->m_edtFind->text().isEmpty());

    // Choosing the PC group again brings back all 500 rows for the scroll.
    SelectGroup(kSelectorPC);
    view->m_gridUserInfo->setFocus();
    SelectRow(0);
    clock.restart();
    // Each wheel event moves the current row by exactly one, whatever the delta size, so 499
    // events go from row 0 to 499. `processEvents` lets the view handle each move before the next
    // event.
    for (int i = 0; i < 499; ++i) {
        QWheelEvent wheel(QPointF(10, 10), view->m_gridUserInfo->viewport()->mapToGlobal(QPointF(10, 10)),
                          QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view->m_gridUserInfo->viewport(), &wheel);
        QCoreApplication::processEvents();
    }
    const qint64 scrolled = clock.elapsed();
    EXPECT_EQ(view->m_gridUserInfo->currentIndex().row(), 499);  // one row a turn
    std::printf("500 entries: shown in %lld ms, searched in %lld ms, 499 wheel steps in %lld ms\n",
                static_cast<long long>(shown), static_cast<long long>(searched), static_cast<long long>(scrolled));
}

}  // namespace
}  // namespace tessaro
