#pragma once

// The prompt part of the bus: what the program asks now (PIN, PUK, the
// network-kind switch, the first run's access point) and its answers.
// Until the session keeps its prompts as answerable state, nothing is ever
// pending here and every answer is refused with NoPrompt.
//
// GUI thread.

#include "BusErrors.h"

#include <QObject>
#include <QVariantMap>

#include <optional>

namespace tessaro {

class TModemSession;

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
    TModemSession &session_;
};

}  // namespace tessaro
