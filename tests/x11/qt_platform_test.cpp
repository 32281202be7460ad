// Which Qt platform the program runs on, for what users set in
// QT_QPA_PLATFORM.
#include "ui/qt_platform.h"

#include <QtTest>
#include <string>

// Each row gives a requested platform string, the platform expected back and whether a notice is
// expected. Only the first name in a list decides: "xcb;wayland" gives xcb quietly, while
// "wayland;xcb" gives the same xcb with a notice. No application object is made, so the choice is
// tested as a plain function.
class QtPlatformTest : public QObject {
    Q_OBJECT

private slots:
    void choice_data()
    {
        QTest::addColumn<QString>("requested");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("noticed");
        const auto row = [](const char* name, const char* requested, const char* chosen, bool noticed) {
            QTest::newRow(name) << QString(requested) << QString(chosen) << noticed;
        };
        row("unset", "", "xcb", false);
        row("xcb", "xcb", "xcb", false);
        row("wayland", "wayland", "xcb", true);
        row("wayland-egl", "wayland-egl", "xcb", true);
        row("wayland, else xcb", "wayland;xcb", "xcb", true);
        row("xcb, else wayland", "xcb;wayland", "xcb", false);
        row("offscreen", "offscreen", "offscreen", false);
    }
    void choice()
    {
        QFETCH(QString, requested);
        QFETCH(QString, chosen);
        QFETCH(bool, noticed);
        // Starts non-empty so that the rows expecting no notice also prove that the call clears
        // the string.
        std::string notice = "left over";
        QCOMPARE(QString::fromStdString(ChooseQtPlatform(requested.toStdString(), &notice)), chosen);
        QCOMPARE(!notice.empty(), noticed);
        if (noticed)
            QVERIFY(notice.find("XWayland") != std::string::npos);
    }
};

QTEST_APPLESS_MAIN(QtPlatformTest)
#include "qt_platform_test.moc"
