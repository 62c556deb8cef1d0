#include "PhonebookWindow.h"

#include "ConMain.h"
#include "uPhoneBookView.h"
#include "UMTSSimPhonebook.h"

#include <QPointer>

#include <memory>

namespace tessaro {

namespace {

// What the main window keeps of its phonebook window.
struct TPhonebookSlot {
    std::unique_ptr<TUMTSSimPhonebook> sim;
    QPointer<TfrmPhonebookview> view;
};

TfrmPhonebookview *PhonebookView(TfConMain &window, TPhonebookSlot &slot)
{
    if (!slot.view && window.Store()) {
        TPhonebookViewLinks links;
        links.showBalloon = [&window](const QString &text) { window.ShowTrayBalloon(text); };
        links.writeMessageTo = [&window](const QString &number) { window.OpenSMSWindowWith(number); };
        slot.view = new TfrmPhonebookview(*window.Store(), *slot.sim, std::move(links), &window);
    }
    return slot.view;
}

}  // namespace

void InstallPhonebookWindow(TfConMain &window)
{
    auto slot = std::make_shared<TPhonebookSlot>();
    slot->sim = std::make_unique<TUMTSSimPhonebook>(window.UMTSOperations());
    slot->sim->onResult = [slot = std::weak_ptr<TPhonebookSlot>(slot)](TSimChange change, bool done) {
        if (const auto held = slot.lock(); held && held->view)
            held->view->OnSimResult(change, done);
    };

    window.openPhonebook = [&window, slot](const QString &number) {
        if (TfrmPhonebookview *view = PhonebookView(window, *slot)) {
            view->OpenWith(number);
            window.runModal(*view);
        }
    };
    window.closeMessagingWindows.push_back([slot] {
        if (slot->view)
            slot->view->CloseForLostPort();
    });
}

}  // namespace tessaro
