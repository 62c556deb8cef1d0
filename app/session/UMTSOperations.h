#pragma once

// TUMTSOperations: what windows ask of the UMTS controller, as named calls,
// and what it answers, as signals.
//
// Each call queues one request on the controller and returns its id at once
// (kNoRequest while there is no controller: nothing is queued and no result
// follows). The controller runs one request a cycle on its worker and sends
// its result to the main window as message 1351; whoever implements the main
// window's link hands it to Deliver, on the GUI thread, and the matching
// signal carries the id of the request it answers. Every result is emitted
// to everyone connected: a window keeps the ids it issued (TIssuedRequests)
// and lets the others pass, so the result of a request given up by one
// window never answers the next request of another.
//
// GUI thread only. PINs pass through the calls and are wiped once sent; no
// signal and no debug line carries one.

#include "UMTSRequests.h"

#include <QObject>

#include <array>
#include <cstdint>
#include <string>
#include <unordered_set>

namespace tessaro {

class TUMTSModule;

class TUMTSOperations : public QObject {
    Q_OBJECT
public:
    explicit TUMTSOperations(QObject *parent = nullptr);
    ~TUMTSOperations() override;

    // The controller the calls go to; null detaches (before it is freed).
    void Attach(TUMTSModule *controller) { controller_ = controller; }
    void Detach() { controller_ = nullptr; }
    bool Attached() const { return controller_ != nullptr; }

    // ---- Network, mode and PDP ------------------------------------------------
    TRequestId SetModePreference(const TModePreference &preference);  // -> modePreferenceSet
    TRequestId StartNetworkSearch(std::uint8_t modeValue);              // -> networkSearchStarted
    // Waits while the waiting dialog shows.                            // -> networkSearchFinished
    TRequestId WaitForNetworkSearch();
    TRequestId ReadNetworkList();                                       // -> networkListRead
    TRequestId SelectNetwork(const TPLMNSelect &selection);             // -> networkSelected
    // The contexts into the controller's copy, and one context written; no
    // result for either.
    TRequestId ReadPDPContexts();
    TRequestId WritePDPContext(const TPDPContext &context);

    // ---- PIN (the settings page) ------------------------------------------------
    TRequestId VerifyPIN(const std::string &pin);                            // -> pinVerified
    TRequestId ChangePIN(const std::string &oldPin, const std::string &newPin);  // -> pinChanged
    TRequestId EnablePIN(const std::string &pin);                            // -> pinEnabled
    TRequestId DisablePIN(const std::string &pin);                           // -> pinDisabled
    TRequestId ReadPINState();                                               // -> pinStateRead

    // ---- Messages ---------------------------------------------------------------------
    // Sets the controller's service-centre record and writes it to the card.
    TRequestId WriteServiceCentre(const TSMSCenter &centre);  // -> serviceCentreWritten
    // One part: the first 344 bytes of its tSendSMS.
    TRequestId SendMessagePart(const std::array<std::uint8_t, diagpkt::kSendAreaLength> &part);  // -> smsPartSent
    TRequestId PollSendState();      // -> smsSendStateChanged
    TRequestId PollDeliveryState();  // -> smsDeliveryStateChanged
    // Drops a request the controller has not taken yet: it never reaches the
    // modem and has no result. False when it was taken already.
    bool Withdraw(TRequestId request);

    // ---- SIM phonebook ------------------------------------------------------------------
    TRequestId ReadSimPhonebook();                          // -> simPhonebookRead
    TRequestId WriteSimEntry(const TPBEntry &entry);        // -> simEntryWritten
    TRequestId DeleteSimEntry(std::uint32_t record);        // -> simEntryDeleted

    // ---- Records the controller keeps (empty without a controller) ------------
    std::string OwnNumber() const;
    TSMSCenter ServiceCentre() const;
    // The network name of the last status record that carried one.
    std::string RegisteredNetworkName() const;
    // Whether the SIM phonebook read has begun since the worker started, and
    // what it found.
    bool SimPhonebookRead() const;
    TPBInfo SimPhonebookInfo() const;
    TArGet_list_type SimPhonebookEntries() const;
    // Forgets the entries read (the store could not take them).
    void ForgetSimPhonebookEntries();
    // The next message send writes the service centre's text again.
    void ClearSendOk();

    // A result of the controller (message 1351), GUI thread: emits its signal.
    void Deliver(const TUMTSResult &result);

Q_SIGNALS:
    void modePreferenceSet(tessaro::TRequestId request, bool ok);
    void networkSearchStarted(tessaro::TRequestId request, bool ok);
    // false: given up (the waiting dialog was closed, or the port went).
    void networkSearchFinished(tessaro::TRequestId request, bool finished);
    // An empty list unless ok.
    void networkListRead(tessaro::TRequestId request, bool ok, const tessaro::TPLMNList &list);
    void networkSelected(tessaro::TRequestId request, bool ok);

    void pinVerified(tessaro::TRequestId request, bool ok);
    void pinChanged(tessaro::TRequestId request, bool ok);
    // ok also when the check was on (or off) already.
    void pinEnabled(tessaro::TRequestId request, bool ok);
    void pinDisabled(tessaro::TRequestId request, bool ok);
    void pinStateRead(tessaro::TRequestId request, tessaro::TPINState state);

    void serviceCentreWritten(tessaro::TRequestId request);
    void smsPartSent(tessaro::TRequestId request, bool ok);
    void smsSendStateChanged(tessaro::TRequestId request, tessaro::TSMSSendState state);
    void smsDeliveryStateChanged(tessaro::TRequestId request, tessaro::TSMSDeliveryState state);

    // Also for a read the program started on its own; entries the card
    // failed to give are empty records.
    void simPhonebookRead(tessaro::TRequestId request, const tessaro::TArGet_list_type &entries);
    void simEntryWritten(tessaro::TRequestId request, bool ok);
    void simEntryDeleted(tessaro::TRequestId request, bool ok);

private:
    TRequestId Post(TUMTSRequest request);

    TUMTSModule *controller_ = nullptr;
};

// The requests one window issued and still waits for.
class TIssuedRequests {
public:
    // Keeps `request` (kNoRequest is not kept) and returns it.
    TRequestId Add(TRequestId request);
    // Whether `request` is one of them; it is forgotten.
    bool Take(TRequestId request);
    bool Waiting(TRequestId request) const { return ids_.count(request) != 0; }
    bool Empty() const { return ids_.empty(); }
    void Clear() { ids_.clear(); }

private:
    std::unordered_set<TRequestId> ids_;
};

}  // namespace tessaro
