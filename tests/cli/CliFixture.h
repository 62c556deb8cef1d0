#pragma once

// The frame of tessaro's tests: a private session bus, the fake program on it
// (or nothing, or the real program later), and tessaro run as the user would
// run it, with its own configuration directory and language.

#include "FakeTessaroService.h"
#include "PrivateBus.h"

#include <QDBusConnection>
#include <QJsonDocument>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tessaro::clitest {

struct CliResult {
    int exitCode = -1;
    bool finished = false;  // false: killed after the test's time-out
    QString out;
    QString err;

    QJsonDocument Json() const { return QJsonDocument::fromJson(out.toUtf8()); }
};

// Printed by the test when it fails.
std::ostream &operator<<(std::ostream &stream, const CliResult &result);

class CliTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // 1: English, 0: Polish (the Language setting of Config.ini).
    void SetLanguage(int setting);

    // Runs tessaro to its end, serving the fake meanwhile.
    CliResult Run(const QStringList &arguments, const QByteArray &input = {},
                  const QStringList &extraEnvironment = {});

    // Starts tessaro and leaves it running.
    std::unique_ptr<QProcess> Start(const QStringList &arguments, const QStringList &extraEnvironment = {});
    // Serves the bus until `done` holds or `timeoutMs` passed; false then.
    bool ServeUntil(const std::function<bool()> &done, int timeoutMs = 30000);

    QProcessEnvironment Environment(const QStringList &extra) const;

    PrivateBus bus_;
    std::unique_ptr<QDBusConnection> connection_;
    std::unique_ptr<FakeTessaroService> fake_;
    QTemporaryDir home_;
};

}  // namespace tessaro::clitest
