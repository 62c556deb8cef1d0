// A settings window takes only the results of the requests it made itself:
// one that was closed with a request under way leaves the next window alone.

#include "SettingsWindowFixture.h"

using namespace tessaro;
using namespace tessaro::testing;

namespace {

TEST_F(SettingsWindow, ASelectionLeftByAClosedWindowDoesNotAnswerInTheNextOne)
{
    // The modem takes the selection and never confirms it: the answer, a
    // failure, comes after four polls.
    umtsModem.update([](modemsim::VendorState &s) { s.selectionConfirmPolls = -1; });
    TfSettingsViewDlg &first = Open();
    first.network->btnNetworkSelectionSave->click();  // automatic selection
    first.reject();
    dialog.reset();

    // The next window opens before the answer has been handed over.
    TfSettingsViewDlg &second = Open();
    ASSERT_TRUE(Pump([&] { return requestsOf(kWCDMAPort, 207, 25) == 4; }));
    window.PumpFor(100ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(umtsModem.state().lastSelection[0], 0) << "the automatic selection went out";
    EXPECT_TRUE(host.boxes.empty()) << host.boxes.front().toStdString();
    EXPECT_FALSE(second.Config().UMTS.NetworkManualSelection);
}

}  // namespace
