// A bare Qt window of the same size as the program's, for the start-up
// figure of bench/figures.py, which learns of its first paint as of the
// program's: through bench/paint_probe.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.resize(208, 200);
    window.show();
    return app.exec();
}
