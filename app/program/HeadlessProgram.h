#pragma once

// The program without a window (--headless): the modem session on a
// QCoreApplication, answered over the session bus. Its prompts wait for their
// answer; what the window would show in a message box goes to the message
// line, balloons and sounds to the debug output. A termination signal or the
// system's sleep closes it as the window's Exit does.

#include <QString>

#include <functional>

namespace tessaro {

class TModemSession;

// Starts the session, runs the event loop until the program is to close,
// then (after `beforeShutdown`) shuts the session down: a held call is hung
// up. Returns the loop's exit code.
int RunHeadless(TModemSession &session, const std::function<void()> &beforeShutdown);

// What a start says when an instance already runs, the way it runs, and how
// a headless one is stopped; in the current language.
enum class TRunningWay { Headless, WithWindow };
QString AlreadyRunningText(TRunningWay running, bool startingHeadless);

}  // namespace tessaro
