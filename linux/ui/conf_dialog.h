// The hot key settings dialog: three rows of a "use HotKey" check box and a
// hot key box, APPLY and CANCEL. It is the view of TConfForm, which holds the
// logic and the hot key registry; the dialog forwards its show and close.
#pragma once

#include "app/conf_form.h"
#include "ui/stored_widget.h"

#include <QDialog>
#include <array>

class HotKeyEdit;
class QCheckBox;
class QLabel;
class QPushButton;

class ConfDialog : public QDialog, public morunata::ConfView {
public:
    explicit ConfDialog(QWidget* parent = nullptr);
    ~ConfDialog() override;

    // The logic behind the dialog; FormShow runs each time the dialog is
    // shown and FormClose each time it closes.
    void attach(morunata::TConfForm* form) { FForm = form; }
    // Modal display; the result is mrOk after APPLY or Enter, else mrCancel.
    int ShowModal();

    // ConfView
    void SetCaption(const std::string& caption) override;
    // Whether the desktop numbers windows whose titles are equal; told once at
    // start by the program, which knows the window manager.
    static void SetEqualTitlesNumbered(bool numbered);
    bool Checked(morunata::ConfRow row) const override;
    void SetChecked(morunata::ConfRow row, bool checked) override;
    morunata::TShortCut HotKey(morunata::ConfRow row) const override;
    void SetHotKey(morunata::ConfRow row, morunata::TShortCut value) override;
    int ModalResult() const override { return FModalResult; }
    morunata::StoredForm& Stored() override { return FStored; }

    QCheckBox* checkBox(morunata::ConfRow row) const { return FChecks[row]; }
    HotKeyEdit* hotKeyEdit(morunata::ConfRow row) const { return FEdits[row]; }
    QPushButton* applyButton() const { return FApply; }
    QPushButton* cancelButton() const { return FCancel; }

    void done(int result) override;

    // A note under the buttons about the keys: what the desktop bound, or
    // where global keys come from instead; an empty text takes it away.
    void ShowNote(const QString& text);
    QLabel* note() const { return FNote; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    morunata::TConfForm* FForm = nullptr;
    StoredWidget FStored;
    std::array<QCheckBox*, 3> FChecks {};
    std::array<HotKeyEdit*, 3> FEdits {};
    QPushButton* FApply = nullptr;
    QPushButton* FCancel = nullptr;
    QLabel* FNote = nullptr;
    int FModalResult = 0;
};
