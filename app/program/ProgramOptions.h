#pragma once

// The program's command-line options, its demo note, and where Qt's own
// messages go.

#include <QCommandLineOption>
#include <QString>

class QCommandLineParser;

namespace tessaro {

struct TProgramOptions {
    QCommandLineOption dataDir;
    QCommandLineOption demo;
    QCommandLineOption demoPin;
    QCommandLineOption demoRefuse;
    QCommandLineOption demoWithoutModem;
    QCommandLineOption noDemo;
    QCommandLineOption debug;
    QCommandLineOption version;
    QCommandLineOption screenshot;
    QCommandLineOption headless;
};

// Adds every option (and --help) to `parser`, with the program's description.
TProgramOptions AddProgramOptions(QCommandLineParser &parser);

// The note a demo shows, in the current language.
QString DemoNote(bool automatic, bool simAsksForPin);

// Qt's debug, info and warning messages follow the debug output setting; its
// critical and fatal messages always go to standard error.
void InstallQtMessageFilter();

}  // namespace tessaro
