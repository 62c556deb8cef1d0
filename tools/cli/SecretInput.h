#pragma once

// PINs and PUKs come from the terminal, typed without echo, or from standard
// input when it is not a terminal (one a line); never from the command line,
// which every user of the machine can read. The buffers that held them are
// wiped.

#include <QString>

#include <optional>
#include <string>

namespace tessaro::cli {

// A secret that wipes its bytes when it goes.
class Secret {
public:
    Secret() = default;
    Secret(const Secret &) = delete;
    Secret &operator=(const Secret &) = delete;
    Secret(Secret &&other) noexcept;
    Secret &operator=(Secret &&other) noexcept;
    ~Secret();

    std::string &text() { return text_; }
    const std::string &text() const { return text_; }
    void Wipe();

private:
    std::string text_;
};

bool StandardInputIsTerminal();

// One line: typed on the terminal after `prompt` (written to standard
// error) with echo off, or read from standard input. Nothing at the end of
// the input. Ctrl+C while typing gives the terminal its echo back.
std::optional<Secret> ReadSecretLine(const QString &prompt);

// The whole of standard input as text; nothing when it is not UTF-8.
std::optional<QString> ReadStandardInputText();

}  // namespace tessaro::cli
