/*
 * Builds the main window from the design tables and carries its events to a TMainForm. Menu
 * commands, tool buttons, list events and previewed keys go through forward, which does nothing
 * while no form is attached and shows exceptions in the error box. The other methods work the
 * opposite way, setting or reading the widgets and running the file dialogs in terms of plain
 * strings and values. attach has to come before the window is first shown, because FormShow gets a
 * single chance in setVisible. FForm is tested at each use, so the window can also stand without
 * its logic.
 */
#include "ui/main_window.h"

#include "app/error.h"
#include "app/main_form.h"
#include "app/main_menu.h"
#include "common/program_folder.h"
#include "common/virtual_keys.h"
#include "settings/restore.h"
#include "ui/clip_list_view.h"
#include "ui/error_box.h"
#include "ui/tool_glyphs.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QSet>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <string_view>
#include <utility>

using morunata::kButtonSize;
using morunata::kButtonTop;
using morunata::kDesignFontPixels;
using morunata::kDesignHeight;
using morunata::kDesignLeft;
using morunata::kDesignTop;
using morunata::kDesignWidth;
using morunata::kMainMenus;
using morunata::kStatusBorder;
using morunata::kStatusHeight;
using morunata::kToolBarHeight;
using morunata::kToolBarMinWidth;
using morunata::kToolButtons;
using morunata::MenuDesign;
using morunata::MenuItemDesign;
using morunata::TMainForm;
using morunata::ToolButtonDesign;

