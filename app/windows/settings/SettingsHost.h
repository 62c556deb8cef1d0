#pragma once

// What the settings window needs from its surroundings: the UMTS operations
// and the store, the way modal windows run, the main window's waiting window
// and the changes the main window takes over at once. The main window
// implements it (SettingsWindow.cpp); the tests give their own.

#include <functional>

class QDialog;
class QString;
class QWidget;

namespace tessaro {

class TDM;
class TUMTSOperations;
struct TUMTSProfileEdits;

class TSettingsHost {
public:
    virtual ~TSettingsHost() = default;

    // Null without a UMTS controller (or store). The operations deliver
    // their results on the GUI thread and outlive the window.
    virtual TUMTSOperations *UMTS() = 0;
    virtual TDM *Store() = 0;

    // Runs a modal window (message boxes and the PIN dialog included).
    virtual int RunModal(QDialog &dialog) = 0;

    virtual void ShowWaiting(const QString &text) = 0;
    virtual void CloseWaiting() = 0;  // UM_CLOSE_WAITING
    // UM_CDMA_PROFILES_CHANGED: the CDMA part of the window's record changed.
    virtual void CDMAProfilesChanged() = 0;
    // The modem confirmed a connection type (its list position).
    virtual void ConnectionTypeConfirmed(int type) = 0;
    // The Tool page's window options: tray icon, start-up entry, language.
    virtual void ApplyWindowOptions(bool trayEnable, bool windowsStartup, int language) = 0;

    // The connection wizard's provider chooser, when the program has one: it
    // may fill the profile's APN, user name and password. False: cancelled.
    virtual bool CanChooseProvider() const { return false; }
    virtual bool ChooseProvider(QWidget * /*parent*/, TUMTSProfileEdits & /*edits*/) { return false; }
};

}  // namespace tessaro
