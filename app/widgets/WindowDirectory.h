#pragma once

// How the windows find each other: each installed window registers under
// its kind, and any window (the main window included) opens another by kind,
// with an argument (a number to look up or to write to). No window holds
// another.

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <string>

class QTimer;
class QWidget;

namespace tessaro {

class TDM;
class TModalRunner;
class TModemSession;

enum class TWindowKind {
    Phonebook,       // argument: a number to find
    Messages,        // argument: a number to write to
    Settings,
    Usage,
    FirstRunWizard,  // the session's first-run prompt for the access point
};

// An access point picked from the provider list, for a UMTS profile.
struct TAccessPointChoice {
    std::string apn;
    std::string userName;
    std::string password;
};

class TWindowDirectory : public QObject {
    Q_OBJECT
public:
    using TOpener = std::function<void(const QString &argument)>;

    explicit TWindowDirectory(QObject *parent = nullptr);
    ~TWindowDirectory() override;

    void Register(TWindowKind kind, TOpener opener);
    bool Has(TWindowKind kind) const { return openers_.count(kind) != 0; }
    // Opens the window now (a modal one returns once it is closed); nothing
    // without such a window.
    void Open(TWindowKind kind, const QString &argument = {});
    // Opens it a moment later: for a window asked from another that is
    // closing. A second request within that moment replaces the first.
    void OpenSoon(TWindowKind kind, const QString &argument);

    // The provider list's chooser, when installed: a plan for a UMTS profile.
    std::function<std::optional<TAccessPointChoice>(QWidget *parent)> chooseAccessPoint;

private:
    std::map<TWindowKind, TOpener> openers_;
    std::map<TWindowKind, QTimer *> soon_;
    QString soonArgument_;
};

// What a window is installed with.
struct TWindowContext {
    TModemSession &session;
    TWindowDirectory &windows;
    TModalRunner &modal;
    QWidget *parent;  // the main window: the parent of the secondary windows

    // The store (opened as the session starts; null before).
    TDM *Store() const;
};

}  // namespace tessaro
