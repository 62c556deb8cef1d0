#pragma once

// The rules of the send-progress dialog, without Qt: which part is being
// sent, the percentage, the status text and whether a send is under way
// (the message window's answer to the controller's busy query).

#include <string>

namespace tessaro {

class TSMSProgressLogic {
public:
    // A new send of `total` parts: current part 0, active.
    void Start(int total);
    // The next part, whose destination shows as `displayName`. Returns the
    // parts still to send after it, or -1 when the total is exceeded (the
    // texts then stay as they were).
    int Advance(const std::string &displayName);
    void Finish(bool success);
    // The dialog's button: the send is over for the dialog.
    void Button() { active_ = false; }

    bool Active() const { return active_; }
    bool Finished() const { return finished_; }
    int Current() const { return current_; }
    int Total() const { return total_; }
    int Percent() const { return total_ > 0 ? current_ * 100 / total_ : 0; }
    // The status line and the button caption in the current language.
    const std::string &StatusText() const { return status_; }
    std::string ButtonText() const;

private:
    int current_ = 0;
    int total_ = 0;
    bool active_ = true;
    bool finished_ = false;
    std::string status_;
};

}  // namespace tessaro
