/*
 * Registers the phonebook window with the window directory and connects the session's signals to
 * it. One shared slot holds the context, the SIM adapter and a QPointer to the view. The view is
 * created on the first opening while the store is open, and later openings reuse it. The session's
 * handlers reach the view only while it exists.
 */
#include "PhonebookWindow.h"

#include "ModalRunner.h"
#include "ModemSession.h"
#include "UMTSSimPhonebook.h"
#include "WindowDirectory.h"
#include "uPhoneBookView.h"

#include <QPointer>

#include <memory>

namespace tessaro {

namespace {

// What the program keeps of its phonebook window.
struct TPhonebookSlot {
    explicit TPhonebookSlot(TWindowContext &c) : context(c) {}
    TWindowContext context;
    std::unique_ptr<TUMTSSimPhonebook> sim;
    QPointer<TfrmPhonebookview> view;
};

TfrmPhonebookview *PhonebookView(TPhonebookSlot &slot)
{
    TWindowContext &context = slot.context;
    if (!slot.view && context.Store()) {
        TPhonebookViewLinks links;
        links.showBalloon = [&session = context.session](const QString &text) { session.ShowBalloon(text); };
        links.writeMessageTo = [&windows = context.windows](const QString &number) {
            windows.OpenSoon(TWindowKind::Messages, number);
        };
        slot.view = new TfrmPhonebookview(*context.Store(), *slot.sim, std::move(links), context.parent);
    }
    return slot.view;
}

}  // namespace

void InstallPhonebookWindow(TWindowContext &context)
{
    auto slot = std::make_shared<TPhonebookSlot>(context);
    TModemSession &session = context.session;
    slot->sim = std::make_unique<TUMTSSimPhonebook>(session.Operations());
    // A weak pointer, because the slot owns the adapter that holds this callback: a strong one
    // would keep the slot alive for good.
    slot->sim->onResult = [slot = std::weak_ptr<TPhonebookSlot>(slot)](TSimChange change, bool done) {
        if (const auto held = slot.lock(); held && held->view)
            held->view->OnSimResult(change, done);
    };

    context.windows.Register(TWindowKind::Phonebook, [slot](const QString &number) {
        if (TfrmPhonebookview *view = PhonebookView(*slot)) {
            view->OpenWith(number);
            slot->context.modal.Run(*view);
        }
    });
    // Qt drops these connections when the owner is destroyed: the parent window, or the session
    // when there is none.
    QObject *owner = context.parent ? static_cast<QObject *>(context.parent) : &session;
    QObject::connect(&session, &TModemSession::phonebookChanged, owner, [slot] {
        if (slot->view)
            slot->view->ReloadEntries();
    });
    QObject::connect(&session, &TModemSession::umtsPortLost, owner, [slot] {
        if (slot->view)
            slot->view->CloseForLostPort();
    });
}

}  // namespace tessaro
