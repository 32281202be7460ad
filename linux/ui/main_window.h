// The main window: menu, tool bar, clip list and status line. All logic is
// in TMainForm; the window shows what it is told and forwards every event,
// each through the error guard.
#pragma once

#include "app/main_view.h"
#include "settings/shortcut.h"
#include "ui/stored_widget.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>

namespace morunata {
class TMainForm;
}
class ClipListView;
class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QToolButton;

// Access keys for sibling captions: each caption gets its first letter that
// no earlier sibling took ("&" before it); a caption with no free letter gets
// none. Literal "&" are doubled.
QStringList WithAccessKeys(const QStringList& captions);

class MainWindow : public QMainWindow, public morunata::MainView {
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The logic behind the window; set before the window is shown, and
    // taken away (nullptr) before the logic is destroyed.
    void attach(morunata::TMainForm* form);
    void setConfHandler(std::function<void()> handler) { FConfHandler = std::move(handler); }
    void setInfoHandler(std::function<void()> handler) { FInfoHandler = std::move(handler); }

    // MainView
    void SetCaption(const std::string& caption) override;
    void SetRowCount(int count) override;
    int ItemIndex() const override;
    void SetItemIndex(int index) override;
    void RepaintList() override;
    void SetStatus(const std::string& caption, morunata::Rgb background) override;
    bool CRLFChecked() const override;
    void SetCRLFChecked(bool checked) override;
    void SetPlayChecked(morunata::PlayOptions options) override;
    void CallSoon(std::function<void()> call) override;
    std::optional<std::string> ExecuteOpen(const std::string& fileName) override;
    std::optional<std::string> ExecuteSave(const std::string& fileName) override;
    void ShowConf() override;
    void ShowInfo() override;
    bool OpenProgramFolder(const std::string& folder) override;
    void Close() override { close(); }
    morunata::StoredForm& Stored() override { return FStored; }

    ClipListView* list() const { return FList; }

    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenu();
    void buildToolBar(QWidget* panel);
    QAction* addCommand(
        QMenu* menu, const QString& caption, morunata::TShortCut shortCut, void (morunata::TMainForm::*handler)());
    // Runs one handler of the logic through the error guard.
    bool forward(const std::function<void(morunata::TMainForm&)>& handler);

    morunata::TMainForm* FForm = nullptr;
    StoredWidget FStored;
    ClipListView* FList = nullptr;
    QLabel* FState = nullptr;
    QAction* FCRLF = nullptr;
    QActionGroup* FCRLFGroup = nullptr;
    QAction* FReverse = nullptr;
    QAction* FTake = nullptr;
    QAction* FOnce = nullptr;
    std::function<void()> FConfHandler;
    std::function<void()> FInfoHandler;
    bool FShown = false;
    // The key press last shown to FormKeyDown, and where it arrived.
    const QEvent* FPreviewedKey = nullptr;
    QPointer<QWidget> FPreviewedAt;
};
