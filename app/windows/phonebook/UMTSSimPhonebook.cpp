#include "UMTSSimPhonebook.h"

#include "uUMTSModule.h"

namespace tessaro {

bool TUMTSSimPhonebook::Ready() const
{
    const TUMTSModule *umts = m_controller();
    return umts && umts->PhonebookRead() && umts->PhonebookInfo().capacity > 0;
}

TPBInfo TUMTSSimPhonebook::Info() const
{
    const TUMTSModule *umts = m_controller();
    return umts ? umts->PhonebookInfo() : TPBInfo{};
}

TArGet_list_type TUMTSSimPhonebook::Entries() const
{
    const TUMTSModule *umts = m_controller();
    return umts ? umts->PhonebookEntries() : TArGet_list_type{};
}

void TUMTSSimPhonebook::RequestWrite(const TPBEntry &entry)
{
    if (TUMTSModule *umts = m_controller())
        umts->PostRequest(okPhonebook, 3, entry);
}

void TUMTSSimPhonebook::RequestDelete(std::uint32_t record)
{
    if (TUMTSModule *umts = m_controller())
        umts->PostRequest(okPhonebook, 4, record);
}

}  // namespace tessaro
