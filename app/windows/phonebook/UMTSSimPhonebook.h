#pragma once

#include "PhonebookLogic.h"
#include "UMTSOperations.h"

#include <QObject>

#include <functional>

namespace tessaro {

// The SIM side over the UMTS operations (without a controller: an empty SIM
// that takes nothing). The results of the requests made through it, and only
// those, go to `onResult` on the GUI thread.
class TUMTSSimPhonebook : public QObject, public TSimPhonebook {
public:
    explicit TUMTSSimPhonebook(TUMTSOperations &operations);
    bool Ready() const override;
    TPBInfo Info() const override;
    TArGet_list_type Entries() const override;
    void RequestWrite(const TPBEntry &entry) override;
    void RequestDelete(std::uint32_t record) override;

    std::function<void(TSimChange change, bool done)> onResult;

private:
    void Answer(TRequestId request, TSimChange change, bool done);

    TUMTSOperations &m_operations;
    TIssuedRequests m_issued;
};

}  // namespace tessaro
