#pragma once

// The interface's properties read from the session: its enums as the
// interface's strings, the usage figures from the usage accounting, the
// unread count from the store. And the announcer that tells their changes
// with PropertiesChanged: at most once an event-loop turn, and the traffic
// and usage figures at most once a second.
//
// GUI thread.

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <functional>

namespace tessaro {

class TModemSession;

// The prompt properties (PendingPrompt, PendingPromptSide) come from here.
using TBusPromptProperties = std::function<QVariantMap()>;

class TBusProperties {
public:
    TBusProperties(TModemSession &session, bool headless, bool demo, TBusPromptProperties prompts);

    QVariantMap ReadAll() const;
    QVariant Read(const QString &name) const;
    // Figures that change with every traffic sample.
    static bool IsFigure(const QString &name);

private:
    QVariantMap SessionProperties() const;
    uint UnreadCount() const;
    QVariantMap UsageProperties() const;
    QVariantMap PromptProperties() const;

    TModemSession &session_;
    bool headless_;
    bool demo_;
    TBusPromptProperties prompts_;
};

// Each text of the interface for the session's states.
QString BusRadioStateText(int controllerState);
// The UMTS status record's service status: "full", "limited" or "none".
QString BusUMTSServiceText(int serviceStatus);
QString BusCallStateText(int callState);
QString BusPinStateText(int pinState);

class TBusPropertyAnnouncer : public QObject {
    Q_OBJECT
public:
    // `read` gives every property now; `announce` tells the changed ones.
    TBusPropertyAnnouncer(std::function<QVariantMap()> read, std::function<void(const QVariantMap &)> announce,
                          QObject *parent = nullptr);

    // The values now are what callers start from; only changes are told.
    void Start();
    // Something may have changed: looked at once the current turn ends.
    void Schedule();
    // The values the bus was last told.
    const QVariantMap &Told() const { return told_; }

private:
    void Look();

    std::function<QVariantMap()> read_;
    std::function<void(const QVariantMap &)> announce_;
    QTimer turn_;         // zero-interval: the end of this event-loop turn
    QTimer figureDelay_;  // until a second has passed since the last figures
    QVariantMap told_;
    QElapsedTimer figuresToldAt_;
};

}  // namespace tessaro
