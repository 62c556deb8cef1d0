#pragma once

// The phonebook as the bus shows it: the PC group and the SIM's mirror,
// each contact under its store id. Adding and deleting follow the phonebook
// window's order: the store first, then the SIM through the UMTS controller
// (TUMTSSimPhonebook, the window's SIM side), whose answer ends the call.
// The window's displayed list is never touched.
//
// GUI thread.

#include "BusInputRules.h"
#include "BusTypes.h"
#include "UMTSSimPhonebook.h"

#include <QObject>

#include <functional>
#include <optional>
#include <string>

namespace tessaro {

class TDM;
class TUMTSOperations;

// How a change ended: done (with the contact's id), or refused, with the
// reason in the user's language.
struct TBusContactOutcome {
    enum class Kind { Done, NotFound, Refused, Busy, Failed } kind = Kind::Done;
    uint id = 0;
    std::string text;
};

class TBusContacts : public QObject {
    Q_OBJECT
public:
    using Finish = std::function<void(const TBusContactOutcome &)>;

    TBusContacts(TDM &store, TUMTSOperations &operations, QObject *parent = nullptr);

    TBusContactList List(TBusGroup group);
    // The SIM's name length (bytes), 0 until its phonebook was read.
    int SimNameLength() const;
    // `finish` runs once: at once for the PC, after the SIM's answer for
    // the SIM. Arguments are checked already.
    void Add(TBusGroup group, const std::string &name, const std::string &number, Finish finish);
    void Delete(uint id, Finish finish);
    // The UMTS port went away: a SIM request out will never be answered.
    void OnSimLost();

Q_SIGNALS:
    // The phonebook's entries changed: windows showing them reload.
    void changed();

private:
    struct TGroupIds {
        int pc = 1;
        int sim = 2;
    };
    TGroupIds GroupIds(bool create);
    bool SimBusy() const { return static_cast<bool>(pending_); }
    void OnSimResult(TSimChange change, bool done);
    std::optional<uint> NewestId(int groupId, const std::string &name, const std::string &number);

    TDM &store_;
    TUMTSOperations &operations_;
    TUMTSSimPhonebook sim_;

    struct TPendingSim {
        Finish finish;
        uint id = 0;  // the store entry written before the SIM was asked
        bool added = false;
    };
    std::optional<TPendingSim> pending_;
};

}  // namespace tessaro
