// The main window and its logic on the dummy clipboard, with no display
// server at all: the window's own behaviour needs neither X11 nor Wayland.
#include "app/main_form.h"
#include "common/dummy_clipboard.h"
#include "settings/restore.h"
#include "ui/clip_list_view.h"
#include "ui/error_box.h"
#include "ui/main_window.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdlib>
#include <memory>

using namespace morunata;

class WindowWithoutXTest : public QObject {
    Q_OBJECT

private slots:
    void noDisplayServer()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
        QVERIFY(!std::getenv("DISPLAY"));
        QVERIFY(!std::getenv("WAYLAND_DISPLAY"));
    }

    // Keys on the list drive the transport, and playing offers the
    // dummy clipboard the entry; the list shows what was added.
    void playAndStopByKeys()
    {
        QTemporaryDir home;
        InitFormStore(home.path().toStdString() + "/");
        {
            DummyClipboard clipboard;
            MainWindow window;
            TMainForm form(window, clipboard);
            window.attach(&form);
            form.FormCreate();
            window.show();
            window.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&window));
            for (const char* clip : { "a", "b", "c" })
                form.AddClip(clip);
            window.list()->setFocus();
            QCOMPARE(window.list()->model()->rowCount(), 3);

            QTest::keyClick(window.list(), Qt::Key_Backspace, Qt::AltModifier);
            QCOMPARE(form.State(), csPlaying);
            QCOMPARE(clipboard.Offers(), 1);
            QTest::keyClick(window.list(), Qt::Key_Delete, Qt::ControlModifier);
            QCOMPARE(form.State(), csStopped);
            QCOMPARE(form.ClipCount(), 3);
            form.FormDestroy();
        }
        ShutdownFormStore();
    }
};

// The program's own application object, as in the window's other tests.
int main(int argc, char* argv[])
{
    GuardedApplication app(argc, argv);
    WindowWithoutXTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "window_without_x_test.moc"
