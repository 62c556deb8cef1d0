#pragma once

// The settings window offscreen with the real UMTS controller, which talks
// through libHELM.so to the emulated modem, and a store in a temporary
// directory.

#include "ControllerFixture.h"
#include "DMUnit.h"
#include "SettingsHost.h"
#include "UMTSOperations.h"
#include "uPINDlg.h"
#include "uSettingsViewDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

namespace tessaro::testing {

// The surroundings of the window: the operations over the controller under
// test, a store in a temporary directory, message boxes recorded and the PIN
// dialog answered.
class TestHost : public TSettingsHost {
public:
    explicit TestHost(FakeMainWindow &link) : link_(link) {}

    TUMTSOperations *umts = nullptr;
    TDM *store = nullptr;
    std::string pinAnswer;  // empty: the PIN dialog is cancelled
    std::vector<QString> boxes;
    int cdmaChanges = 0;
    std::optional<int> confirmedType;

    TUMTSOperations *UMTS() override { return umts; }
    TDM *Store() override { return store; }
    int RunModal(QDialog &dialog) override
    {
        if (auto *box = qobject_cast<QMessageBox *>(&dialog)) {
            boxes.push_back(box->text());
            return QMessageBox::Ok;
        }
        if (auto *pin = qobject_cast<TfPINDlg *>(&dialog)) {
            pin->Edit1->setText(QString::fromStdString(pinAnswer));
            pin->done(pinAnswer.empty() ? QDialog::Rejected : QDialog::Accepted);
            return pin->result();
        }
        return QDialog::Rejected;
    }
    void ShowWaiting(const QString &) override { link_.waitingDialogShowing = true; }
    void CloseWaiting() override { link_.waitingDialogShowing = false; }
    void CDMAProfilesChanged() override { ++cdmaChanges; }
    void ConnectionTypeConfirmed(int type) override { confirmedType = type; }
    void ApplyWindowOptions(bool, bool, int) override {}

private:
    FakeMainWindow &link_;
};

class SettingsWindow : public ControllerTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        store = std::make_unique<TDM>(std::filesystem::path(dir.path().toStdString()) / "UserDatabase.db",
                                      dir.path().toStdString());
        ASSERT_TRUE(store->IsConnected());
        host.store = store.get();
        makeUMTS();
        // The main window's part: every result goes to the operations.
        operations.Attach(umts.get());
        window.onResult = [this](const TUMTSResult &result) {
            ++resultsDelivered;
            operations.Deliver(result);
        };
        umts->StartWorker();
        ASSERT_TRUE(waitForUMTSState(csIdle));
        host.umts = &operations;
    }
    void TearDown() override
    {
        dialog.reset();
        window.onResult = nullptr;
        operations.Detach();
        umts.reset();
    }

    // Serves the controller's sends to the fake main window and the Qt
    // events (results to the window) until `condition` holds.
    bool Pump(const std::function<bool()> &condition, std::chrono::milliseconds timeout = 10s)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            window.PumpFor(2ms);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }
    bool HasBox(const QString &text)
    {
        return std::find(host.boxes.begin(), host.boxes.end(), text) != host.boxes.end();
    }

    TfSettingsViewDlg &Open(const TConfigInfo_Type &config = {})
    {
        dialog = std::make_unique<TfSettingsViewDlg>(host);
        dialog->SetConfig(config);
        const int before = resultsDelivered;
        dialog->show();
        // The PIN state asked for at show time has been answered.
        EXPECT_TRUE(Pump([&] { return resultsDelivered > before; }));
        return *dialog;
    }

    QTemporaryDir dir;
    std::unique_ptr<TDM> store;
    TestHost host{window};
    TUMTSOperations operations;
    int resultsDelivered = 0;
    std::unique_ptr<TfSettingsViewDlg> dialog;
};

}  // namespace tessaro::testing
