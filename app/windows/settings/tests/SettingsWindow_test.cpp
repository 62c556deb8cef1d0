// The settings window offscreen, driving the real UMTS controller through
// libHELM.so against the emulated modem.

#include "SettingsWindowFixture.h"

using namespace tessaro;
using namespace tessaro::testing;

namespace {

// Pluses after the first are dropped as they are typed, and Button10 sends only a changed centre,
// so the unchanged first save sends nothing.
TEST_F(SettingsWindow, CentrePlusOnlyFirstAndSavedOnlyWhenChanged)
{
    TfSettingsViewDlg &dlg = Open();
    QLineEdit *centre = dlg.general->m_edtCenter;
    EXPECT_EQ(centre->text(), QStringLiteral("+48790998250"));  // the modem's 0x91 number
    centre->clear();
    QTest::keyClicks(centre, QStringLiteral("+48+60"));
    EXPECT_EQ(centre->text(), QStringLiteral("+4860"));
    // A plus typed at the end of a text that already starts with one is discarded.
    QTest::keyClicks(centre, QStringLiteral("+"));
    EXPECT_EQ(centre->text(), QStringLiteral("+4860"));

    // Unchanged: nothing queued. Then two changes, each written once, in order.
    centre->setText(QStringLiteral("+48790998250"));
    dlg.general->Button10->click();
    centre->setText(QStringLiteral("+48600111222"));
    dlg.general->Button10->click();
    ASSERT_TRUE(Pump([&] { return umtsModem.state().serviceCentre == "+48600111222"; }));
    centre->setText(QStringLiteral("0601"));
    dlg.general->Button10->click();
    ASSERT_TRUE(Pump([&] { return umtsModem.state().serviceCentre == "0601"; }));
    // Exactly two of these requests reached the modem: one for each change and none for the
    // unchanged save.
    EXPECT_EQ(requestsOf(kWCDMAPort, 210, 10), 2u);
}

TEST_F(SettingsWindow, SearchFillsTheListAndAChosenNetworkIsConfirmed)
{
    // The emulated search finishes after two polls with three networks, the second being the
    // forbidden one.
    umtsModem.update([](modemsim::VendorState &s) {
        s.searchPollsToFinish = 2;
        s.plmns = {{1, {2, 6, 0}, {0, 1, 15}, 2}, {3, {2, 6, 0}, {0, 3, 15}, 2}, {1, {2, 6, 2}, {0, 2, 15}, 0}};
    });
    TfSettingsViewDlg &dlg = Open();
    dlg.network->rbtnManualNetworkSelection->click();
    dlg.network->cbxConnectionType->setCurrentIndex(1);  // "3G Only": searched with mode 14
    dlg.network->btnNetworkSearch->click();
    QAbstractItemModel *rows = dlg.network->lsvNetworkList->model();
    // The rows arrive only once the search result is delivered, so the test pumps until there are
    // three; by then the tabs are enabled again.
    ASSERT_TRUE(Pump([&] { return rows->rowCount() == 3; }));
    EXPECT_EQ(umtsModem.state().searchMode, 14);
    EXPECT_TRUE(dlg.pgCtrlUMTSAndCDMA->isEnabled());
    EXPECT_EQ(rows->index(0, 0).data().toString(), QStringLiteral("PLUS"));
    EXPECT_EQ(rows->index(2, 0).data().toString(), QStringLiteral("Vodafone"));
    EXPECT_EQ(rows->index(2, 3).data().toString(), QStringLiteral("  2G"));

    // The forbidden network cannot be saved.
    QTableView *list = dlg.network->lsvNetworkList;
    list->setCurrentIndex(rows->index(1, 0));
    // Save stays disabled while the forbidden row is current and becomes enabled on a selectable
    // one.
    EXPECT_FALSE(dlg.network->btnNetworkSelectionSave->isEnabled());
    list->setCurrentIndex(rows->index(2, 0));
    ASSERT_TRUE(dlg.network->btnNetworkSelectionSave->isEnabled());
    dlg.network->btnNetworkSelectionSave->click();
    ASSERT_TRUE(Pump([&] { return HasBox(QStringLiteral("The network selection was successful.")); }));
    const std::array<std::uint8_t, 9> chosen{1, 2, 2, 6, 2, 0, 2, 15, 0};
    EXPECT_EQ(umtsModem.state().lastSelection, chosen);
    // The manual selection is recorded in the window's config once the modem has confirmed it.
    EXPECT_TRUE(dlg.Config().UMTS.NetworkManualSelection);
    EXPECT_EQ(requestsOf(kWCDMAPort, 207, 13), 1u);
}

TEST_F(SettingsWindow, EnablingThePINWithAWrongOneFlipsTheBoxBack)
{
    TfSettingsViewDlg &dlg = Open();
    QCheckBox *enable = dlg.tool->cbxPinEnableU;
    // At show time the window asks for the PIN state; with the PIN off, the box starts unchecked
    // and the change-PIN box disabled.
    ASSERT_FALSE(enable->isChecked());  // PIN state 1 at show time
    EXPECT_FALSE(dlg.tool->chbNewPinInsertCheckU->isEnabled());

    host.pinAnswer = "9999";
    enable->click();
    // The whole window is disabled while the card checks the PIN and is enabled again when the
    // answer arrives.
    EXPECT_FALSE(dlg.isEnabled());
    ASSERT_TRUE(Pump([&] { return dlg.isEnabled(); }));
    // The card refused 9999, so the box flips back and the card's PIN stays off.
    EXPECT_FALSE(enable->isChecked());
    EXPECT_FALSE(umtsModem.state().card.pinEnabled);

    host.pinAnswer = "1234";
    enable->click();
    ASSERT_TRUE(Pump([&] { return dlg.isEnabled(); }));
    EXPECT_TRUE(enable->isChecked());
    EXPECT_TRUE(umtsModem.state().card.pinEnabled);
    EXPECT_TRUE(dlg.tool->chbNewPinInsertCheckU->isEnabled());

    // Cancelling the PIN dialog leaves everything as it was.
    host.pinAnswer.clear();
    // A cancelled PIN dialog sends nothing, so the window is never disabled and the box keeps its
    // state.
    enable->click();
    EXPECT_TRUE(enable->isChecked());
    EXPECT_TRUE(dlg.isEnabled());
}

TEST_F(SettingsWindow, ChangingThePINVerifiesTheOldOneFirstAndChecksTheNewOne)
{
    umtsModem.update([](modemsim::VendorState &s) { s.card.pinEnabled = true; });
    TfSettingsViewDlg &dlg = Open();
    TToolPage &tool = *dlg.tool;
    ASSERT_TRUE(tool.cbxPinEnableU->isChecked());  // PIN state 3 at show time
    ASSERT_TRUE(tool.chbNewPinInsertCheckU->isEnabled());

    // A wrong current PIN: the box unchecks itself once the card refused it.
    host.pinAnswer = "9999";
    // The new-PIN field is enabled at once, before the old PIN is verified; the card's refusal
    // unchecks the box and disables the field again.
    tool.chbNewPinInsertCheckU->click();
    EXPECT_TRUE(tool.edtNewPinCodeU->isEnabled());
    ASSERT_TRUE(Pump([&] { return !tool.chbNewPinInsertCheckU->isChecked(); }));
    EXPECT_FALSE(tool.edtNewPinCodeU->isEnabled());

    host.pinAnswer = "1234";
    const int before = resultsDelivered;
    tool.chbNewPinInsertCheckU->click();
    ASSERT_TRUE(Pump([&] { return resultsDelivered > before; }));  // verified
    ASSERT_TRUE(tool.chbNewPinInsertCheckU->isChecked());
    const std::tuple<const char *, const char *, const char *> refused[] = {
        {"", "5678", "Please Input PIN code"},
        {"5678", "5679", "Confirm PIN code is different from New PIN code"},
        {"567", "567", "The PIN CODE should use more than the four numbers"},
    };
    // Each invalid pair is refused with its own message box, in the order CheckNewPIN checks them.
    for (const auto &[newPin, confirm, box] : refused) {
        tool.edtNewPinCodeU->setText(QString::fromLatin1(newPin));
        tool.edtConfirmPinCodeU->setText(QString::fromLatin1(confirm));
        tool.btnNewPinSaveU->click();
        EXPECT_TRUE(HasBox(QString::fromLatin1(box))) << box;
    }
    tool.edtNewPinCodeU->setText(QStringLiteral("5678"));
    tool.edtConfirmPinCodeU->setText(QStringLiteral("5678"));
    tool.btnNewPinSaveU->click();
    // A valid new PIN clears the change controls at once, before the modem writes it; only this
    // one change request reaches the modem.
    EXPECT_FALSE(tool.chbNewPinInsertCheckU->isChecked());
    EXPECT_TRUE(tool.edtNewPinCodeU->text().isEmpty());
    ASSERT_TRUE(Pump([&] { return umtsModem.state().card.pin == "5678"; }));
    EXPECT_EQ(requestsOf(kWCDMAPort, 210, 2), 1u);
}

TEST_F(SettingsWindow, ConnectionTypeOrderComesFromTheSavedTypeAndIsConfirmed)
{
    TConfigInfo_Type config;
    config.UMTS.ConnectionType = 2;  // "GPRS Only" saved by an earlier run
    TfSettingsViewDlg &dlg = Open(config);
    // Selecting index 0 sends mode preference 19 with order 1, and the confirmed type 0 replaces
    // the saved 2 in the window's config.
    dlg.network->cbxConnectionType->setCurrentIndex(0);
    dlg.network->btnConnectionTypeSelect->click();
    // The tabs stay disabled until the modem confirms the new type.
    EXPECT_FALSE(dlg.pgCtrlUMTSAndCDMA->isEnabled());
    ASSERT_TRUE(Pump([&] { return host.confirmedType.has_value(); }));
    EXPECT_EQ(*host.confirmedType, 0);
    EXPECT_EQ(umtsModem.state().modePreference, 19);
    EXPECT_EQ(umtsModem.state().modeOrder, 1);
    EXPECT_EQ(dlg.Config().UMTS.ConnectionType, 0);
}

TEST_F(SettingsWindow, ProfileChangesRewriteTheStoreAndTheDefaultGoesToTheModem)
{
    const char *names[] = {"Basic", "Work", "Home", "Travel"};
    for (int i = 0; i < 4; ++i) {
        TUMTSProfileInfoList p{};
        p.flag = 1;
        p.contextNumber = i == 3 ? 1 : 0;
        p.profileName = names[i];
        p.apn = std::string(names[i]) + ".apn";
        ASSERT_TRUE(store->SetUMTSProfileInfo(p));
    }
    TfSettingsViewDlg &dlg = Open();
    TConnectionPage &page = *dlg.connection;
    EXPECT_EQ(page.optMSIEDefConn->currentText(), QStringLiteral("Travel"));
    ASSERT_EQ(page.ConnList->count(), 4);

    page.ConnList->setCurrentRow(2);
    // Deleting Home rewrites the whole store: three rows remain, Travel moves to index 2 with
    // context 1, and its APN is sent to the modem again.
    page.btnDeleteProfile->click();
    int count = 0;
    ASSERT_TRUE(store->GetUMTSProfileInfoList(count));
    ASSERT_EQ(count, 3);
    const TUMTSProfileList stored = store->UMTSProfileList();
    EXPECT_EQ(stored[0].profileName, "Basic");
    EXPECT_EQ(stored[1].profileName, "Work");
    EXPECT_EQ(stored[1].apn, "Work.apn");
    EXPECT_EQ(stored[2].profileName, "Travel");
    EXPECT_EQ(stored[2].contextNumber, 1);
    EXPECT_EQ(page.optMSIEDefConn->currentText(), QStringLiteral("Travel"));
    ASSERT_TRUE(Pump([&] { return umtsModem.state().apn == "Travel.apn"; }));

    // A name that differs only in case is refused; nothing is stored.
    page.btnCreateProfile->click();
    page.entEntryName->setText(QStringLiteral("wORK"));
    page.btnSaveProfile->click();
    EXPECT_TRUE(HasBox(QStringLiteral("You already have the same profile name.")));
    EXPECT_EQ(store->GetUMTSProfileCount(), 3);

    // A new default: context 1 moves and the modem gets its APN.
    page.optMSIEDefConn->setCurrentIndex(1);
    // Saving the default moves context 1 to Work in the store and programs the modem with Work's
    // APN.
    page.btnUMTSDefaultProfileSave->click();
    ASSERT_TRUE(Pump([&] { return umtsModem.state().apn == "Work.apn"; }));
    EXPECT_EQ(store->GetUMTSProfileNameToContextNumber(1), "Work");
}

TEST_F(SettingsWindow, TheFirstProfileAddedIsTheOneInUse)
{
    TfSettingsViewDlg &dlg = Open();
    TConnectionPage &page = *dlg.connection;
    ASSERT_EQ(page.ConnList->count(), 0);
    page.btnCreateProfile->click();
    EXPECT_EQ(page.edtStaticAPN->text(), QStringLiteral("internet"));
    page.entEntryName->setText(QStringLiteral("Mobile"));
    page.edtStaticAPN->setText(QStringLiteral("mobile.apn"));
    page.btnSaveProfile->click();
    // With no profile stored before, the first one added receives context 1 and its APN goes to
    // the modem.
    EXPECT_EQ(page.optMSIEDefConn->currentText(), QStringLiteral("Mobile"));
    EXPECT_EQ(store->GetUMTSProfileNameToContextNumber(1), "Mobile");
    ASSERT_TRUE(Pump([&] { return umtsModem.state().apn == "mobile.apn"; }));

    // A second one is kept in the store too, without taking the first's place.
    page.btnCreateProfile->click();
    page.entEntryName->setText(QStringLiteral("Other"));
    page.btnSaveProfile->click();
    EXPECT_EQ(store->GetUMTSProfileCount(), 2);
    EXPECT_EQ(store->GetUMTSProfileNameToContextNumber(1), "Mobile");
}

TEST_F(SettingsWindow, CDMADefaultShownFromTheStoredNumber)
{
    // Stored number paired with the expected combo index: 0 shows nothing, 2 shows position 1, and
    // 9, past both profiles, falls back to Basic at 0.
    const std::pair<int, int> cases[] = {{0, -1}, {2, 1}, {9, 0}};
    for (const auto &[number, shown] : cases) {
        TConfigInfo_Type config;
        config.CDMA.DefaultProfileNumber = number;
        config.CDMA.Profiles[0] = {"Basic", "#777", "", ""};
        config.CDMA.Profiles[1] = {"Other", "#778", "", ""};
        // Open replaces the previous window, so each case starts with a fresh one.
        TfSettingsViewDlg &dlg = Open(config);
        EXPECT_EQ(dlg.cdma->cbxCDMADefaultProfileSelection->currentIndex(), shown) << number;
        // Delete is enabled only for a default past position 0, since the basic profile cannot be
        // deleted.
        EXPECT_EQ(dlg.cdma->btnCDMADeleteProfile->isEnabled(), shown > 0) << number;
    }
}

TEST_F(SettingsWindow, WithoutAControllerNothingWaitsForAnAnswer)
{
    // With no operations, the PIN, search and type actions must neither block the window nor show
    // the waiting dialog, and the type combo ends at index 0.
    host.umts = nullptr;
    dialog = std::make_unique<TfSettingsViewDlg>(host);
    dialog->show();
    host.pinAnswer = "1234";
    dialog->tool->cbxPinEnableU->click();
    EXPECT_FALSE(dialog->tool->cbxPinEnableU->isChecked());
    dialog->network->rbtnManualNetworkSelection->click();
    dialog->network->btnNetworkSearch->click();
    dialog->network->cbxConnectionType->setCurrentIndex(2);
    dialog->network->btnConnectionTypeSelect->click();
    EXPECT_TRUE(dialog->isEnabled());
    EXPECT_TRUE(dialog->pgCtrlUMTSAndCDMA->isEnabled());
    EXPECT_EQ(dialog->network->cbxConnectionType->currentIndex(), 0);
    EXPECT_FALSE(window.waitingDialogShowing);
}

// Screen readers and UI automation find every control by its name.
TEST_F(SettingsWindow, EveryControlHasItsNameAndAnAccessibleName)
{
    TfSettingsViewDlg &dlg = Open();
    int controls = 0;
    for (QWidget *w : dlg.findChildren<QWidget *>()) {
        if (!qobject_cast<QAbstractButton *>(w) && !qobject_cast<QLineEdit *>(w) && !qobject_cast<QComboBox *>(w) &&
            !qobject_cast<QAbstractItemView *>(w) && !qobject_cast<QTabWidget *>(w))
            continue;
        if (w->parent() && (qobject_cast<QComboBox *>(w->parentWidget()) || qobject_cast<QAbstractItemView *>(w->parentWidget())))
            continue;  // parts of a combo box or a list
        // A combo box's popup list sits one level deeper, with the combo box as its grandparent,
        // so it is skipped as well.
        if (qobject_cast<QAbstractItemView *>(w) && qobject_cast<QComboBox *>(w->parentWidget()->parentWidget()))
            continue;
        ++controls;
        EXPECT_FALSE(w->objectName().isEmpty()) << w->metaObject()->className();
        EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
    }
    // More than forty controls must be found, so a filter that skips too much makes the test fail.
    EXPECT_GT(controls, 40);
}

TEST_F(SettingsWindow, ResultsAfterClosingGoToTheMainWindow)
{
    // Even after the window is rejected and destroyed, a posted PIN-state read still produces a
    // result message for the main window.
    Open().reject();
    dialog.reset();
    const std::size_t before = window.Count(UM_UMTS_RESULT);
    umts->PostRequest(umtsrequest::ReadPINState{});
    ASSERT_TRUE(Pump([&] { return window.Count(UM_UMTS_RESULT) > before; }));
    EXPECT_TRUE(window.Has(UM_UMTS_RESULT, 23));
}

}  // namespace
