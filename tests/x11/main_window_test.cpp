// The real main window on a real X server, driven by Qt Test. The logic
// behind it is the real TMainForm; only the clipboard is a small fake, since
// the clipboard has tests of its own against real peers.
#include "app/error.h"
#include "app/main_form.h"
#include "common/dummy_clipboard.h"
#include "common/program_folder.h"
#include "common/virtual_keys.h"
#include "settings/restore.h"
#include "ui/clip_list_view.h"
#include "ui/error_box.h"
#include "ui/main_window.h"
#include "ui/stored_widget.h"
#include "ui/tool_glyphs.h"

#include <QAbstractButton>
#include <QActionGroup>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <QtTest>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

using namespace morunata;

namespace {

// Reads in binary, so line ends and invalid UTF-8 arrive as they are in the file. A file that
// cannot be opened reads as an empty string; tests that care about the difference ask
// QFile::exists as well.
std::string ReadFile(const QString& path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// Replaces what the file held. The stream is a temporary, so the file is flushed and closed by the
// end of the statement and can be read at once.
void WriteFile(const QString& path, const std::string& bytes)
{
    std::ofstream(path.toStdString(), std::ios::binary) << bytes;
}

// Runs action on the next modal widget of type T once it is up (a dialog's
// own event loop is running then). The wait belongs to scope, so that a
// modal that never came cannot be taken for one of a later test.
template <class T> void WhenModal(QObject* scope, std::function<void(T*)> action, QWidget* notThis = nullptr)
{
    // Owned by scope: when cleanup() deletes FScope, a timer still polling goes with it, and so
    // does its action with the references it holds to the test's locals.
    auto* timer = new QTimer(scope);
    // Shared, because the lambda below copies its captures and goes on using the clock after
    // WhenModal has returned.
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QObject::connect(timer, &QTimer::timeout, [=] {
        auto* modal = qobject_cast<T*>(QApplication::activeModalWidget());
        if (modal && modal != notThis && modal->isVisible()) {
            // Stopped before the action runs: the action may open another modal with an event loop
            // of its own, in which a live timer would fire and run the action a second time.
            timer->stop();
            timer->deleteLater();
            action(modal);
        } else if (started->elapsed() > 10000) {
            // Not the expected modal: end whatever waits, so the test fails
            // rather than hangs.
            timer->stop();
            timer->deleteLater();
            if (auto* other = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                other->reject();
        }
    });
    // Polls every 20 ms. WhenModal must be called before the code that opens the modal, since that
    // code blocks until the modal is closed.
    timer->start(20);
}

// Types the file's path into the dialog's name box, as a user does.
// (QFileDialog::selectFile leaves the box alone while it has the focus.)
void ChooseFile(QFileDialog* dialog, const QString& file)
{
    // The object name that Qt's own file dialog gives its name box. Without that box, as in a
    // platform dialog, the check below fails.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    // The dialog selects the file it proposed once its folder has loaded,
    // which under a slow build can come after the name typed here; choosing
    // the file replaces that selection.
    dialog->selectFile(file);
    // Set last, so that the full path typed here stands, whatever selectFile wrote into the box.
    name->setText(file);
}

// grab() paints the widget into a pixmap instead of reading the screen, so windows lying above it
// do not matter.
QColor PixelAt(QWidget* widget, int x, int y)
{
    return widget->grab().toImage().pixelColor(x, y);
}

// Whether some pixel of the rectangle differs from the background.
bool HasInk(const QImage& image, const QRect& rect, const QColor& background)
{
    // QRect's right() and bottom() are the last pixels inside it, hence <=: QRect(1, 1, 3, 16)
    // covers x 1 to 3 and y 1 to 16. The rectangle must lie within the image, as a pixel outside
    // it gives an invalid colour, which would count as ink.
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (image.pixelColor(x, y) != background)
                return true;
    return false;
}

} // namespace

// Each test calls Start() for a window, form and clipboard of its own, and cleanup() takes them
// down again. Tests of free functions, such as accessKeys and glyphs, leave Start() out, so the
// pointers below may be null in cleanup().
class MainWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> FHome;
    std::unique_ptr<DummyClipboard> FClipboard;
    std::unique_ptr<MainWindow> FWindow;
    // The history is written in place: a test reads the file as soon as a
    // flush returns.
    morunata::InPlaceRunner FBackground;
    // Built over the window, the clipboard and the runner, so it is made after them and reset
    // before them.
    std::unique_ptr<TMainForm> FForm;
    std::unique_ptr<QObject> FScope; // what a test leaves waiting ends with it

    // A path in the test's own folder, where the history and Restore.ini are written. It needs
    // FHome, so it can be used only after Start().
    QString HomeFile(const char* name) const { return FHome->filePath(QString::fromLatin1(name)); }
    ClipListView* List() const { return FWindow->list(); }
    // Null when the window has no action of that object name.
    QAction* Action(const char* name) const { return FWindow->findChild<QAction*>(QString::fromLatin1(name)); }

    // A window as main() makes it, shown and active, with the given clips.
    void Start(const std::vector<std::string>& clips = {})
    {
        // A new folder per test, so that neither settings nor history pass from one test to the
        // next.
        FHome = std::make_unique<QTemporaryDir>();
        // The folder is given with its closing slash, the same form in which LinuxProgramFolder
        // returns one.
        InitFormStore(FHome->path().toStdString() + "/");
        FClipboard = std::make_unique<DummyClipboard>();
        FWindow = std::make_unique<MainWindow>();
        FForm = std::make_unique<TMainForm>(*FWindow, *FClipboard, &FBackground);
        // The form takes the window in its constructor, so the window can learn of the form only
        // afterwards. Both must know each other before FormCreate and before the window is shown.
        FWindow->attach(FForm.get());
        FForm->FormCreate();
        FWindow->show();
        FWindow->activateWindow();
        // setFocus below gives the list the keyboard focus at once only in an active window, and
        // the shortcut tests need the window active too.
        QVERIFY(QTest::qWaitForWindowActive(FWindow.get()));
        for (const std::string& clip : clips)
            FForm->AddClip(clip);
        List()->setFocus();
    }

private slots:
    void init() { FScope = std::make_unique<QObject>(); }
    void cleanup()
    {
        // Goes first: the test function has returned, and the actions of timers still waiting
        // refer to its locals.
        FScope.reset();
        if (FForm)
            FForm->FormDestroy();
        // The reverse of the order in Start(): the form goes before the window and clipboard it
        // was built over.
        FForm.reset();
        FWindow.reset();
        FClipboard.reset();
        // This also runs after tests that never called Start(), so it has to accept a store that
        // was not opened.
        ShutdownFormStore();
        FHome.reset();
    }

    void accessKeys_data()
    {
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QStringList>("marked");
        // The captions of one list share their letters: each caption takes its first letter that
        // no earlier one has.
        QTest::newRow("menu bar") << QStringList { "FILE", "CLIP", "MISC" }
                                  << QStringList { "&FILE", "&CLIP", "&MISC" };
        QTest::newRow("clip menu") << QStringList { "RECORD", "PLAY", "STOP", "FIRST", "LAST", "CLEAR",
            "WITH CRLF" } << QStringList { "&RECORD", "&PLAY", "&STOP", "&FIRST", "&LAST", "&CLEAR", "&WITH CRLF" };
        QTest::newRow("first letter taken")
            << QStringList { "FILE", "FIND", "FIT" } << QStringList { "&FILE", "F&IND", "FI&T" };
        // Letters are compared without regard to case: after "open" has taken o, the O of "Over"
        // is taken too, and v is marked.
        QTest::newRow("letter case") << QStringList { "open", "Over" } << QStringList { "&open", "O&ver" };
        // With A and B both used, the second AB stays without a mark.
        QTest::newRow("no free letter") << QStringList { "AB", "BA", "AB" } << QStringList { "&AB", "&BA", "AB" };
        // An ampersand of the caption itself is doubled so that Qt shows it, and neither it nor
        // the space serves as an access key.
        QTest::newRow("literal ampersand") << QStringList { "& X" } << QStringList { "&& &X" };
    }
    void accessKeys()
    {
        QFETCH(QStringList, captions);
        QFETCH(QStringList, marked);
        QCOMPARE(WithAccessKeys(captions), marked);
    }

    void menuTree()
    {
        Start();
        QStringList bar;
        for (QAction* top : FWindow->menuBar()->actions())
            bar << top->text();
        QCOMPARE(bar, (QStringList { "&FILE", "&CLIP", "&MISC" }));

        struct Item {
            const char* menu;
            QStringList texts;
        };
        // Separators stand as empty strings. Access keys are given out per menu, so E is EXIT's in
        // one menu and REVERSE's in another. In the clip menu R, P, S, F, L, C and W go to the
        // items above, which leaves REVERSE its E; SPLIT finds S, P and L taken and marks I. The
        // part after the tab is what the menu shows as the key.
        const Item items[] = {
            { "mnuFile", { "&OPEN\tCtrl+O", "&SAVE\tCtrl+S", "&EXIT" } },
            { "mnuClip",
                { "&RECORD\tCtrl+Ins", "&PLAY\tAlt+BkSp", "&STOP\tCtrl+Del", "", "&FIRST", "&LAST", "&CLEAR", "",
                    "&WITH CRLF", "", "R&EVERSE", "&TAKE", "&ONCE", "", "SPL&IT" } },
            { "mnuMisc", { "&CONF\tShift+F1", "&INFO\tShift+F2", "&FLDR\tShift+F3" } },
        };
        for (const Item& item : items) {
            auto* menu = FWindow->findChild<QMenu*>(QString::fromLatin1(item.menu));
            QVERIFY2(menu, item.menu);
            QStringList texts;
            for (QAction* action : menu->actions())
                texts << (action->isSeparator() ? QString() : action->text());
            // Compares the whole list, so an item added, moved or renamed in a menu has to be
            // entered above as well.
            QCOMPARE(texts, item.texts);
        }
    }

    void menuShortcuts_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QKeySequence>("keys");
        // The keys are checked as key codes, apart from the texts in menuTree: "Alt+BkSp" and
        // "Ctrl+Ins" there are captions, not what binds the key.
        QTest::newRow("OPEN") << "mnuOpen" << QKeySequence(Qt::CTRL | Qt::Key_O);
        QTest::newRow("SAVE") << "mnuSave" << QKeySequence(Qt::CTRL | Qt::Key_S);
        QTest::newRow("RECORD") << "mnuRecord" << QKeySequence(Qt::CTRL | Qt::Key_Insert);
        QTest::newRow("PLAY") << "mnuPlay" << QKeySequence(Qt::ALT | Qt::Key_Backspace);
        QTest::newRow("STOP") << "mnuStop" << QKeySequence(Qt::CTRL | Qt::Key_Delete);
        QTest::newRow("CONF") << "mnuConf" << QKeySequence(Qt::SHIFT | Qt::Key_F1);
        QTest::newRow("INFO") << "mnuInfo" << QKeySequence(Qt::SHIFT | Qt::Key_F2);
        QTest::newRow("FLDR") << "mnuFLDR" << QKeySequence(Qt::SHIFT | Qt::Key_F3);
    }
    void menuShortcuts()
    {
        QFETCH(QString, action);
        QFETCH(QKeySequence, keys);
        Start();
        QAction* item = FWindow->findChild<QAction*>(action);
        QVERIFY(item);
        QCOMPARE(item->shortcut(), keys);
        QCOMPARE(item->shortcutContext(), Qt::WindowShortcut);
        // Only the key is under test here, not the command behind it.
        QObject::disconnect(item, nullptr, FWindow.get(), nullptr);
        QSignalSpy triggered(item, &QAction::triggered);
        // Sent to the list, which holds the focus and has key handling of its own. The count of 1
        // shows that the shortcut won over it and fired once.
        QTest::keyClick(List(), keys[0].key(), keys[0].keyboardModifiers());
        QCOMPARE(triggered.count(), 1);
    }

