// The start-up benchmark's baseline: the least a Qt Widgets program does
// before its window is on the screen.

#include <QApplication>
#include <QLabel>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("baseline"));
    window.setWindowTitle(QStringLiteral("StartupBaseline"));
    window.resize(440, 400);
    window.show();
    return app.exec();
}
