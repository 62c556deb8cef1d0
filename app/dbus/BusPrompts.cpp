#include "BusPrompts.h"

#include "LanguageTexts.h"

namespace tessaro {
namespace {

TBusError NothingAsked()
{
    return BusError(buserror::kNoPrompt, ExtraText("TN_BUS_ERR_NO_PROMPT", "Nothing of this kind is being asked now."));
}

}  // namespace

TBusPrompts::TBusPrompts(TModemSession &session, QObject *parent) : QObject(parent), session_(session) {}

QVariantMap TBusPrompts::Properties() const
{
    return {{QStringLiteral("PendingPrompt"), QString()}, {QStringLiteral("PendingPromptSide"), QString()}};
}

std::optional<TBusError> TBusPrompts::AnswerPin(const QString &, const QString &)
{
    return NothingAsked();
}

std::optional<TBusError> TBusPrompts::AnswerPuk(const QString &, const QString &, const QString &)
{
    return NothingAsked();
}

std::optional<TBusError> TBusPrompts::DeclinePrompt()
{
    return NothingAsked();
}

std::optional<TBusError> TBusPrompts::AnswerSwitchOffer(bool)
{
    return NothingAsked();
}

std::optional<TBusError> TBusPrompts::AnswerFirstRun(const QString &)
{
    return NothingAsked();
}

}  // namespace tessaro
