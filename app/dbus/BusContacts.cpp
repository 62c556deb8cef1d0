/*
 * Carries out list, add and delete requests on the phonebook store for a bus client, and each
 * request answers through a Finish callback. PC contacts finish at once. A SIM contact is first
 * added to or removed from the store, then the change is requested through sim_, and the callback
 * waits in pending_ until OnSimResult or OnSimLost answers it. pending_ holds one request at a
 * time, and changed() is emitted whenever the store is altered.
 */
#include "BusContacts.h"

#include "DMUnit.h"
#include "LanguageTexts.h"
#include "PhonebookLogic.h"
#include "SimPhonebookImport.h"
#include "UMTSOperations.h"

#include <charconv>

namespace tessaro {
namespace {

TBusContactOutcome Outcome(TBusContactOutcome::Kind kind, LangKey reason)
{
    return {kind, 0, LangText(reason)};
}

TBusContactOutcome SimBusyOutcome()
{
    return {TBusContactOutcome::Kind::Busy, 0,
            ExtraText("TN_BUS_ERR_SIM_BUSY",
                      "The SIM card is still busy with the previous change; try again in a moment.")};
}

// Accepts only a whole decimal string from 1 up to the SIM capacity. With capacity 250, "12" gives
// 12, while "12a", "0", "" and "251" give nullopt.
std::optional<std::uint32_t> RecordNumber(const std::string &simIndex, const TPBInfo &info)
{
    std::uint32_t value = 0;
    const char *end = simIndex.data() + simIndex.size();
    const auto [last, error] = std::from_chars(simIndex.data(), end, value);
    if (simIndex.empty() || error != std::errc() || last != end || value < 1 || value > info.capacity)
        return std::nullopt;
    return value;
}

}  // namespace

TBusContacts::TBusContacts(TDM &store, TUMTSOperations &operations, QObject *parent)
    : QObject(parent), store_(store), operations_(operations), sim_(operations)
{
    // Every SIM write or delete result is routed to OnSimResult.
    sim_.onResult = [this](TSimChange change, bool done) { OnSimResult(change, done); };
}

// While the SIM is not ready the length is 0.
int TBusContacts::SimNameLength() const
{
    return sim_.Ready() ? sim_.Info().maxNameLength : 0;
}

// The groups as the phonebook window finds them, made when missing (as its
// first show makes them) only before a write.
TBusContacts::TGroupIds TBusContacts::GroupIds(bool create)
{
    if (create) {
        if (!store_.IsExistGroupName(kAllGroupName))
            store_.GroupInfoInit(kAllGroupName);
        if (!store_.IsExistGroupName(kPCGroupName))
            store_.GroupInfoInsert(kPCGroupName);
        if (!store_.IsExistGroupName(kUSIMGroupName))
            store_.GroupInfoInsert(kUSIMGroupName);
    }
    TGroupIds ids;
    if (const int pc = store_.GetGroupIDToGroupName(kPCGroupName); pc >= 0)
        ids.pc = pc;
    if (const int sim = store_.GetGroupIDToGroupName(kSimGroupName); sim >= 0)
        ids.sim = sim;
    else
        ids.sim = kSimGroupFallbackId;
    return ids;
}

TBusContactList TBusContacts::List(TBusGroup group)
{
    const TGroupIds ids = GroupIds(false);
    // Any other group gives -1, the same value Delete uses to search every entry.
    const int groupId = group == TBusGroup::PC ? ids.pc : group == TBusGroup::Sim ? ids.sim : -1;
    TBusContactList out;
    for (const TPhonebookUserInfo &entry : store_.ReadUserInfoEntries(groupId)) {
        TBusContact contact;
        contact.id = static_cast<uint>(entry.id);
        // Any entry outside the SIM group is reported as "pc".
        contact.group = entry.groupId == ids.sim ? QStringLiteral("sim") : QStringLiteral("pc");
        contact.name = QString::fromStdString(entry.name);
        contact.number = QString::fromStdString(entry.phoneNumber);
        out << contact;
    }
    return out;
}

// The insert reports only success, so the new id is found again as the highest id with the same
// name and number in the group. With duplicates, the newest one wins.
std::optional<uint> TBusContacts::NewestId(int groupId, const std::string &name, const std::string &number)
{
    std::optional<uint> newest;
    for (const TPhonebookUserInfo &entry : store_.ReadUserInfoEntries(groupId)) {
        if (entry.name == name && entry.phoneNumber == number && (!newest || static_cast<uint>(entry.id) > *newest))
            newest = static_cast<uint>(entry.id);
    }
    return newest;
}

void TBusContacts::Add(TBusGroup group, const std::string &name, const std::string &number, Finish finish)
{
    using Kind = TBusContactOutcome::Kind;
    const bool sim = group == TBusGroup::Sim;
    if (sim && SimBusy())
        return finish(SimBusyOutcome());
    if (sim && (!operations_.Attached() || !sim_.Ready()))
        return finish(Outcome(Kind::Refused, LangKey::IDI_PB_SIM_LOADING));
    if (store_.GetUserInfoCount() >= kPhonebookEntryLimit)
        return finish(Outcome(Kind::Refused, LangKey::IDI_PB_FULL));
    // Groups are created only after every refusal check has passed, so a refused request changes
    // nothing in the store.
    const TGroupIds ids = GroupIds(true);

    TPhonebookUserInfo record;
    record.name = name;
    record.phoneNumber = number;
    record.groupId = sim ? ids.sim : ids.pc;
    std::optional<TSimEntryWrite> write;
    if (sim) {
        bool full = false;
        // When no record is free, full tells a full SIM apart from other causes, so the refusal
        // picks between the two texts.
        const std::optional<std::uint32_t> free = FreeSimRecord(sim_.Info(), sim_.Entries(), full);
        if (!free)
            return finish(Outcome(Kind::Refused, full ? LangKey::IDI_PB_SIM_FULL : LangKey::IDI_PB_INSERT_FAIL));
        write = BuildSimEntry(*free, name, number, sim_.Info().maxNameLength);
        // A name that comes out empty under the SIM's name-length limit is refused before anything
        // is stored.
        if (write->writtenName.empty())
            return finish(Outcome(Kind::Refused, LangKey::IDI_PB_INSERT_FAIL));
        // The store keeps the name as written to the SIM, so the mirror matches the card. The id
        // lookup that follows uses this name too.
        record.name = write->writtenName;
        record.simIndex = std::to_string(*free);
    }
    const std::optional<uint> id =
        store_.UserInfoInsert(record) ? NewestId(record.groupId, record.name, number) : std::nullopt;
    if (!id)
        return finish(Outcome(Kind::Refused, LangKey::IDI_PB_INSERT_FAIL));
    // changed() is emitted before the SIM confirms. If the SIM then refuses, OnSimResult removes
    // the entry again.
    emit changed();
    if (!write)
        return finish({Kind::Done, *id, {}});
    pending_ = TPendingSim {std::move(finish), *id, true};
    sim_.RequestWrite(write->entry);
}

void TBusContacts::Delete(uint id, Finish finish)
{
    using Kind = TBusContactOutcome::Kind;
    std::optional<TPhonebookUserInfo> found;
    // Scans every entry; if more than one matches the id, the last one found is kept.
    for (const TPhonebookUserInfo &entry : store_.ReadUserInfoEntries(-1)) {
        if (static_cast<uint>(entry.id) == id)
            found = entry;
    }
    if (!found)
        return finish({Kind::NotFound, id, {}});
    const bool sim = found->groupId == GroupIds(false).sim;
    // A SIM entry stays while the SIM cannot be asked to delete it too.
    if (sim && SimBusy())
        return finish(SimBusyOutcome());
    if (sim && (!operations_.Attached() || !sim_.Ready()))
        return finish(Outcome(Kind::Refused, LangKey::IDI_PB_SIM_LOADING));
    // The stored entry is removed before the SIM delete is asked for. A SIM refusal does not bring
    // it back, because only added entries are rolled back.
    if (!store_.UserInfoDelete(found->id))
        return finish(Outcome(Kind::Refused, LangKey::IDI_PB_DELETE_FAIL));
    emit changed();
    // A SIM entry whose record number cannot be parsed, or lies beyond the capacity, finishes as
    // Done without any SIM request.
    const std::optional<std::uint32_t> record = sim ? RecordNumber(found->simIndex, sim_.Info()) : std::nullopt;
    if (!record)
        return finish({Kind::Done, id, {}});
    pending_ = TPendingSim {std::move(finish), id, false};
    sim_.RequestDelete(*record);
}

void TBusContacts::OnSimResult(TSimChange change, bool done)
{
    if (!pending_)
        return;
    // The request is taken out of pending_ before finish runs, so finish may start a new SIM
    // request that fills pending_ again.
    TPendingSim pending = std::move(*pending_);
    pending_.reset();
    using Kind = TBusContactOutcome::Kind;
    if (done)
        return pending.finish({Kind::Done, pending.id, {}});
    // A contact the SIM did not take is not kept in its mirror either.
    if (pending.added && store_.UserInfoDelete(static_cast<int>(pending.id)))
        emit changed();
    pending.finish(Outcome(Kind::Refused,
                           change == TSimChange::Written ? LangKey::IDI_PB_INSERT_FAIL : LangKey::IDI_PB_DELETE_FAIL));
}

// Unlike a refusal in OnSimResult, a lost SIM leaves an added entry in the store and answers with
// Failed.
void TBusContacts::OnSimLost()
{
    if (!pending_)
        return;
    TPendingSim pending = std::move(*pending_);
    pending_.reset();
    pending.finish(Outcome(TBusContactOutcome::Kind::Failed,
                           pending.added ? LangKey::IDI_PB_INSERT_FAIL : LangKey::IDI_PB_DELETE_FAIL));
}

}  // namespace tessaro
