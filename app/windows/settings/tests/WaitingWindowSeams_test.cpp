// The waiting window of a network operation comes to the front at every
// status-poll tick while it shows, as it did when the main window ran the
// poll: the whole program against the demo modem, whose network search never
// ends, so that the window stays until it is closed.

#include "ProgramFixture.h"

#include "SettingsWindow.h"
#include "VendorModem.h"
#include "WaitingWindow.h"
#include "SettingsPages.h"
#include "uSettingsViewDlg.h"

#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tessaro;

namespace {

// Counts how often a window is raised.
class RaiseCounter : public QObject {
public:
    int raised = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ZOrderChange)
            ++raised;
        return QObject::eventFilter(watched, event);
    }
};

TfWaitingProgressDlg *ShownWaitingWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *waiting = qobject_cast<TfWaitingProgressDlg *>(widget); waiting && waiting->isVisible())
            return waiting;
    }
    return nullptr;
}

class WaitingWindowSeams : public tessaro::testing::ProgramTest { };

TEST_F(WaitingWindowSeams, EveryStatusPollTickBringsTheWaitingWindowToTheFront)
{
    Start({}, [](modemsim::DemoModem &demo) {
        demo.wcdma().update([](modemsim::VendorState &state) { state.searchPollsToFinish = -1; });
    });
    InstallSettingsWindow(*context);
    window->show();
    ASSERT_TRUE(QTest::qWaitFor([this] { return session->UMTSStateNow() == 3; }, 60000)) << States();

    bool shown = false;
    int raised = 0;
    modal.hook = [&](QDialog &dialog) {
        auto *settings = qobject_cast<TfSettingsViewDlg *>(&dialog);
        if (!settings)
            return int(QDialog::Rejected);
        settings->show();
        // Runs inside the waiting window's own loop, which the search opens.
        QTimer::singleShot(0, settings, [&] {
            TfWaitingProgressDlg *waiting = nullptr;
            shown = QTest::qWaitFor([&] { return (waiting = ShownWaitingWindow()) != nullptr; }, 10000);
            if (!shown)
                return;
            RaiseCounter counter;
            waiting->installEventFilter(&counter);
            QTest::qWait(1700);  // three ticks or more of the 500 ms poll
            waiting->removeEventFilter(&counter);
            raised = counter.raised;
            waiting->reject();
        });
        settings->network->rbtnManualNetworkSelection->click();
        settings->network->btnNetworkSearch->click();
        settings->hide();
        return int(QDialog::Rejected);
    };
    windows->Open(TWindowKind::Settings);
    ASSERT_TRUE(shown) << "the network search showed no waiting window";
    EXPECT_GE(raised, 2) << "the waiting window was not brought to the front at the poll's ticks";
    CloseAndCheckThreads();
}

}  // namespace
