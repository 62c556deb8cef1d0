#pragma once

#include <QDialog>

#include <functional>

namespace tessaro {

// Runs the program's modal windows (dialogs, the PIN and PUK prompts, the
// secondary windows). One per program, handed to every window.
class TModalRunner {
public:
    // The window's result (QDialog::exec's).
    int Run(QDialog &dialog) { return hook ? hook(dialog) : dialog.exec(); }

    // Set by tests to answer without a user: takes the dialog, returns its result.
    std::function<int(QDialog &)> hook;
};

}  // namespace tessaro
