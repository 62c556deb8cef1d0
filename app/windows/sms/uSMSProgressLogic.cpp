/*
 * Keeps the counters and texts of one send. Start resets them, each Advance counts a part and
 * names its destination, and Finish sets the result text and clears the active flag.
 */
#include "uSMSProgressLogic.h"

#include "LanguageTexts.h"
#include "TextFormat.h"

namespace tessaro {

void TSMSProgressLogic::Start(int total)
{
    total_ = total;
    current_ = 0;
    active_ = true;
    finished_ = false;
    status_.clear();
}

int TSMSProgressLogic::Advance(const std::string &displayName)
{
    ++current_;
    if (total_ < current_) {
        current_ = total_;  // the bar stays full
        return -1;
    }
    status_ = FormatText(LangText(LangKey::IDI_SMS_SENDING_TO), {displayName});
    // With total 3, the first Advance returns 2 and the third returns 0; a fourth returns -1 and
    // current stays at 3.
    return total_ - current_;
}

void TSMSProgressLogic::Finish(bool success)
{
    status_ = success ? FormatText(LangText(LangKey::IDI_SMS_SENT_MSG), {total_})
                      : LangText(LangKey::IDI_SMS_SEND_MSG_FAIL);
    finished_ = true;
    active_ = false;
}

std::string TSMSProgressLogic::ButtonText() const
{
    return LangText(finished_ ? LangKey::IDI_TOOLTIP_CLOSE : LangKey::IDI_TOOLTIP_CANCEL);
}

}  // namespace tessaro
