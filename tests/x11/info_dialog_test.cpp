// The about box on a real X server, with Qt Test: its design, its links as
// the shell receives them, how it closes and where it opens.
#include "app/info_texts.h"
#include "ui/info_dialog.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>
#include <functional>

namespace {

// Takes the links that would go to the shell.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // The links in the order they were opened. The test reads them after the dialog has closed, so
    // the catcher lives outside RunShowInfo.
    QList<QUrl> urls;
public slots:
    // QDesktopServices calls this slot through the name string given to setUrlHandler, so a rename
    // here must be made in those calls too.
    void open(const QUrl& url) { urls << url; }
};

// Finds a label by its object name at any depth below the box; null when there is none. The object
// names set by the dialog are thus part of what these tests rely on.
QLabel* Label(QWidget& box, const char* name)
{
    return box.findChild<QLabel*>(name);
}

// Runs ShowInfo; `inside` gets the open box and must close it.
void RunShowInfo(QWidget* owner, const std::function<void(InfoDialog&)>& inside)
{
    // ShowInfo does not return until the box is closed, so the work is queued first and the zero
    // timer fires inside the dialog's own event loop. That wait is also what keeps the references
    // captured here valid.
    QTimer::singleShot(0, [&] {
        InfoDialog* box = nullptr;
        QTRY_VERIFY((box = dynamic_cast<InfoDialog*>(QApplication::activeModalWidget())) && box->isVisible());
        inside(*box);
        // A failed check returns early from `inside`, before its closing click. Closing the box
        // here lets ShowInfo return, so the test fails rather than hangs.
        if (box->isVisible())
            box->reject();
    });
    ShowInfo(owner);
}

bool AnyMessageBoxShown()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMessageBox*>(w) && w->isVisible())
            return true;
    }
    return false;
}

} // namespace

class InfoDialogTest : public QObject {
    Q_OBJECT

    QWidget FMain;

private slots:
    void initTestCase()
    {
        // One owner window serves the whole class. It must be exposed before a test compares
        // positions with it.
        FMain.setWindowTitle("main");
        FMain.setGeometry(100, 100, 300, 250);
        FMain.show();
        QVERIFY(QTest::qWaitForWindowExposed(&FMain));
    }

    void theDesign()
    {
        InfoDialog box(&FMain);
        QCOMPARE(box.windowTitle(), QString::fromUtf8("モルナタ"));
        QCOMPARE(box.size(), QSize(296, 94));
        // Equal minimum and maximum sizes mean that the user cannot resize the box.
        QCOMPARE(box.minimumSize(), box.maximumSize());
        QVERIFY(!(box.windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint)));

        QLabel* icon = Label(box, "AppIcon");
        QCOMPARE(icon->geometry(), QRect(8, 8, 32, 32));
        QCOMPARE(icon->pixmap().size(), QSize(32, 32));
        // The box shows the name of the running program, which here is the test's own. The literal
        // pins it, since the mail subject in linksGoToTheShell is built around the same name.
        const QString exeName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        QCOMPARE(exeName, QString("info_dialog_test"));
        QCOMPARE(box.exeNameLabel()->text(), exeName);
        QCOMPARE(box.exeNameLabel()->pos(), QPoint(48, 8));
        QCOMPARE(Label(box, "lblComment")->text(), QString::fromStdString(morunata::InfoCredit()));
        QCOMPARE(Label(box, "lblComment")->pos(), QPoint(48, 24));
        QCOMPARE(box.okButton()->text(), QString("OK"));
        QCOMPARE(box.okButton()->geometry(), QRect(216, 8, 75, 25));
        QVERIFY(box.okButton()->isDefault() && !box.okButton()->icon().isNull());

