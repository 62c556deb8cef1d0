/*
 * Adapts the UMTS operations to the phonebook's SIM side. The id of each write or delete request
 * is recorded, and a written or deleted signal reaches onResult only when its id was recorded.
 */
#include "UMTSSimPhonebook.h"

namespace tessaro {

TUMTSSimPhonebook::TUMTSSimPhonebook(TUMTSOperations &operations) : m_operations(operations)
{
    connect(&operations, &TUMTSOperations::simEntryWritten, this,
            [this](TRequestId request, bool ok) { Answer(request, TSimChange::Written, ok); });
    connect(&operations, &TUMTSOperations::simEntryDeleted, this,
            [this](TRequestId request, bool ok) { Answer(request, TSimChange::Deleted, ok); });
}

void TUMTSSimPhonebook::Answer(TRequestId request, TSimChange change, bool done)
{
    if (m_issued.Take(request) && onResult)
        onResult(change, done);
}

bool TUMTSSimPhonebook::Ready() const
{
    // A read that reported a capacity of 0 still counts as not ready.
    return m_operations.SimPhonebookRead() && m_operations.SimPhonebookInfo().capacity > 0;
}

TPBInfo TUMTSSimPhonebook::Info() const { return m_operations.SimPhonebookInfo(); }

TArGet_list_type TUMTSSimPhonebook::Entries() const { return m_operations.SimPhonebookEntries(); }

void TUMTSSimPhonebook::RequestWrite(const TPBEntry &entry) { m_issued.Add(m_operations.WriteSimEntry(entry)); }

void TUMTSSimPhonebook::RequestDelete(std::uint32_t record) { m_issued.Add(m_operations.DeleteSimEntry(record)); }

}  // namespace tessaro
