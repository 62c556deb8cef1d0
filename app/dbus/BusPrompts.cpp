/*
 * Connects the modem session's prompt state to the bus. OnPromptChanged runs on each promptChanged
 * and emits the announcement signals only when the prompt's kind, side, tries or direction differ
 * from the last one announced; it emits changed every time. Each Answer method first finds the
 * prompt it answers (AskingSide for PIN and PUK, PromptOpen for the others), then checks the
 * argument's form, and only then hands it to the session. Each returns nullopt once the session
 * took the answer, and otherwise the error to reply.
 */
#include "BusPrompts.h"

#include "BusInputRules.h"
#include "LanguageTexts.h"
#include "uCardOps.h"

#include <algorithm>
#include <string>

namespace tessaro {
namespace {

TBusError NothingAsked()
{
    return BusError(buserror::kNoPrompt, ExtraText("TN_BUS_ERR_NO_PROMPT", "Nothing of this kind is being asked now."));
}

TBusError Invalid(const std::string &text) { return BusError(buserror::kInvalidArgument, text); }

// PromptNone gives an empty string, which is what PendingPrompt shows when nothing is asked.
QString KindName(TModemSession::PromptKind kind)
{
    switch (kind) {
    case TModemSession::PromptPin: return QStringLiteral("pin");
    case TModemSession::PromptPuk: return QStringLiteral("puk");
    case TModemSession::PromptSwitch: return QStringLiteral("switch");
    case TModemSession::PromptFirstRun: return QStringLiteral("first-run");
    case TModemSession::PromptNone: break;
    }
    return {};
}

// Every side other than the CDMA side reads as umts.
QString SideName(int side) { return side == TModemSession::kCDMASide ? QStringLiteral("cdma") : QStringLiteral("umts"); }

bool Sided(TModemSession::PromptKind kind)
{
    return kind == TModemSession::PromptPin || kind == TModemSession::PromptPuk;
}

bool DigitsOfLength(const std::string &code, std::size_t least, std::size_t most)
{
    // Sizes are counted in bytes of the UTF-8 string. Only ASCII digits pass, so bytes and
    // characters agree whenever the test holds.
    return code.size() >= least && code.size() <= most &&
           std::ranges::all_of(code, [](char c) { return c >= '0' && c <= '9'; });
}

bool SamePrompt(const TModemSession::TPrompt &a, const TModemSession::TPrompt &b)
{
    // Tries are compared too, so a PIN prompt that comes back with one try fewer is announced
    // again.
    return a.kind == b.kind && a.side == b.side && a.tries == b.tries && a.direction == b.direction;
}

}  // namespace

TBusPrompts::TBusPrompts(TModemSession &session, QObject *parent) : QObject(parent), session_(session)
{
    connect(&session_, &TModemSession::promptChanged, this, &TBusPrompts::OnPromptChanged);
    // This call records the prompt open at start as already announced. Nothing can be connected to
    // this object's signals yet, so these emits reach no one.
    OnPromptChanged();
}

void TBusPrompts::OnPromptChanged()
{
    const TModemSession::TPrompt now = session_.PromptNow();
    if (!SamePrompt(now, announced_)) {
        announced_ = now;
        const QString kind = KindName(now.kind);
        switch (now.kind) {
        case TModemSession::PromptPin:
        case TModemSession::PromptPuk:
            // A PIN or PUK prompt emits both signals, pinRequired first.
            emit pinRequired(kind, SideName(now.side), static_cast<uint>(now.tries));
            emit promptRequested(kind, SideName(now.side));
            break;
        case TModemSession::PromptSwitch: emit promptRequested(kind, SideName(now.direction)); break;
        case TModemSession::PromptFirstRun:
            // For the first run, the detail is the session's default access point name rather than
            // a side.
            emit promptRequested(kind, QString::fromStdString(session_.DefaultAccessPointName()));
            break;
        case TModemSession::PromptNone: break;
        }
    }
    emit changed();
}

QVariantMap TBusPrompts::Properties() const
{
    const TModemSession::TPrompt now = session_.PromptNow();
    return {{QStringLiteral("PendingPrompt"), KindName(now.kind)},
            {QStringLiteral("PendingPromptSide"), Sided(now.kind) ? SideName(now.side) : QString()}};
}

std::optional<int> TBusPrompts::AskingSide(TModemSession::PromptKind kind, const QString &side,
                                           std::optional<TBusError> &error) const
{
    std::optional<int> asked;
    if (side.isEmpty()) {
        const TModemSession::TPrompt now = session_.PromptNow();
        // With no side named, the front prompt wins if it is of this kind; otherwise UMTS is tried
        // before CDMA.
        if (now.kind == kind)
            asked = now.side;
        else if (session_.PromptOpen(kind, TModemSession::kUMTSSide))
            asked = TModemSession::kUMTSSide;
        else if (session_.PromptOpen(kind, TModemSession::kCDMASide))
            asked = TModemSession::kCDMASide;
    } else if (side == QLatin1String("umts") || side == QLatin1String("cdma")) {
        const int named = side == QLatin1String("cdma") ? TModemSession::kCDMASide : TModemSession::kUMTSSide;
        if (session_.PromptOpen(kind, named))
            asked = named;
    } else {
        // An unknown side name is an invalid argument, reported before anything about open prompts
        // is checked.
        error = Invalid(FillBusText(ExtraText("TN_BUS_ERR_SIDE", "There is no side \"%1\": say umts or cdma."),
                                    {side.toStdString()}));
        return std::nullopt;
    }
    if (!asked)
        error = NothingAsked();
    return asked;
}

std::optional<TBusError> TBusPrompts::AnswerPin(const QString &side, const QString &pin)
{
    std::optional<TBusError> error;
    // The side is resolved before the PIN's form is checked, so a malformed PIN sent while nothing
    // is asked gets the no-prompt error.
    const std::optional<int> asked = AskingSide(TModemSession::PromptPin, side, error);
    if (!asked)
        return error;
    std::string code = pin.toStdString();
    if (!DigitsOfLength(code, 4, 8)) {
        // The copy is wiped on both the refusal path and the accepted path.
        WipeSecret(code);
        return Invalid(ExtraText("TN_CLI_ERR_PIN_FORMAT", "A PIN has 4 to 8 digits."));
    }
    session_.AnswerPIN(*asked, code);
    WipeSecret(code);
    return std::nullopt;
}

std::optional<TBusError> TBusPrompts::AnswerPuk(const QString &side, const QString &puk, const QString &newPin)
{
    std::optional<TBusError> error;
    const std::optional<int> asked = AskingSide(TModemSession::PromptPuk, side, error);
    if (!asked)
        return error;
    std::string code = puk.toStdString();
    std::string newCode = newPin.toStdString();
    // The PUK must be exactly 8 digits and is checked before the new PIN. The first failing test
    // sets the error, and then the session is not called.
    if (!DigitsOfLength(code, 8, 8))
        error = Invalid(ExtraText("TN_CLI_ERR_PUK_FORMAT", "A PUK has 8 digits."));
    else if (!DigitsOfLength(newCode, 4, 8))
        error = Invalid(ExtraText("TN_CLI_ERR_PIN_FORMAT", "A PIN has 4 to 8 digits."));
    else
        session_.AnswerPUK(*asked, code, newCode);
    WipeSecret(code);
    WipeSecret(newCode);
    return error;
}

std::optional<TBusError> TBusPrompts::DeclinePrompt()
{
    // Declining applies to whatever kind of prompt is asked now.
    if (session_.PromptKindNow() == TModemSession::PromptNone)
        return NothingAsked();
    session_.DeclinePrompt();
    return std::nullopt;
}

std::optional<TBusError> TBusPrompts::AnswerSwitchOffer(bool accept)
{
    if (!session_.PromptOpen(TModemSession::PromptSwitch))
        return NothingAsked();
    session_.AnswerSwitch(accept);
    return std::nullopt;
}

std::optional<TBusError> TBusPrompts::AnswerFirstRun(const QString &apn)
{
    if (!session_.PromptOpen(TModemSession::PromptFirstRun))
        return NothingAsked();
    // The session itself judges the access point name, and a false from it becomes an
    // invalid-argument error.
    if (!session_.AnswerFirstRun(apn.toStdString()))
        return Invalid(ExtraText("TN_BUS_ERR_APN", "An access point name holds only letters, digits, hyphens and dots "
                                                   "between them, at most 100 characters."));
    return std::nullopt;
}

}  // namespace tessaro
