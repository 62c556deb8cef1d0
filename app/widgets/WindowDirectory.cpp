/*
 * Maps each window kind to an opener function and runs it on request, either at once or after a
 * short single-shot timer. Open looks the kind up, calls a copy of the opener and logs any
 * std::exception rather than letting it out. OpenSoon keeps one timer per kind, created on first
 * use and parented to the directory, and they all share one stored argument.
 */
#include "WindowDirectory.h"

#include "DebugOutput.h"
#include "ModemSession.h"

#include <QTimer>

#include <exception>

namespace tessaro {

namespace {

// The delay OpenSoon waits before opening.
constexpr int kOpenSoonMs = 200;

}  // namespace

TWindowDirectory::TWindowDirectory(QObject *parent) : QObject(parent) {}

TWindowDirectory::~TWindowDirectory() = default;

void TWindowDirectory::Register(TWindowKind kind, TOpener opener) { openers_[kind] = std::move(opener); }

void TWindowDirectory::Open(TWindowKind kind, const QString &argument)
{
    const auto found = openers_.find(kind);
    if (found == openers_.end())
        return;
    // Copied: the opener may run a modal window during which another window
    // registers or opens.
    const TOpener opener = found->second;
    try {
        opener(argument);
    } catch (const std::exception &e) {
        DebugOutput(std::string("Connection Manager : window ") + e.what());
    }
}

void TWindowDirectory::OpenSoon(TWindowKind kind, const QString &argument)
{
    // Taken by reference so a timer created here is stored in the map.
    QTimer *&timer = soon_[kind];
    if (!timer) {
        timer = new QTimer(this);
        timer->setSingleShot(true);
        timer->setInterval(kOpenSoonMs);
        connect(timer, &QTimer::timeout, this, [this, kind] { Open(kind, soonArgument_); });
    }
    // start() restarts a running timer, so a repeat within the delay postpones the opening and the
    // latest argument is the one used.
    soonArgument_ = argument;
    timer->start();
}

TDM *TWindowContext::Store() const { return session.Store(); }

}  // namespace tessaro