        struct Row {
            const char* caption;
            const char* captionText;
            QLabel* link;
            std::string linkText;
            int top;
        };
        // mapTo gives positions in the box's own coordinates, however the labels are nested. The
        // rows start at 44 + 5 = 49 and 44 + 25 = 69, one row height of 20 apart. The links end at
        // 70 + 221 = 291, the same right edge as the OK button's 216 + 75.
        for (const Row& row : { Row { "Label4", "WEBURL:", box.urlLabel(), morunata::InfoHomePage(), 5 },
                 Row { "Label3", "E-MAIL:", box.mailLabel(), morunata::InfoMailAddress(), 25 } }) {
            QLabel* caption = Label(box, row.caption);
            QCOMPARE(caption->text(), QString(row.captionText));
            QCOMPARE(caption->mapTo(&box, QPoint()), QPoint(5, 44 + row.top));
            QCOMPARE(caption->width(), 55);
            QVERIFY(caption->alignment() & Qt::AlignRight);
            QCOMPARE(row.link->text(), QString::fromStdString(row.linkText));
            QCOMPARE(row.link->mapTo(&box, QPoint()), QPoint(70, 44 + row.top));
            QCOMPARE(row.link->size(), QSize(221, 20));
            QCOMPARE(row.link->palette().color(QPalette::WindowText), QColor(Qt::blue));
            QVERIFY(row.link->font().underline());
            QCOMPARE(row.link->cursor().shape(), Qt::PointingHandCursor);
        }
    }

    void linksGoToTheShell()
    {
        UrlCatcher catcher;
        const QUrl home(QString::fromStdString(morunata::InfoHomePage()));
        // The handler is registered for the scheme the home page text really has, so a change of
        // that scheme needs no change here.
        QDesktopServices::setUrlHandler(home.scheme(), &catcher, "open");
        QDesktopServices::setUrlHandler("mailto", &catcher, "open");
        RunShowInfo(&FMain, [&](InfoDialog& box) {
            QTest::mouseClick(box.urlLabel(), Qt::LeftButton);
            QTest::mouseClick(box.mailLabel(), Qt::LeftButton);
            QVERIFY(box.isVisible()); // clicking a link leaves the box open
            QTest::mouseClick(box.okButton(), Qt::LeftButton);
        });
        // Handlers are process-wide. They are removed before the checks because a failing QCOMPARE
        // returns at once and would leave them set for the tests that follow.
        QDesktopServices::unsetUrlHandler(home.scheme());
        QDesktopServices::unsetUrlHandler("mailto");

        QCOMPARE(catcher.urls.size(), 2);
        QCOMPARE(catcher.urls[0], home);
        const QUrl mail = catcher.urls[1];
        QCOMPARE(mail.scheme(), QString("mailto"));
        QCOMPARE(mail.path(), QString::fromStdString(morunata::InfoMailAddress()));
        // The subject holds spaces and brackets, which may be percent-encoded in the link, so the
        // decoded value is compared.
        QCOMPARE(
            QUrlQuery(mail).queryItemValue("subject", QUrl::FullyDecoded), QString("from [info_dialog_test] user"));
    }

    void aLinkTheShellCannotOpenShowsNothing()
    {
        // No program on the path can open anything.
        QTemporaryDir empty;
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", empty.path().toLocal8Bit());
        qunsetenv("BROWSER");
        // Both start with the value that fails the test, so it cannot pass when the code inside
        // the box did not run to its end.
        bool shown = true, open = false;
        RunShowInfo(&FMain, [&](InfoDialog& box) {
            QTest::mouseClick(box.urlLabel(), Qt::LeftButton);
            QTest::mouseClick(box.mailLabel(), Qt::LeftButton);
            // Runs the event loop for a while, so that a message box raised late would be up
            // before the look for one.
            QTest::qWait(300);
            shown = AnyMessageBoxShown();
            open = box.isVisible();
            QTest::keyClick(&box, Qt::Key_Escape);
        });
        // Restored before the checks, which return on failure.
        qputenv("PATH", path);
        QVERIFY(!shown);
        QVERIFY(open);
    }

    void enterAndEscapeClose_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("result");
        QTest::newRow("Enter") << int(Qt::Key_Return) << int(QDialog::Accepted);
        QTest::newRow("Escape") << int(Qt::Key_Escape) << int(QDialog::Rejected);
    }

    void enterAndEscapeClose()
    {
        QFETCH(int, key);
        QFETCH(int, result);
        // Neither QDialog::Rejected (0) nor Accepted (1), so a box that closed without reporting a
        // result is noticed.
        int got = -1;
        RunShowInfo(&FMain, [&](InfoDialog& box) {
            connect(&box, &QDialog::finished, [&](int r) { got = r; });
            // The key goes to the widget that has the focus, as a real key press would, and to the
            // box itself when none has it.
            QTest::keyClick(box.focusWidget() ? box.focusWidget() : &box, static_cast<Qt::Key>(key));
        });
        QCOMPARE(got, result);
    }

    void centredOverTheMainWindowEachTimeAnew_data()
    {
        QTest::addColumn<QPoint>("mainAt");
        QTest::newRow("upper left") << QPoint(30, 40);
        QTest::newRow("lower right") << QPoint(800, 450);
    }

    void centredOverTheMainWindowEachTimeAnew()
    {
        QFETCH(QPoint, mainAt);
        FMain.move(mainAt);
        // The X server moves the window asynchronously. The expected centre is taken from this
        // window, so the move must have arrived first.
        QTRY_COMPARE(FMain.pos(), mainAt);
        for (int opening = 0; opening < 2; ++opening) {
            QPoint centre;
            RunShowInfo(&FMain, [&](InfoDialog& box) {
                QTRY_VERIFY(box.isVisible());
                centre = box.frameGeometry().center();
                box.move(box.pos() + QPoint(50, 50)); // a fresh box forgets this
                box.accept();
            });
            const QPoint expected = FMain.frameGeometry().center();
            // Halving odd sizes can shift a centre by a pixel in each direction: an offset of
            // (1,1) has length 2 and passes, (2,1) has length 3 and fails.
            QVERIFY2((centre - expected).manhattanLength() <= 2,
                qPrintable(QString("box centre %1,%2, main window centre %3,%4")
                               .arg(centre.x())
                               .arg(centre.y())
                               .arg(expected.x())
                               .arg(expected.y())));
        }
    }
};

QTEST_MAIN(InfoDialogTest)
#include "info_dialog_test.moc"
