// tessaro: the command line of TessaroNet. It asks the TessaroNet running for
// this user over the session bus; it needs no display and starts nothing.

#include "CliCommandLine.h"
#include "CliCommands.h"
#include "CliOutput.h"
#include "CliTexts.h"
#include "DebugOutput.h"
#include "Version.h"

#include <QCoreApplication>

#include <cstdio>

using namespace tessaro;
using namespace tessaro::cli;

namespace {

// Qt's own messages are for developers: with --debug only, apart from the
// critical and fatal ones.
void FilterQtMessage(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg || DebugOutputEnabled())
        std::fprintf(stderr, "tessaro: %s\n", message.toLocal8Bit().constData());
}

void Print(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv)
{
    SetDebugOutputEnabled(DebugRequestedByEnvironment());
    qInstallMessageHandler(FilterQtMessage);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tessaro"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TESSARONET_VERSION));
    LoadUserLanguage();

    const QStringList words = QCoreApplication::arguments().mid(1);
    const auto parsed = ParseCommandLine(words);
    if (const UsageError *error = std::get_if<UsageError>(&parsed)) {
        // --json asked for among arguments that did not parse: still one document.
        const CliOutput output(words.contains(QStringLiteral("--json")));
        const ExitCode code = output.Fail(QStringLiteral("usage"), error->message);
        output.Note(Text("TN_CLI_HELP_TRY", "\"tessaro --help\" lists the commands."));
        return ToInt(code);
    }
    const Invocation &invocation = std::get<Invocation>(parsed);
    if (invocation.debug)
        SetDebugOutputEnabled(true);
    if (invocation.version) {
        Print(QStringLiteral("tessaro " TESSARONET_VERSION "\n"));
        return ToInt(ExitCode::Done);
    }
    if (invocation.help || !invocation.command) {
        Print(HelpText(invocation.helpTopic));
        return ToInt(ExitCode::Done);
    }
    return ToInt(RunInvocation(invocation));
}