    void shortcutsTakePrecedenceOverListKeys()
    {
        Start({ "a", "b", "c" });
        // Recording first, so that the stop by Ctrl+Del shows as a change of state.
        FForm->StartRecording();
        List()->setItemIndex(1);
        // Ctrl+Del is STOP, and Del alone deletes a row. Had the list taken the key, the count
        // would be 2 and the selection would have moved.
        QTest::keyClick(List(), Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(FForm->State(), csStopped);
        QCOMPARE(FForm->ClipCount(), 3);
        QCOMPARE(List()->itemIndex(), 1);

        QTest::keyClick(List(), Qt::Key_Backspace, Qt::AltModifier);
        QCOMPARE(FForm->State(), csPlaying);
        QCOMPARE(FClipboard->Offers(), 1);
        QCOMPARE(List()->itemIndex(), 1); // Alt+BkSp is no type-ahead key

        // Without a modifier the key is the list's again: "b" goes, and the selection returns to
        // the first row.
        QTest::keyClick(List(), Qt::Key_Delete);
        QCOMPARE(FForm->Clips(), (ClipList { "a", "c" }));
        QCOMPARE(List()->itemIndex(), 0);
    }

    void withCRLFIsASelfTogglingRadioItem()
    {
        Start();
        QAction* crlf = Action("mnuCRLF");
        QVERIFY(crlf->isCheckable());
        QVERIFY(crlf->isChecked());
        // QMenu draws a checkable item of an exclusive group as a radio item.
        QVERIFY(crlf->actionGroup() && crlf->actionGroup()->isExclusive());
        QVERIFY(FForm->WithCRLF());
        // A plainly exclusive group would keep its only item checked on a second click. Here each
        // trigger flips the mark, and WithCRLF() has to follow it both ways.
        crlf->trigger();
        QVERIFY(!crlf->isChecked());
        QVERIFY(!FForm->WithCRLF());
        crlf->trigger();
        QVERIFY(crlf->isChecked());
        QVERIFY(FForm->WithCRLF());
    }

    void playOptionsAreCheckItemsShownOnTheStatusLine()
    {
        Start({ "a", "b", "c" });
        auto* status = FWindow->findChild<QLabel*>("pnlState");
        for (const char* name : { "mnuReverse", "mnuTake", "mnuOnce" }) {
            QAction* item = Action(name);
            QVERIFY2(item && item->isCheckable() && !item->isChecked(), name);
            QVERIFY2(!item->actionGroup(), name); // a check mark, not a radio bullet
        }
        Action("mnuOnce")->trigger();
        QVERIFY(Action("mnuOnce")->isChecked());
        QVERIFY(FForm->Play().once);
        // With ONCE on, playing ends at the last row, so the count runs from the selected row to
        // the end: 3 entries from row 0, and 2 from row 1 after the click below.
        QCOMPARE(status->text(), QString("NOW STOPPING... 3 LEFT [ONCE]"));
        // A click on a row is counted from.
        QTest::mouseClick(
            List()->viewport(), Qt::LeftButton, {}, List()->visualRect(List()->model()->index(1, 0)).center());
        QCOMPARE(List()->itemIndex(), 1);
        QCOMPARE(status->text(), QString("NOW STOPPING... 2 LEFT [ONCE]"));
        // The core sets the marks too: the command line's "take on".
        morunata::PlayOptions options = FForm->Play();
        // A changed copy of the current options, so ONCE stays on until its own item is triggered
        // below.
        options.take = true;
        FForm->SetPlay(options);
        QVERIFY(Action("mnuTake")->isChecked());
        Action("mnuOnce")->trigger();
        QVERIFY(!Action("mnuOnce")->isChecked());
        // Row 1 is still selected, yet 3 are left: without ONCE, playing goes on from the last
        // entry to the first, so the start row does not shorten the run.
        QCOMPARE(status->text(), QString("NOW STOPPING... 3 LEFT [TAKE]"));

        // The last entry taken: STOP runs from the event loop, after the paste.
        Action("mnuSplit")->trigger(); // nothing to split in "b"
        QCOMPARE(FForm->ClipCount(), 3);
        FForm->StartPlaying();
        // Playing starts at the selected row 1 and wraps round: b, c, a. TAKE removes each entry
        // as it is handed out, and the line end comes from WITH CRLF, which is on from the start.
        QCOMPARE(*FForm->RenderClip(), std::string("b\r\n"));
        QCOMPARE(*FForm->RenderClip(), std::string("c\r\n"));
        QCOMPARE(*FForm->RenderClip(), std::string("a\r\n"));
        QCOMPARE(FForm->State(), csStopped);
        // The state is already stopped when the last RenderClip returns. The status line is given
        // time to follow from the event loop, and the list is checked after it.
        QTRY_COMPARE(status->text(), QString("NOW STOPPING... 0 LEFT [TAKE]"));
        QCOMPARE(List()->rowCount(), 0);
    }

    void toolButtons_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("left");
        QTest::addColumn<QString>("hint");
        // Buttons are 25 wide and touch within a group: 5 and 30, then a gap of 5, then 60, 85 and
        // 110, another gap, and 140. A button added between them moves those to its right.
        QTest::newRow("SP1") << "SP1" << 5 << QString::fromUtf8("リストの一番最初のテキストを選択状態にします。");
        QTest::newRow("SP2") << "SP2" << 30 << QString::fromUtf8("リストの一番最後のテキストを選択状態にします。");
        QTest::newRow("SP3") << "SP3" << 60 << QString::fromUtf8("普通に再生します。");
        QTest::newRow("SP4") << "SP4" << 85 << QString::fromUtf8("録文字を開始します。");
        QTest::newRow("SP5") << "SP5" << 110 << QString::fromUtf8("再生も録文字もともに停止します。");
        QTest::newRow("SP6") << "SP6" << 140 << QString::fromUtf8("終了します。");
    }
    void toolButtons()
    {
        QFETCH(QString, name);
        QFETCH(int, left);
        QFETCH(QString, hint);
        Start();
        auto* button = FWindow->findChild<QToolButton*>(name);
        QVERIFY(button);
        QCOMPARE(button->parentWidget()->objectName(), QString("Panel1"));
        // With the top at 5 and a height of 25, an equal margin of 5 stays below in the 35 pixel
        // panel that windowDesign checks.
        QCOMPARE(button->geometry(), QRect(left, 5, 25, 25));
        QVERIFY(button->autoRaise());
        QCOMPARE(button->toolTip(), hint);
        QCOMPARE(button->iconSize(), QSize(15, 15));
        QVERIFY(!button->icon().isNull());
    }