namespace {

// The design font has no Linux build; IPA Gothic has its metrics.
const char* const kDesignFont = "ＭＳ ゴシック";
const char* const kFontFamily = "IPAGothic";
QString FromBytes(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

// Paths use QFile's name encoding in both directions, here and in PathText, so a name picked in a
// dialog reaches the same file when its bytes are used to open it. Captions go through FromBytes
// instead, which is UTF-8.
std::string PathBytes(const QString& path)
{
    const QByteArray bytes = QFile::encodeName(path);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QString PathText(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

void ProposeFile(QFileDialog& dialog, const std::string& fileName)
{
    const QFileInfo file(PathText(fileName));
    // If the folder is gone the dialog keeps its own starting folder, but the file name is still
    // proposed.
    if (file.dir().exists())
        dialog.setDirectory(file.dir());
    dialog.selectFile(file.fileName());
}

} // namespace

// Marks in each caption the first letter or digit that no earlier caption has taken, ignoring
// case. "File", "Find" become "&File", "F&ind": F is taken by the first, so the second falls back
// to I. A caption with nothing free stays unmarked. The result has the same length and order as
// the input, which buildMenu relies on when it indexes it.
QStringList WithAccessKeys(const QStringList& captions)
{
    QSet<QChar> taken;
    QStringList result;
    for (const QString& caption : captions) {
        QString marked;
        bool keyed = false;
        for (QChar c : caption) {
            if (!keyed && c.isLetterOrNumber() && !taken.contains(c.toUpper())) {
                taken.insert(c.toUpper());
                marked += u'&';
                keyed = true;
            }
            marked += c;
            // A literal ampersand is doubled, or Qt would read it as an access key mark: "A & B"
            // becomes "&A && B".
            if (c == u'&')
                marked += u'&';
        }
        result << marked;
    }
    return result;
}

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
    , FStored(*this, "MainForm")
{
    setObjectName(QStringLiteral("MainForm"));
    QFont::insertSubstitution(QString::fromUtf8(kDesignFont), QString::fromLatin1(kFontFamily));
    QFont font(QString::fromLatin1(kFontFamily));
    font.setPixelSize(kDesignFontPixels);
    setFont(font);

    auto* client = new QWidget(this);
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* panel = new QWidget(client);
    panel->setObjectName(QStringLiteral("Panel1"));
    // The buttons are placed by fixed coordinates and no layout reports their size, so the panel
    // has to be told its height and least width.
    panel->setFixedHeight(kToolBarHeight);
    panel->setMinimumWidth(kToolBarMinWidth);
    buildToolBar(panel);
    layout->addWidget(panel);

    FList = new ClipListView(client);
    layout->addWidget(FList, 1);
    // Bound to the selection model the list has at this moment; if the list were given another one
    // later, this connection would not follow.
    connect(FList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        [this] { forward([](TMainForm& f) { f.LBSelectionChanged(); }); });

    FState = new QLabel(client);
    FState->setObjectName(QStringLiteral("pnlState"));
    FState->setFixedHeight(kStatusHeight);
    FState->setContentsMargins(kStatusBorder, 0, kStatusBorder, 0);
    FState->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Without this the label would not paint the background colour that SetStatus puts in its
    // palette.
    FState->setAutoFillBackground(true);
    layout->addWidget(FState);

    setCentralWidget(client);
    buildMenu();
    FList->setFocus();

    // The design bounds go in first, so a window with no stored bounds still has a place and size.
    FStored.SetLeft(kDesignLeft);
    FStored.SetTop(kDesignTop);
    FStored.SetWidth(kDesignWidth);
    FStored.SetHeight(kDesignHeight);

    // Key preview: the window sees every key of its widgets first.
    qApp->installEventFilter(this);
}

MainWindow::~MainWindow()
{
    qApp->removeEventFilter(this);
}

// The form is not owned. The callbacks read FForm when they run, so attaching null before the form
// is destroyed is enough to silence them. The row sources do not use forward, which has no way to
// hand back a row; they test FForm and the index themselves.
void MainWindow::attach(TMainForm* form)
{
    FForm = form;
    // Rows beyond the list (or after the logic is gone) draw empty.
    FList->setRowSource([this](int i) { return FForm && i < FForm->ClipCount() ? FForm->RowText(i) : std::string(); },
        [this](int i) { return FForm && i < FForm->ClipCount() ? FForm->LBData(i) : std::string_view(); });
    FList->setKeyDownHandler([this](std::uint16_t key, morunata::TShiftState shift) {
        forward([=](TMainForm& f) { f.LBKeyDown(key, shift); });
    });
    FList->setSearchClearedHandler([this] { forward([](TMainForm& f) { f.LBSearchCleared(); }); });
}

// False means that the handler threw and the error has been shown. With no form attached there is
// nothing to fail, so the result is true.
bool MainWindow::forward(const std::function<void(TMainForm&)>& handler)
{
    if (!FForm)
        return true;
    return RunGuarded([&] { handler(*FForm); }, this);
}

// Adds one menu item that runs a TMainForm method. The caption must already carry its access key,
// and a shortCut of 0 means none.
QAction* MainWindow::addCommand(
    QMenu* menu, const QString& caption, morunata::TShortCut shortCut, void (TMainForm::*handler)())
{
    QString text = caption;
    // Qt shows what follows a tab as the shortcut, in the system's own form.
    if (shortCut)
        text += u'\t' + QString::fromStdString(morunata::ShortCutToText(shortCut));
    QAction* action = menu->addAction(text);
    if (shortCut) {
        action->setShortcut(ShortCutToQt(shortCut));
        action->setShortcutContext(Qt::WindowShortcut);
        // The action belongs to the window as well as to the menu, which ties its shortcut to the
        // main window itself.
        addAction(action);
    }
    connect(
        action, &QAction::triggered, this, [this, handler] { forward([handler](TMainForm& f) { (f.*handler)(); }); });
    return action;
}

void MainWindow::buildMenu()
{
    QStringList bar;
    for (const MenuDesign& menu : kMainMenus)
        bar << QString::fromLatin1(menu.caption);
    // All captions are collected before any is marked, as the choice of a key depends on those
    // before it.
    bar = WithAccessKeys(bar);
    for (std::size_t m = 0; m < kMainMenus.size(); ++m) {
        const MenuDesign& design = kMainMenus[m];
        QMenu* menu = menuBar()->addMenu(bar[static_cast<int>(m)]);
        menu->setObjectName(QString::fromLatin1(design.name));
        // Access keys are free among the items of one menu.
        QStringList captions;
        for (int i = 0; i < design.count; ++i)
            if (design.items[i].caption)
                captions << QString::fromLatin1(design.items[i].caption);
        captions = WithAccessKeys(captions);
        // Counts captions only, while i also counts separators. For an item, a separator and an
        // item, i runs 0, 1, 2 but next is 0 for the first item and 1 for the last.
        int next = 0;
        for (int i = 0; i < design.count; ++i) {
            const MenuItemDesign& item = design.items[i];
            if (!item.caption) {
                menu->addSeparator()->setObjectName(QString::fromLatin1(item.name));
                continue;
            }
            QAction* action = addCommand(menu, captions[next++], item.shortCut, item.command);
            action->setObjectName(QString::fromLatin1(item.name));
            if (item.radio) {
                // The one radio item of its menu: an optional exclusive group
                // draws the bullet and still lets a click take the mark off.
                FCRLF = action;
                FCRLF->setCheckable(true);
                // The mark is set here, before the triggered signal can play a part, so the item
                // starts checked without running its command.
                FCRLF->setChecked(true);
                FCRLFGroup = new QActionGroup(this);
                FCRLFGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
                FCRLFGroup->addAction(FCRLF);
            }
            if (item.check) {
                action->setCheckable(true);
                // Finds the member for a check item by its name in the design table.
                // SetPlayChecked later uses all three, so a name changed in the table must be
                // changed here too.
                for (auto [name, slot] : { std::pair { "mnuReverse", &FReverse }, std::pair { "mnuTake", &FTake },
                         std::pair { "mnuOnce", &FOnce } })
                    if (std::string_view(item.name) == name)
                        *slot = action;
            }
        }
    }
}

void MainWindow::buildToolBar(QWidget* panel)
{
    for (const ToolButtonDesign& design : kToolButtons) {
        auto* button = new QToolButton(panel);
        button->setObjectName(QString::fromLatin1(design.name));
        button->setAutoRaise(true);
        // A click on a button leaves the keyboard focus where it was, normally in the list, so
        // keys go on working there.
        button->setFocusPolicy(Qt::NoFocus);
        button->setIcon(QIcon(DrawToolGlyph(design.glyph)));
        button->setIconSize(QSize(kToolGlyphSize, kToolGlyphSize));
        button->setGeometry(design.left, kButtonTop, kButtonSize, kButtonSize);
        button->setToolTip(QString::fromUtf8(design.hint));
        auto handler = design.command;
        connect(button, &QToolButton::clicked, this,
            [this, handler] { forward([handler](TMainForm& f) { (f.*handler)(); }); });
    }
}

void MainWindow::SetCaption(const std::string& caption)
{
    setWindowTitle(FromBytes(caption));
}

void MainWindow::SetRowCount(int count)
{
    FList->setRowCount(count);
}

int MainWindow::ItemIndex() const
{
    return FList->itemIndex();
}

void MainWindow::SetItemIndex(int index)
{
    FList->setItemIndex(index);
}

// Moving the selection has already asked for the two rows it changed; a
// paste must not repaint the whole list while its reader still waits on the
// X server.
void MainWindow::RepaintList() { }

void MainWindow::SetStatus(const std::string& caption, morunata::Rgb background)
{
    FState->setText(FromBytes(caption));
    QPalette palette = FState->palette();
    palette.setColor(QPalette::Window, QColor(background.r, background.g, background.b));
    // The text colour is taken from the window each time, so only the background departs from the
    // window's colours.
    palette.setColor(QPalette::WindowText, this->palette().color(QPalette::WindowText));
    FState->setPalette(palette);
}

bool MainWindow::CRLFChecked() const
{
    return FCRLF->isChecked();
}

void MainWindow::SetCRLFChecked(bool checked)
{
    FCRLF->setChecked(checked);
}

// setChecked does not emit triggered, the signal the commands are connected to. The logic can
// therefore set these marks, and the one in SetCRLFChecked, without its own command handlers being
// run in return.
void MainWindow::SetPlayChecked(morunata::PlayOptions options)
{
    FReverse->setChecked(options.reverse);
    FTake->setChecked(options.take);
    FOnce->setChecked(options.once);
}

// Runs the call from the event loop, after the current handler has returned. It goes through
// forward, so it is dropped if the form has been detached by then, and an exception from it ends
// in the error box. Calls still queued when the window is destroyed are dropped by Qt.
void MainWindow::CallSoon(std::function<void()> call)
{
    QMetaObject::invokeMethod(
        this, [this, call = std::move(call)] { forward([&](TMainForm&) { call(); }); }, Qt::QueuedConnection);
}

// An empty optional means that the user cancelled.
std::optional<std::string> MainWindow::ExecuteOpen(const std::string& fileName)
{
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("Open"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    ProposeFile(dialog, fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return PathBytes(dialog.selectedFiles().first());
}

std::optional<std::string> MainWindow::ExecuteSave(const std::string& fileName)
{
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("Save"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    ProposeFile(dialog, fileName);
    // Qt asks before replacing a file; creating one is asked here, and a
    // "no" returns to the dialog.
    while (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        const QString path = dialog.selectedFiles().first();
        // For an existing file the question has already been answered inside exec, where Qt asks
        // about replacing it.
        if (QFileInfo::exists(path))
            return PathBytes(path);
        QMessageBox ask(QMessageBox::Question, dialog.windowTitle(),
            path + QString::fromUtf8("\nこのファイルは存在しません。\nファイルを作成しますか?"),
            QMessageBox::Yes | QMessageBox::No, this);
        ask.setObjectName(QStringLiteral("CreatePrompt"));
        ask.setDefaultButton(QMessageBox::Yes);
        // Any answer but Yes runs the same dialog object again; only cancelling that dialog leaves
        // the loop without a name.
        if (ask.exec() == QMessageBox::Yes)
            return PathBytes(path);
    }
    return std::nullopt;
}

void MainWindow::ShowConf()
{
    if (FConfHandler)
        FConfHandler();
}

void MainWindow::ShowInfo()
{
    if (FInfoHandler)
        FInfoHandler();
}

bool MainWindow::OpenProgramFolder(const std::string& folder)
{
    // The folder has to exist before the desktop is asked to show it. The result only tells
    // whether the request was accepted.
    MakeProgramFolder(folder);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(PathText(folder)));
}

void MainWindow::setVisible(bool visible)
{
    // FormShow runs once, before the window first appears: the stored
    // bounds are applied before the native window exists, so the window
    // manager places it where it was (moving a window that is being mapped
    // loses the position under some window managers).
    if (visible && !FShown) {
        // Set before the call, so a nested show from inside FormShow does not run it again. If
        // FormShow throws, the error is shown, the window still appears and there is no second
        // try.
        FShown = true;
        forward([](TMainForm& f) { f.FormShow(); });
    }
    QMainWindow::setVisible(visible);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The program folder is made when something is first written to it.
    if (FForm)
        MakeProgramFolder(morunata::ProgramFolder());
    // A failed history save keeps the window open; settings alone do not.
    bool closes = true;
    // Both catch blocks rethrow so that forward shows the message; what differs is the verdict
    // left in closes. SettingsError has to be caught first, or the general block would take it and
    // keep the window open. With no form attached closes stays true.
    forward([&](TMainForm& f) {
        try {
            f.FormClose();
        } catch (const morunata::SettingsError&) {
            throw;
        } catch (...) {
            closes = false;
            throw;
        }
    });
    if (closes)
        event->accept();
    else
        event->ignore();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The same press first reaches a QWindow, which is no widget; the type test keeps it from
    // being counted there.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        // A key press that the focused widget ignores goes on to its parents:
        // the window sees it once, where it arrived first.
        const bool propagated
            = event == FPreviewedKey && FPreviewedAt && widget != FPreviewedAt && widget->isAncestorOf(FPreviewedAt);
        // Dialogs and open menus are windows of their own, so their keys are left alone. For the
        // main window: if the list ignores a press, Qt offers the same event object to its parent,
        // which is an ancestor of FPreviewedAt, and the press is not previewed twice.
        if (widget->window() == this && !propagated) {
            auto* key = static_cast<QKeyEvent*>(event);
            const std::uint16_t vk = VirtualKeyOf(*key);
            const morunata::TShiftState shift = ShiftStateOf(key->modifiers());
            // Runs before the focused widget gets the press. Key and shift are copies, so
            // FormKeyDown cannot cancel the press by changing them.
            forward([=](TMainForm& f) { f.FormKeyDown(vk, shift); });
            // Noted only now: FormKeyDown may have run a dialog's event loop.
            FPreviewedKey = event;
            FPreviewedAt = widget;
            // The pointer serves only for comparison. It is cleared once the event loop comes
            // round, because a later event may be created at the same address and would be
            // mistaken for this one.
            QMetaObject::invokeMethod(
                this, [this] { FPreviewedKey = nullptr; }, Qt::QueuedConnection);
        }
    }
    // Previewing does not consume the event: the base class decides, and the press normally goes
    // on to its widget.
    return QMainWindow::eventFilter(watched, event);
}
