// A bare Qt window of the same size as the program's, for the start-up
// figure of bench/figures.py: reports on stderr, on the monotonic clock, when
// its first paint has reached the window, in the program's own trace form.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <ctime>

namespace {

class BareWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        if (FReported)
            return;
        FReported = true;
        QTimer::singleShot(0, [] {
            timespec now {};
            clock_gettime(CLOCK_MONOTONIC, &now);
            std::fprintf(stderr, "painted %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        });
    }

private:
    bool FReported = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    BareWindow window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.resize(208, 200);
    window.show();
    return app.exec();
}