    // Each button runs its command: the transport state shows in the status
    // line's text and background; the list position buttons move the
    // selection.
    void toolButtonCommands()
    {
        Start({ "a", "b", "c" });
        auto* status = FWindow->findChild<QLabel*>("pnlState");
        auto click = [&](const char* name) { FWindow->findChild<QToolButton*>(name)->click(); };
        // Sampled near the right end at half height, clear of the caption, which starts at the
        // left.
        auto background = [&] { return PixelAt(status, status->width() - 2, status->height() / 2); };

        QCOMPARE(status->text(), QString("NOW STOPPING..."));
        QCOMPARE(background(), QColor(128, 128, 128));
        // One window goes through all the states, so the order of the clicks matters: each check
        // holds only after the clicks before it.
        click("SP4");
        QCOMPARE(FForm->State(), csRecording);
        QCOMPARE(status->text(), QString("NOW RECORDING..."));
        QCOMPARE(background(), QColor(255, 0, 0));
        click("SP3");
        QCOMPARE(FForm->State(), csPlaying);
        QCOMPARE(status->text(), QString("NOW PLAYING..."));
        QCOMPARE(background(), QColor(0, 0, 255));
        QCOMPARE(FClipboard->Offers(), 1);
        click("SP5");
        QCOMPARE(FForm->State(), csStopped);
        QCOMPARE(status->text(), QString("NOW STOPPING..."));
        QCOMPARE(background(), QColor(128, 128, 128));
        // The caption is written in the window's text colour.
        QImage image = status->grab().toImage();
        // The caption starts after the left margin of 10, so the strip from x = 10 must hold
        // pixels that are not background.
        QVERIFY(HasInk(image, QRect(10, 0, 60, status->height()), QColor(128, 128, 128)));
        QCOMPARE(status->palette().color(QPalette::WindowText), FWindow->palette().color(QPalette::WindowText));

        click("SP2");
        QCOMPARE(List()->itemIndex(), 2);
        click("SP1");
        QCOMPARE(List()->itemIndex(), 0);
        // The exit button comes last because it closes the window that the other checks need.
        click("SP6");
        QVERIFY(!FWindow->isVisible());
    }

    void glyphs_data()
    {
        // `inside` is a pixel in the body of the glyph with its fill colour, `edge` one on its
        // darker side with the shade. The points lie on the drawing of 15 by 15 pixels, so a glyph
        // that is redrawn needs new ones.
        QTest::addColumn<int>("glyph");
        QTest::addColumn<QPoint>("inside");
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<QPoint>("edge");
        QTest::addColumn<QColor>("shade");
        QTest::newRow("first") << int(ToolGlyph::First) << QPoint(10, 7) << QColor(0, 0, 255) << QPoint(3, 7)
                               << QColor(0, 0, 128);
        QTest::newRow("last") << int(ToolGlyph::Last) << QPoint(4, 7) << QColor(0, 0, 255) << QPoint(12, 7)
                              << QColor(0, 0, 128);
        QTest::newRow("play") << int(ToolGlyph::Play) << QPoint(6, 7) << QColor(0, 0, 255) << QPoint(11, 7)
                              << QColor(0, 0, 128);
        QTest::newRow("record") << int(ToolGlyph::Record) << QPoint(7, 7) << QColor(255, 0, 0) << QPoint(11, 7)
                                << QColor(128, 0, 0);
        QTest::newRow("stop") << int(ToolGlyph::Stop) << QPoint(7, 7) << QColor(128, 128, 128) << QPoint(7, 11)
                              << QColor(0, 0, 0);
        QTest::newRow("exit") << int(ToolGlyph::Exit) << QPoint(3, 3) << QColor(128, 128, 128) << QPoint(11, 11)
                              << QColor(0, 0, 0);
    }
    void glyphs()
    {
        QFETCH(int, glyph);
        QFETCH(QPoint, inside);
        QFETCH(QColor, fill);
        QFETCH(QPoint, edge);
        QFETCH(QColor, shade);
        const QImage image = DrawToolGlyph(static_cast<ToolGlyph>(glyph)).toImage();
        QCOMPARE(image.size(), QSize(15, 15));
        QCOMPARE(image.pixelColor(inside), fill);
        QCOMPARE(image.pixelColor(edge), shade);
        // Opposite corners must be transparent, so that the button's own background shows round
        // the glyph.
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
        QCOMPARE(image.pixelColor(14, 14).alpha(), 0);
    }

