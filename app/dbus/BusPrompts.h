#pragma once

// The prompt part of the bus: what the program asks now (PIN, PUK, the
// network-kind switch, the first run's access point) and its answers. The
// session keeps the prompt asked now as state, with or without a window;
// PendingPrompt shows the first of those open, and each prompt that comes to
// the front is announced once (PinRequired for a PIN or PUK, PromptRequested
// for every kind). An answer given here while the window's dialog is open is
// taken, and the dialog closes.
//
// GUI thread.

#include "BusErrors.h"
#include "ModemSession.h"

#include <QObject>
#include <QVariantMap>

#include <optional>

namespace tessaro {

class TBusPrompts : public QObject {
    Q_OBJECT
public:
    explicit TBusPrompts(TModemSession &session, QObject *parent = nullptr);

    // PendingPrompt and PendingPromptSide.
    QVariantMap Properties() const;

    // Each gives nothing when the answer was taken, else the error to reply.
    // Secrets go to the session only; they are never kept or written out.
    std::optional<TBusError> AnswerPin(const QString &side, const QString &pin);
    std::optional<TBusError> AnswerPuk(const QString &side, const QString &puk, const QString &newPin);
    std::optional<TBusError> DeclinePrompt();
    std::optional<TBusError> AnswerSwitchOffer(bool accept);
    std::optional<TBusError> AnswerFirstRun(const QString &apn);

Q_SIGNALS:
    void pinRequired(const QString &kind, const QString &side, uint triesLeft);
    void promptRequested(const QString &prompt, const QString &detail);
    // The prompt properties may have changed.
    void changed();

private:
    void OnPromptChanged();
    // The side a PIN or PUK answer is for: the one named, or for "" the one
    // asking; nothing (with the error) when none such is asked.
    std::optional<int> AskingSide(TModemSession::PromptKind kind, const QString &side,
                                  std::optional<TBusError> &error) const;

    TModemSession &session_;
    TModemSession::TPrompt announced_;
};

}  // namespace tessaro