    void windowDesign()
    {
        Start();
        QCOMPARE(FWindow->windowTitle(), QString::fromUtf8("モルナタ"));
        QCOMPARE(FWindow->font().family(), QString("IPAGothic"));
        QCOMPARE(FWindow->font().pixelSize(), 13);
        // font() gives back the family that was asked for, installed or not. QFontInfo names the
        // font really used, so this line fails on a machine without IPAGothic.
        QCOMPARE(QFontInfo(List()->font()).family(), QString("IPAGothic"));
        // Compared in lower case, so that the case in which Qt keeps the substitute's name does
        // not matter.
        QCOMPARE(QFont::substitute(QString::fromUtf8("ＭＳ ゴシック")).toLower(), QString("ipagothic"));
        // No window manager frames the window on this server: outer and
        // client bounds agree.
        QCOMPARE(FWindow->frameGeometry(), QRect(419, 225, 208, 200));
        auto* panel = FWindow->findChild<QWidget*>("Panel1");
        auto* status = FWindow->findChild<QLabel*>("pnlState");
        QCOMPARE(panel->height(), 35);
        QCOMPARE(status->height(), 18);
        QCOMPARE(status->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
        QCOMPARE(status->contentsMargins().left(), 10);
        // Top to bottom: tool bar, list (the rest), status line.
        QCOMPARE(List()->geometry().top(), panel->geometry().bottom() + 1);
        // bottom() is the last row of pixels inside a rectangle, so the neighbour below begins at
        // bottom() + 1, and the lowest widget ends at height() - 1.
        QCOMPARE(status->geometry().top(), List()->geometry().bottom() + 1);
        QCOMPARE(status->geometry().bottom(), FWindow->centralWidget()->height() - 1);
        QVERIFY(FWindow->minimumSizeHint().width() >= 200);
    }

    void rowsPaint()
    {
        // One case per row: plain text, an empty entry, Japanese, bytes that are not UTF-8, and an
        // entry with a line break in it.
        Start({ "abc", "", "日本語のテキスト", std::string("bad \xff\xfe utf8"), "line\r\nbreak" });
        QCOMPARE(List()->rowCount(), 5);
        QCOMPARE(List()->itemIndex(), 0);
        // Rows are 18 high whatever they hold. The pixel positions in this class count on it: row
        // n starts at n * 18, and n * 18 + 9 is its middle.
        QCOMPARE(List()->sizeHintForRow(0), 18);
        QCOMPARE(List()->visualRect(List()->model()->index(1, 0)).top(), 18);
        // The model answers text requests with the bare entry.
        QCOMPARE(List()->model()->index(2, 0).data().toString(), QString::fromUtf8("日本語のテキスト"));

        List()->setItemIndex(2);
        const QImage image = List()->viewport()->grab().toImage();
        const int right = 2; // left of the text, inside the focus frame
        const QColor grey(240, 240, 240), blue(204, 204, 255);
        for (int row : { 0, 1, 3, 4 })
            QCOMPARE(image.pixelColor(right, row * 18 + 9), grey);
        QCOMPARE(image.pixelColor(right, 2 * 18 + 9), blue);
        // Every row draws its text from x = 5, also the invalid bytes.
        for (int row = 0; row < 5; ++row) {
            // Only the selected row has the blue ground, so ink is judged against that colour
            // there and against grey elsewhere.
            const QColor background = row == 2 ? blue : grey;
            // x from 1 to 3 and y from 1 to 16 of the row: the outermost pixels are left out, as
            // the focus frame may be drawn there. The empty entry must show ink from x = 5 too,
            // since each row starts with its number and size.
            QVERIFY2(!HasInk(image, QRect(1, row * 18 + 1, 3, 16), background), qPrintable(QString::number(row)));
            QVERIFY2(HasInk(image, QRect(5, row * 18 + 2, 60, 14), background), qPrintable(QString::number(row)));
        }
        // The line break does not start a second line: below the last row
        // the list shows its own background only.
        const QColor base = List()->viewport()->palette().color(QPalette::Base);
        // Five rows end at 5 * 18 = 90. A second line of the last entry would show in the strip
        // that begins at y = 91.
        QVERIFY(!HasInk(image, QRect(0, 5 * 18 + 1, image.width(), 17), base));
        // The row number counts from 1 with four digits, so index 3 gives 0004. The size is in
        // bytes, padded to five places: 3 letters, a space, 2 invalid bytes, a space and 4
        // characters make 11.
        QCOMPARE(FForm->RowText(3), std::string("0004(   11bytes):bad \xff\xfe utf8"));

        // Selection moves back: the old row returns to grey.
        List()->setItemIndex(0);
        // Grabbed anew: `image` is a copy taken before the change and does not follow the widget.
        const QImage after = List()->viewport()->grab().toImage();
        QCOMPARE(after.pixelColor(right, 9), blue);
        QCOMPARE(after.pixelColor(right, 2 * 18 + 9), grey);
    }

    void longRowIsClippedAtTheRightEdge()
    {
        Start({ std::string(400, 'W'), "x" });
        // Selecting the second row makes the long one grey and the short one blue, so that each is
        // judged against one known colour.
        List()->setItemIndex(1);
        const QImage image = List()->viewport()->grab().toImage();
        const QColor grey(240, 240, 240);
        // Ink up to the last column of the first row, and none below it.
        QVERIFY(HasInk(image, QRect(image.width() - 12, 2, 11, 14), grey));
        // The second row's own text is short and ends left of x = 140, so ink beyond it could only
        // be the long row running on into this one.
        QVERIFY(!HasInk(image, QRect(140, 18 + 1, image.width() - 145, 16), QColor(204, 204, 255)));
    }

    void selection()
    {
        Start({ "a", "b", "c" });
        List()->setItemIndex(2);
        QCOMPARE(FWindow->ItemIndex(), 2);
        // An index outside the rows clears the selection; it is neither ignored nor moved to the
        // nearest row. 3 is the first such index with three rows. Row 1 is selected before each,
        // so that the clearing shows.
        for (int outside : { -1, 3, 100 }) {
            FWindow->SetItemIndex(1);
            FWindow->SetItemIndex(outside);
            QCOMPARE(FWindow->ItemIndex(), -1);
        }
        FWindow->SetItemIndex(1);
        // The count is the same as before, yet setting it drops the selection. Code that sets the
        // count must select a row afterwards.
        FWindow->SetRowCount(3);
        QCOMPARE(FWindow->ItemIndex(), -1);

        // The user moves the selection but cannot remove it.
        FWindow->SetItemIndex(1);
        const QPoint row1 = List()->visualRect(List()->model()->index(1, 0)).center();
        // In a standard single-selection list, Ctrl and a click on the selected row removes the
        // selection.
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, Qt::ControlModifier, row1);
        QCOMPARE(FWindow->ItemIndex(), 1);
        // The rows end at 3 * 18 = 54 and the click is at y = 74, on the empty part of the list.
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 3 * 18 + 20));
        QCOMPARE(FWindow->ItemIndex(), 1);
        const QPoint row2 = List()->visualRect(List()->model()->index(2, 0)).center();
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, Qt::NoModifier, row2);
        QCOMPARE(FWindow->ItemIndex(), 2);
        QTest::keyClick(List(), Qt::Key_Up);
        QCOMPARE(FWindow->ItemIndex(), 1);
        // Ctrl+Space is the keyboard's way to toggle the current row, and must leave it selected
        // too.
        QTest::keyClick(List(), Qt::Key_Space, Qt::ControlModifier);
        QCOMPARE(FWindow->ItemIndex(), 1);
    }

    void deleteKey()
    {
        Start({ "a", "b", "c" });
        List()->setItemIndex(1);
        QTest::keyClick(List(), Qt::Key_Delete);
        QCOMPARE(FForm->Clips(), (ClipList { "a", "c" }));
        QCOMPARE(List()->rowCount(), 2);
        // After a deletion the first row is selected, not the one that moved into the gap.
        QCOMPARE(List()->itemIndex(), 0);
        // Two presses remove "a" and then "c", each time at row 0. The selection becomes -1 only
        // with the last entry.
        QTest::keyClick(List(), Qt::Key_Delete);
        QTest::keyClick(List(), Qt::Key_Delete);
        QCOMPARE(List()->rowCount(), 0);
        QCOMPARE(List()->itemIndex(), -1);
        QTest::keyClick(List(), Qt::Key_Delete); // nothing left: nothing happens
        QCOMPARE(FForm->ClipCount(), 0);
    }

    // The list keeps nothing per row: it must still move, scroll and hit
    // rows exactly as a standard list view of the same rows does, at any
    // size, with a viewport that holds whole rows or not.
    void listMovesLikeAStandardListView_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("height"); // of the viewport
        QTest::newRow("100 rows, whole rows") << 100 << 10 * 18;
        // 187 pixels show ten whole rows and 7 pixels of an eleventh. Such part rows decide how
        // far scrolling goes and how long a page is.
        QTest::newRow("100 rows, a part row") << 100 << 10 * 18 + 7;
        QTest::newRow("100 rows, one row and a part") << 100 << 18 + 9;
        QTest::newRow("100 rows, one row") << 100 << 18;
        QTest::newRow("rows fit") << 5 << 10 * 18;
        // At this size, work done per row would make the test crawl.
        QTest::newRow("a million rows") << 1000000 << 10 * 18 + 7;
    }
    void listMovesLikeAStandardListView()
    {
        QFETCH(int, rows);
        QFETCH(int, height);
        // The sources hand out references to this string, so it is declared before both views and
        // outlives them.
        const std::string entry = "row";
        ClipListView ours;
        ours.setRowSource([](int i) { return std::to_string(i); }, [&](int) -> const std::string& { return entry; });
        ours.setRowCount(rows);
        // A QListView owns neither its model nor its delegate. Both are declared before
        // `standard`, so they are destroyed after it.
        ClipListModel model;
        model.setEntrySource([&](int) -> const std::string& { return entry; });
        model.setCount(rows);
        ClipRowDelegate delegate;
        QListView standard;
        standard.setModel(&model);
        standard.setItemDelegate(&delegate);
        // Lets the standard view take the size of one row for the rest, without which the million
        // rows would be measured one by one.
        standard.setUniformItemSizes(true);
        standard.setSelectionMode(QAbstractItemView::SingleSelection);
        standard.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // A bar that is always there in both views keeps their viewports the same width, whether
        // the rows fit or not.
        standard.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        ours.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        for (QListView* view : { static_cast<QListView*>(&ours), &standard }) {
            view->resize(200, 100);
            view->show();
            // The viewport is smaller than the view by its frame, so the difference is measured
            // and added. If 100 gives a viewport of 98, a wanted 187 needs 100 + 187 - 98 = 189.
            view->resize(200, 100 + height - view->viewport()->height());
            QVERIFY(QTest::qWaitForWindowExposed(view));
            QTRY_COMPARE(view->viewport()->height(), height);
        }
        // Our list scrolls the row into view as part of setItemIndex; the standard one is told
        // both steps.
        const auto select = [&](int row) {
            ours.setItemIndex(row);
            standard.setCurrentIndex(model.index(row));
            standard.scrollTo(model.index(row));
        };
        const auto same = [&](const QString& step) {
            const QString where = step + " at " + QString::number(standard.currentIndex().row());
            QCOMPARE(ours.currentIndex().row(), standard.currentIndex().row());
            QVERIFY2(ours.itemIndex() == ours.currentIndex().row(), qPrintable(where));
            QCOMPARE(ours.verticalScrollBar()->value(), standard.verticalScrollBar()->value());
            QCOMPARE(ours.verticalScrollBar()->maximum(), standard.verticalScrollBar()->maximum());
            QCOMPARE(ours.verticalScrollBar()->pageStep(), standard.verticalScrollBar()->pageStep());
            const int row = standard.currentIndex().row();
            QCOMPARE(ours.visualRect(ours.model()->index(row, 0)), standard.visualRect(model.index(row)));
            // Hits are compared at the first and last pixel line, where part rows matter, and at x
            // = 199, by the right edge, where the scroll bar takes its share of the 200.
            for (const QPoint& point : { QPoint(3, 0), QPoint(3, height - 1), QPoint(199, height / 2) })
                QVERIFY2(ours.indexAt(point).row() == standard.indexAt(point).row(), qPrintable(where));
        };
        // A failure inside `same` ends only the lambda, so each call is checked.
        select(0);
        same("start");
        if (QTest::currentTestFailed())
            return;
        // Each key with its number of presses, in an order that matters: paging back from the end,
        // and Up and PageUp after Home, where there is no row above. The two lists are compared
        // after every press, so the first step apart is the one reported.
        const std::pair<Qt::Key, int> keys[] = { { Qt::Key_Down, 3 }, { Qt::Key_PageDown, 3 }, { Qt::Key_Up, 1 },
            { Qt::Key_PageUp, 1 }, { Qt::Key_End, 1 }, { Qt::Key_Down, 1 }, { Qt::Key_PageUp, 2 },
            { Qt::Key_PageDown, 3 }, { Qt::Key_Home, 1 }, { Qt::Key_Up, 1 }, { Qt::Key_PageUp, 1 }, { Qt::Key_Left, 1 },
            { Qt::Key_Right, 1 } };
        for (const auto& [key, times] : keys) {
            for (int i = 0; i < times; ++i) {
                QTest::keyClick(&ours, key);
                QTest::keyClick(&standard, key);
                const std::unique_ptr<char[]> name(QTest::toString(key)); // Qt's text, ours to free
                same(name.get());
                if (QTest::currentTestFailed())
                    return;
            }
        }
        // Long and short jumps, both ways. With 5 rows, rows / 2 + 4 is 6 and outside the list:
        // both views must then have no current row, and the 0 after it selects one again.
        for (int row : { rows - 1, rows / 2, 3, rows / 2 + 4, 0, rows - 2 }) {
            select(row);
            same("select");
            if (QTest::currentTestFailed())
                return;
        }
        // The wheel goes through the scroll bar, which counts rows in both.
        for (int delta : { -120, 120, 120, -120, -120 }) {
            for (QListView* view : { static_cast<QListView*>(&ours), &standard }) {
                // Built by hand, so that both viewports get the same wheel step at the same point.
                // 120 is one notch, and a negative delta scrolls down.
                QWheelEvent wheel(QPointF(5, 5), view->viewport()->mapToGlobal(QPointF(5, 5)), QPoint(),
                    QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                QCoreApplication::sendEvent(view->viewport(), &wheel);
            }
            same("wheel");
            if (QTest::currentTestFailed())
                return;
        }
        // A click hits the row under it, also after scrolling.
        for (const QPoint& point : { QPoint(20, height - 3), QPoint(20, 2) }) {
            QTest::mouseClick(ours.viewport(), Qt::LeftButton, Qt::NoModifier, point);
            QTest::mouseClick(standard.viewport(), Qt::LeftButton, Qt::NoModifier, point);
            same("click");
            if (QTest::currentTestFailed())
                return;
        }
    }

    // Appending a copy and deleting the last row at a size where laying out
    // every row would show: the list ends as before, first row selected at
    // the top, the rows below painted from their new entries.
    void appendAndDeleteLeaveTheFirstRowSelectedAtTheTop()
    {
        std::vector<std::string> clips;
        for (int i = 0; i < 300; ++i)
            clips.push_back("clip " + std::to_string(i));
        Start(clips);
        // Read once: adding and deleting entries does not resize the window, so the scroll ranges
        // below can all be worked out from it.
        const int height = List()->viewport()->height();
        Action("mnuLast")->trigger();
        QCOMPARE(List()->itemIndex(), 299);
        const QRect last = List()->visualRect(List()->model()->index(299, 0));
        // The last row is wholly visible and ends less than a row above the lower edge, so the
        // list is scrolled to its end and no further.
        QVERIFY(last.bottom() < height && last.bottom() >= height - 18);

        FForm->AddClip("new");
        QCOMPARE(List()->rowCount(), 301);
        QCOMPARE(List()->itemIndex(), 0);
        QCOMPARE(List()->verticalScrollBar()->value(), 0);
        // The bar counts rows, and its maximum is the rows less the whole ones that fit. A
        // viewport 120 high holds 120 / 18 = 6, which gives 295 for 301 rows and 294 for 300.
        QCOMPARE(List()->verticalScrollBar()->maximum(), 301 - height / 18);
        const QColor grey(240, 240, 240), blue(204, 204, 255);
        QImage image = List()->viewport()->grab().toImage();
        QCOMPARE(image.pixelColor(2, 9), blue);
        QCOMPARE(image.pixelColor(2, 18 + 9), grey);

        // Delete at the last row: the rows above keep their places.
        Action("mnuLast")->trigger();
        QCOMPARE(List()->itemIndex(), 300);
        QTest::keyClick(List(), Qt::Key_Delete);
        // The row deleted is "new" at index 300, so "clip 299" is the last entry again and the
        // list is as it was at the start.
        QCOMPARE(FForm->ClipCount(), 300);
        QCOMPARE(FForm->Clips().back(), std::string("clip 299"));
        QCOMPARE(List()->rowCount(), 300);
        QCOMPARE(List()->itemIndex(), 0);
        QCOMPARE(List()->verticalScrollBar()->value(), 0);
        QCOMPARE(List()->verticalScrollBar()->maximum(), 300 - height / 18);

        // Delete in the middle: the rows after it show the next entries.
        List()->setItemIndex(1);
        QTest::keyClick(List(), Qt::Key_Delete);
        // "clip 1" is gone and "clip 2" has taken its index. The picture taken next holds the rows
        // after the move.
        QCOMPARE(FForm->Clips()[1], std::string("clip 2"));
        const QImage before = List()->viewport()->grab().toImage();
        FForm->AddClip("x");
        List()->setItemIndex(0);
        image = List()->viewport()->grab().toImage();
        // Compares rows 1 to 3, at y 18 to 71. An entry appended far below and a selection back on
        // row 0 must leave them pixel for pixel the same.
        QCOMPARE(image.copy(0, 18, image.width(), 18 * 3), before.copy(0, 18, before.width(), 18 * 3));
        FForm->mnuClearClick();
        QCOMPARE(List()->rowCount(), 0);
        // With no rows the maximum is 0, not a negative number from subtracting the rows that fit.
        QCOMPARE(List()->verticalScrollBar()->maximum(), 0);
        QVERIFY(!HasInk(List()->viewport()->grab().toImage(), QRect(0, 0, 50, 36),
            List()->viewport()->palette().color(QPalette::Base)));
    }

    // No key searches the entries: Ctrl+Space keeps the row even when
    // another entry starts with a space.
    void noKeySearchesTheEntries()
    {
        // The third entry begins with a space, so a list that searches by typed characters would
        // jump from "b" to it.
        Start({ "a", "b", " c" });
        List()->setItemIndex(1);
        QTest::keyClick(List(), Qt::Key_Space, Qt::ControlModifier);
        QCOMPARE(List()->itemIndex(), 1);
        QTest::keyClick(List(), ' ');
        QCOMPARE(List()->itemIndex(), 1);
    }

    // Typed characters collect into a search that finds nothing; a key press
    // that leaves the search empty selects the first row.
    void typeAhead_data()
    {
        QTest::addColumn<QString>("typed"); // '<' is Backspace, '~' a pause of 600 ms
        QTest::addColumn<int>("selected");
        QTest::newRow("typing finds nothing") << "ab" << 2;
        // "a" makes the search "a", and Backspace empties it, which selects row 0. In the next
        // case "ab" becomes "a"; the search is not empty, so row 2 stays.
        QTest::newRow("one character then Backspace") << "a<" << 0;
        QTest::newRow("two characters then Backspace") << "ab<" << 2;
        QTest::newRow("two characters then two Backspaces") << "ab<<" << 0;
        QTest::newRow("Backspace alone") << "<" << 0;
        // The pause has dropped "ab", so Backspace meets an empty search and selects row 0.
        // Without the pause the same keys leave row 2 selected.
        QTest::newRow("search dropped after a pause") << "ab~<" << 0;
        // "a" is dropped by the pause, "bc" starts a new search, and Backspace leaves "b" in it,
        // so the row stays.
        QTest::newRow("pause then two characters") << "a~bc<" << 2;
    }
    void typeAhead()
    {
        QFETCH(QString, typed);
        QFETCH(int, selected);
        Start({ "a", "b", "c" });
        // The last row is the start, so that a jump to the first (0) and no jump (2) give
        // different results.
        List()->setItemIndex(2);
        for (QChar c : typed) {
            if (c == u'<')
                QTest::keyClick(List(), Qt::Key_Backspace);
            else if (c == u'~')
                QTest::qWait(ClipListView::kSearchIntervalMs + 100);
            else
                QTest::keyClick(List(), c.toLatin1());
        }
        QCOMPARE(List()->itemIndex(), selected);
    }

    void escapeClosesAndSavesFromAnyWidget()
    {
        Start({ "one", "two" });
        FForm->StartPlaying();
        // Sent to the status label rather than the list: the key must close the window wherever in
        // it the press arrives, and while playing.
        QTest::keyClick(FWindow->findChild<QWidget*>("pnlState"), Qt::Key_Escape);
        QVERIFY(!FWindow->isVisible());
        // The history holds one entry per line, each ended by CR LF, the last one too.
        QCOMPARE(ReadFile(HomeFile("youcantrashme.dat")), std::string("one\r\ntwo\r\n"));
        QVERIFY(QFile::exists(HomeFile("Restore.ini")));
    }

    void escapeWithModifiersCloses()
    {
        Start();
        QTest::keyClick(List(), Qt::Key_Escape, Qt::ShiftModifier);
        QVERIFY(!FWindow->isVisible());
    }

    // A history file that cannot be written: the error box, and the window
    // stays open; it closes once the file can be written.
    void failedCloseKeepsTheWindowOpenOnce()
    {
        Start({ "kept" });
        // A folder with the file's name makes the write fail even for a user whom file permissions
        // do not stop.
        QVERIFY(QDir(FHome->path()).mkdir("youcantrashme.dat"));
        QString text, title;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        int buttons = 0;
        // Set up before close(), which returns only after the box has been answered.
        WhenModal<QMessageBox>(FScope.get(), [&](QMessageBox* box) {
            text = box->text();
            title = box->windowTitle();
            icon = box->icon();
            buttons = box->buttons().size();
            box->button(QMessageBox::Ok)->click();
        });
        FWindow->close();
        QVERIFY(FWindow->isVisible());
        QCOMPARE(title, QString::fromUtf8("モルナタ"));
        QCOMPARE(icon, QMessageBox::Critical);
        QCOMPARE(buttons, 1);
        QVERIFY2(text.contains("youcantrashme.dat") && text.endsWith(u'.'), qPrintable(text));
        // The form state is not saved after the failed history write.
        QVERIFY(!QFile::exists(HomeFile("Restore.ini")));

        // A write that succeeds in between: the next failure keeps the window again.
        QVERIFY(QDir(FHome->path()).rmdir("youcantrashme.dat"));
        // A write that succeeds clears the memory of the failure. Without it, the next close would
        // count as the second in a row and leave without the list.
        FForm->FlushHistory();
        QCOMPARE(ReadFile(HomeFile("youcantrashme.dat")), std::string("kept\r\n"));
        QVERIFY(QFile::remove(HomeFile("youcantrashme.dat")));
        QVERIFY(QDir(FHome->path()).mkdir("youcantrashme.dat"));

        // Escape tries to close once per key press, however the key goes on.
        int boxes = 0;
        QTimer dismiss;
        connect(&dismiss, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                ++boxes;
                box->button(QMessageBox::Ok)->click();
            }
        });
        dismiss.start(20);
        QTest::keyClick(List(), Qt::Key_Escape);
        QTest::qWait(200);
        dismiss.stop();
        QCOMPARE(boxes, 1);
        QVERIFY(FWindow->isVisible());

        // The next close leaves without the list, and saves the settings.
        FWindow->close();
        QVERIFY(!FWindow->isVisible());
        // The folder still stands in the file's place, so the window did close without the list
        // being written.
        QVERIFY(QFileInfo(HomeFile("youcantrashme.dat")).isDir());
        QVERIFY(QFile::exists(HomeFile("Restore.ini")));
    }

    void errorBoxText_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        // A full stop is added to a message that ends in neither a full stop nor a space; the
        // other two rows are shown as they are.
        QTest::newRow("Japanese gets a full stop")
            << QString::fromUtf8("ストリームへの書き込みエラー") << QString::fromUtf8("ストリームへの書き込みエラー.");
        QTest::newRow("ends with a full stop") << "Done."
                                               << "Done.";
        QTest::newRow("ends with a space") << "x "
                                           << "x ";
    }
    void errorBoxText()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QString text;
        WhenModal<QMessageBox>(FScope.get(), [&](QMessageBox* box) {
            text = box->text();
            box->accept();
        });
        // RunGuarded shows the box itself and returns false when the function threw. The box
        // blocks, so the action that closes it has been set up above.
        QVERIFY(!RunGuarded([&] { throw Error(message.toStdString()); }));
        QCOMPARE(text, shown);
    }

    // An exception that leaves an event handler is shown in the error box,
    // and the program goes on with the next event.
    void errorsEscapingAnEventHandlerAreShown()
    {
        class Throwing : public QObject {
        public:
            bool event(QEvent* e) override
            {
                // Only the test's own event throws; the others take their normal way.
                if (e->type() == QEvent::User)
                    throw Error("ファイル x は開けません");
                return QObject::event(e);
            }
        } receiver;
        QString text;
        WhenModal<QMessageBox>(FScope.get(), [&](QMessageBox* box) {
            text = box->text();
            box->accept();
        });
        // The queue owns the event from here on. It is delivered by the event loop, so the
        // exception leaves a handler called by Qt and not by the test, and it is the
        // GuardedApplication made in main() that catches it.
        QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
        QTRY_COMPARE(text, QString::fromUtf8("ファイル x は開けません."));
        bool later = false;
        QTimer::singleShot(0, [&] { later = true; });
        QTRY_VERIFY(later);
    }

    void openReplacesTheListAndSelectsTheFirstRow()
    {
        Start({ "old" });
        const QString file = FHome->filePath("crafted.txt");
        // CR LF, LF and a lone CR each end a line, "\r\n\r\n" holds an empty entry between its two
        // ends, and the last line needs no end: six entries in all.
        WriteFile(file, "one\r\ntwo\nthree\rfour\r\n\r\nlast");
        WhenModal<QFileDialog>(FScope.get(), [&](QFileDialog* dialog) {
            QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
            QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
            QVERIFY(
                dialog->nameFilters().join("").isEmpty() || dialog->nameFilters() == QStringList { "All Files (*)" });
            ChooseFile(dialog, file);
            // QFileDialog makes accept() protected. Called through the base class it is public,
            // and being virtual it still runs the file dialog's own version.
            static_cast<QDialog*>(dialog)->accept();
        });
        Action("mnuOpen")->trigger();
        QCOMPARE(FForm->Clips(), (ClipList { "one", "two", "three", "four", "", "last" }));
        QCOMPARE(List()->rowCount(), 6);
        QCOMPARE(List()->itemIndex(), 0);

        // The next OPEN proposes the file last confirmed; cancel changes nothing.
        QString proposed;
        WhenModal<QFileDialog>(FScope.get(), [&](QFileDialog* dialog) {
            proposed = dialog->selectedFiles().value(0);
            dialog->reject();
        });
        Action("mnuOpen")->trigger();
        QCOMPARE(proposed, file);
        QCOMPARE(FForm->ClipCount(), 6);
    }

    void openProposesTheHistoryFile()
    {
        Start();
        // Made after Start(), so the form has not loaded it; it is there for the dialog to
        // propose.
        WriteFile(HomeFile("youcantrashme.dat"), "");
        QString proposed;
        WhenModal<QFileDialog>(FScope.get(), [&](QFileDialog* dialog) {
            proposed = dialog->selectedFiles().value(0);
            dialog->reject();
        });
        Action("mnuOpen")->trigger();
        QCOMPARE(proposed, HomeFile("youcantrashme.dat"));
    }

    // SAVE asks before creating a file: "no" goes back to the dialog, "yes"
    // writes the list byte for byte. Replacing a file asks too.
    void saveWritesTheListByteForByte()
    {
        const std::string japanese = "日本語";
        // An empty entry, Japanese and two bytes that are not text: a change of encoding on the
        // way to the file would show.
        Start({ "a", "", japanese, std::string("\xff\x01", 2) });
        const QString file = FHome->filePath("saved.txt");
        // Counts the file dialogs over both SAVE commands: 1 is the first, 2 the same one back
        // after "no", 3 that of the second command. The answer given in onDialog depends on it.
        int dialogs = 0;
        std::function<void(QFileDialog*)> onDialog = [&](QFileDialog* dialog) {
            ++dialogs;
            QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
            ChooseFile(dialog, file);
            // Waits for the question before the dialog is accepted, since accepting is what brings
            // it up.
            WhenModal<QMessageBox>(
                FScope.get(),
                [&, dialog](QMessageBox* ask) {
                    if (dialogs == 1) {
                        // No: back to the dialog, which then is cancelled.
                        WhenModal<QFileDialog>(FScope.get(), [&](QFileDialog* again) {
                            ++dialogs;
                            again->reject();
                        });
                        ask->button(QMessageBox::No)->click();
                    } else {
                        ask->button(QMessageBox::Yes)->click();
                    }
                },
                dialog);
            // Accepted from the event loop, after this action has returned, so that the question
            // does not run inside it. With the dialog as context, the call is dropped if the
            // dialog is gone first.
            QTimer::singleShot(0, dialog, [dialog] { static_cast<QDialog*>(dialog)->accept(); });
        };
        WhenModal<QFileDialog>(FScope.get(), onDialog);
        Action("mnuSave")->trigger();
        QCOMPARE(dialogs, 2);
        // "No" followed by cancel must not leave even an empty file behind.
        QVERIFY(!QFile::exists(file));

        WhenModal<QFileDialog>(FScope.get(), onDialog);
        Action("mnuSave")->trigger();
        QCOMPARE(dialogs, 3);
        // As bytes, which a failure prints.
        QCOMPARE(QByteArray::fromStdString(ReadFile(file)),
            QByteArray::fromStdString("a\r\n\r\n" + japanese + "\r\n\xff\x01\r\n"));

        // An existing file: Qt's own question before replacing it.
        FForm->AddClip("new");
        bool asked = false;
        WhenModal<QFileDialog>(FScope.get(), [&](QFileDialog* dialog) {
            // The dialog proposes the file saved before, so it can be accepted without typing a
            // name.
            QCOMPARE(dialog->selectedFiles().value(0), file);
            WhenModal<QMessageBox>(
                FScope.get(),
                [&](QMessageBox* ask) {
                    asked = true;
                    ask->button(QMessageBox::Yes)->click();
                },
                dialog);
            QTimer::singleShot(0, dialog, [dialog] { static_cast<QDialog*>(dialog)->accept(); });
        });
        Action("mnuSave")->trigger();
        QVERIFY(asked);
        // The old bytes come first and the entry added above last, so the file was replaced as a
        // whole and not appended to.
        QCOMPARE(ReadFile(file), "a\r\n\r\n" + japanese + "\r\n\xff\x01\r\nnew\r\n");
    }

    void confAndInfoHandlers()
    {
        Start();
        int confs = 0, infos = 0;
        // A command whose handler is not set must do nothing, so the window has to check before it
        // calls one.
        Action("mnuConf")->trigger(); // nothing set: nothing happens
        FWindow->setConfHandler([&] { ++confs; });
        FWindow->setInfoHandler([&] { ++infos; });
        QTest::keyClick(List(), Qt::Key_F1, Qt::ShiftModifier);
        QTest::keyClick(List(), Qt::Key_F2, Qt::ShiftModifier);
        QCOMPARE(confs, 1);
        QCOMPARE(infos, 1);
    }

    // What SaveForm reads, LoadForm applies back to the same place and size.
    void storedBoundsRoundTrip()
    {
        Start();
        StoredForm& stored = FWindow->Stored();
        QCOMPARE(QString::fromStdString(stored.Name()), QString("MainForm"));
        // Only the bounds of the main window are stored; it has no controls whose values are kept.
        QCOMPARE(stored.ComponentCount(), 0);
        stored.SetLeft(100);
        stored.SetTop(80);
        stored.SetWidth(300);
        stored.SetHeight(260);
        // The window system applies moves and sizes asynchronously, so the bounds are waited for
        // before they are saved.
        QTRY_COMPARE(FWindow->frameGeometry(), QRect(100, 80, 300, 260));
        QCOMPARE((QList<int> { stored.Left(), stored.Top(), stored.Width(), stored.Height() }),
            (QList<int> { 100, 80, 300, 260 }));
        SaveFormState(stored);
        // Only left and width are changed. Loading must put these back and leave top and height at
        // the values they still have.
        stored.SetLeft(0);
        stored.SetWidth(250);
        LoadFormState(stored);
        QTRY_COMPARE(FWindow->frameGeometry(), QRect(100, 80, 300, 260));
    }

    void storedComponents()
    {
        QWidget window;
        StoredWidget stored(window, "ConfForm");
        int flag = 1;
        std::string text = "x";
        // The component reaches its value through the two functions, so SetValue below changes
        // `flag` itself. What they refer to must live as long as `stored`.
        stored.addComponent(
            "chkRecord", StoredKind::CheckBox, [&] { return flag; }, [&](int v) { flag = v; });
        stored.addTextComponent(
            "edName", [&] { return text; }, [&](const std::string& t) { text = t; });
        QCOMPARE(stored.ComponentCount(), 2);
        // Components are numbered in the order they were added.
        QCOMPARE(QString::fromStdString(stored.Component(0).Name()), QString("chkRecord"));
        QCOMPARE(stored.Component(0).Kind(), StoredKind::CheckBox);
        stored.Component(0).SetValue(0);
        QCOMPARE(flag, 0);
        QCOMPARE(stored.Component(1).Kind(), StoredKind::Edit);
        stored.Component(1).SetText("y");
        QCOMPARE(QString::fromStdString(stored.Component(1).Text()), QString("y"));
    }

    void programFolder_data()
    {
        QTest::addColumn<QString>("morunataHome");
        QTest::addColumn<QString>("xdgConfig");
        QTest::addColumn<QString>("folder");
        // Both variables are set, and MORUNATA_HOME wins. It is used as it is, without a
        // "morunata" folder below it; only the closing slash is added, and the next row shows that
        // it is not doubled.
        QTest::newRow("MORUNATA_HOME") << "/tmp/m"
                                       << "/x"
                                       << "/tmp/m/";
        QTest::newRow("MORUNATA_HOME with delimiter") << "/tmp/m/"
                                                      << ""
                                                      << "/tmp/m/";
        // XDG_CONFIG_HOME is shared by many programs, so the folder is one below it. A path that
        // does not start at the root does not count, and the default below HOME is used.
        QTest::newRow("XDG_CONFIG_HOME") << ""
                                         << "/x/conf"
                                         << "/x/conf/morunata/";
        QTest::newRow("relative XDG_CONFIG_HOME is ignored") << ""
                                                             << "conf"
                                                             << "/home/u/.config/morunata/";
        QTest::newRow("neither") << ""
                                 << ""
                                 << "/home/u/.config/morunata/";
    }
    void programFolder()
    {
        QFETCH(QString, morunataHome);
        QFETCH(QString, xdgConfig);
        QFETCH(QString, folder);
        // qgetenv gives an empty value for a variable that is not set, and `set` removes a
        // variable for an empty value, so one that was missing is missing again afterwards.
        const QByteArray savedHome = qgetenv("HOME"), savedM = qgetenv("MORUNATA_HOME"),
                         savedX = qgetenv("XDG_CONFIG_HOME");
        auto set = [](const char* name, const QByteArray& value) {
            if (value.isEmpty())
                qunsetenv(name);
            else
                qputenv(name, value);
        };
        set("HOME", "/home/u");
        set("MORUNATA_HOME", morunataHome.toUtf8());
        set("XDG_CONFIG_HOME", xdgConfig.toUtf8());
        const std::string got = LinuxProgramFolder();
        set("HOME", savedHome);
        set("MORUNATA_HOME", savedM);
        set("XDG_CONFIG_HOME", savedX);
        // Compared only after the environment is back, since a failing QCOMPARE returns and would
        // leave the changed HOME to later tests.
        QCOMPARE(QString::fromStdString(got), folder);
    }

    void programFolderIsMadeWhenNeeded()
    {
        QTemporaryDir dir;
        // Neither "a" nor "a/b" exists yet, so both levels have to be made.
        const std::string folder = dir.filePath("a/b").toStdString() + "/";
        QVERIFY(!QDir(dir.filePath("a")).exists());
        QVERIFY(MakeProgramFolder(folder));
        QVERIFY(QDir(dir.filePath("a/b")).exists());
        // A folder that is already there counts as success, so the call can be made at each start.
        QVERIFY(MakeProgramFolder(folder));
        WriteFile(dir.filePath("file"), "x");
        // A plain file of that name stands in the way: no folder can be made, and false is
        // returned.
        QVERIFY(!MakeProgramFolder(dir.filePath("file").toStdString() + "/"));
    }
};

// The program's own application object, so that what escapes an event
// handler is tested as the program meets it.
int main(int argc, char* argv[])
{
    // Made before the test object, as widgets need the application object. It replaces the plain
    // one that QTEST_MAIN would create.
    GuardedApplication app(argc, argv);
    MainWindowTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "main_window_test.moc"
