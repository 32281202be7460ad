/*
 * Builds a fixed-size modal dialog with three rows, each a check box and a hot key edit, above an
 * APPLY and a CANCEL button. The constructor places the widgets by pixel and registers each row's
 * pair with FStored, which reaches them only through the getter and setter lambdas given there.
 * ShowModal blocks in exec; showing the dialog calls FForm's FormShow, and both buttons end in
 * done, which records the result and calls FormClose before exec returns. The row accessors index
 * the arrays the constructor fills, so ConfRow values must follow the order of kRows.
 */
#include "ui/conf_dialog.h"

#include "ui/error_box.h"
#include "ui/hot_key_edit.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>

using morunata::ConfRow;

namespace {

// The design font has no Linux build; IPA Gothic has its metrics.
const char* const kFontFamily = "IPAGothic";
constexpr int kFontPixels = 13;

constexpr int kClientWidth = 204, kClientHeight = 310;
constexpr int kDesignLeft = 411, kDesignTop = 198;

// The check and edit names serve twice, as the widgets' object names and as the names registered
// with FStored, so renaming one also changes the key its value is stored under.
struct RowDesign {
    const char* group;
    const char* title;
    const char* check;
    const char* edit;
    int top;
    morunata::TShortCut value;
};

// In the order record, play, stop. The blanks around the titles belong to
// them.
const RowDesign kRows[] = {
    { "GroupBox1", " ClipRecording ", "chkRecord", "hkRecord", 8, morunata::kDefaultRecordKey },
    { "GroupBox2", " ClipPlaying ", "chkPlay", "hkPlay", 96, morunata::kDefaultPlayKey },
    { "GroupBox3", " ClipStopping(?) ", "chkStop", "hkStop", 184, morunata::kDefaultStopKey },
};

} // namespace

ConfDialog::ConfDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , FStored(*this, "ConfForm")
{
    setObjectName(QStringLiteral("ConfForm"));
    setWindowTitle(QStringLiteral("ConfForm"));
    QFont font(QString::fromLatin1(kFontFamily));
    // Sized in pixels, not points, so that the text keeps its proportion to the pixel geometry
    // below whatever the screen's DPI.
    font.setPixelSize(kFontPixels);
    setFont(font);
    setFixedSize(kClientWidth, kClientHeight);

    // The tops lie 88 apart and a box is 81 high, which leaves 7 pixels between boxes; the last
    // ends at 184 + 81 = 265, above the buttons at 280.
    for (int row = 0; row < 3; ++row) {
        const RowDesign& design = kRows[row];
        auto* group = new QGroupBox(QString::fromLatin1(design.title), this);
        group->setObjectName(QString::fromLatin1(design.group));
        group->setGeometry(5, design.top, 193, 81);

        auto* check = new QCheckBox(QStringLiteral("use HotKey"), group);
        check->setObjectName(QString::fromLatin1(design.check));
        check->setGeometry(16, 24, 97, 17);
        FChecks[row] = check;

        auto* edit = new HotKeyEdit(group);
        edit->setObjectName(QString::fromLatin1(design.edit));
        edit->setGeometry(40, 48, 137, 18);
        edit->setHotKey(design.value);
        FEdits[row] = edit;
    }

    FApply = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("APPLY"), this);
    FApply->setObjectName(QStringLiteral("BitBtn1"));
    FApply->setGeometry(5, 280, 75, 25);
    FApply->setDefault(true);
    connect(FApply, &QPushButton::clicked, this, &QDialog::accept);

    FCancel = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("CANCEL"), this);
    FCancel->setObjectName(QStringLiteral("BitBtn2"));
    FCancel->setGeometry(122, 280, 75, 25);
    connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Each call puts one widget right after another, so the pairs have to be linked from first to
    // last to form a single chain.
    const QWidget* order[] = { FChecks[0], FEdits[0], FChecks[1], FEdits[1], FChecks[2], FEdits[2], FApply, FCancel };
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(const_cast<QWidget*>(order[i - 1]), const_cast<QWidget*>(order[i]));

    // Stored in this order, so the keys of section ConfForm come out as
    // hkRecord, chkRecord, hkPlay, chkPlay, hkStop, chkStop.
    for (int row = 0; row < 3; ++row) {
        // The lambdas copy these pointers because they outlive the loop. The widgets are deleted
        // by the base class's destructor, after the member FStored is gone.
        HotKeyEdit* edit = FEdits[row];
        QCheckBox* check = FChecks[row];
        FStored.addComponent(
            kRows[row].edit, morunata::StoredKind::HotKey, [edit] { return static_cast<int>(edit->HotKey()); },
            [edit](int value) { edit->setHotKey(static_cast<morunata::TShortCut>(value)); });
        FStored.addComponent(
            kRows[row].check, morunata::StoredKind::CheckBox, [check] { return check->isChecked() ? 1 : 0; },
            [check](int value) { check->setChecked(value != 0); });
    }
    FStored.SetLeft(kDesignLeft);
    FStored.SetTop(kDesignTop);
}

ConfDialog::~ConfDialog() = default;

void ConfDialog::ShowNote(const QString& text)
{
    if (text.isEmpty()) {
        if (FNote)
            FNote->hide();
        setFixedSize(kClientWidth, kClientHeight);
        return;
    }
    if (!FNote) {
        FNote = new QLabel(this);
        FNote->setObjectName(QStringLiteral("lblHotKeys"));
        FNote->setTextFormat(Qt::PlainText);
        FNote->setWordWrap(true);
        FNote->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    FNote->setText(text);
    const int width = kClientWidth - 10;
    // Depends on the text and word wrap set before. A note 30 pixels high makes the dialog 310 +
    // 30 + 5 = 345 high.
    const int height = FNote->heightForWidth(width);
    FNote->setGeometry(5, kClientHeight, width, height);
    FNote->show();
    setFixedSize(kClientWidth, kClientHeight + height + 5);
}

int ConfDialog::ShowModal()
{
    // Cleared so that a result from an earlier showing cannot be returned; done fills it in while
    // exec runs.
    FModalResult = 0;
    exec();
    return FModalResult;
}

void ConfDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, as when a minimized window is restored,
    // and must not run FormShow again.
    if (!event->spontaneous() && FForm)
        RunGuarded([this] { FForm->FormShow(); }, this);
}

void ConfDialog::done(int result)
{
    // Every code but Accepted counts as cancel, Escape included. The result is set before
    // FormClose runs, and QDialog::done comes last because it hides the dialog and ends exec.
    FModalResult = result == QDialog::Accepted ? morunata::mrOk : morunata::mrCancel;
    if (FForm)
        RunGuarded([this] { FForm->FormClose(); }, this);
    QDialog::done(result);
}

namespace {
bool GEqualTitlesNumbered = false;
}

// The flag is shared by all dialogs and read only in SetCaption, so a title already set stays as
// it is until the next SetCaption.
void ConfDialog::SetEqualTitlesNumbered(bool numbered)
{
    GEqualTitlesNumbered = numbered;
}

// Where the desktop numbers windows of equal titles (KWin does), the dialog
// bearing the main window's would read "モルナタ <2>". A combining grapheme
// joiner, which draws nothing and which KWin keeps, makes the two titles
// differ; in front, as Qt adds the program's name to a title that does not
// end with it.
void ConfDialog::SetCaption(const std::string& caption)
{
    QString title = QString::fromUtf8(caption.data(), static_cast<int>(caption.size()));
    if (GEqualTitlesNumbered)
        title.prepend(QChar(0x034F));
    setWindowTitle(title);
}

// The row is used as an index without a range check, here and in the three accessors below, so it
// must be 0, 1 or 2.
bool ConfDialog::Checked(ConfRow row) const
{
    return FChecks[row]->isChecked();
}

void ConfDialog::SetChecked(ConfRow row, bool checked)
{
    FChecks[row]->setChecked(checked);
}

morunata::TShortCut ConfDialog::HotKey(ConfRow row) const
{
    return FEdits[row]->HotKey();
}

void ConfDialog::SetHotKey(ConfRow row, morunata::TShortCut value)
{
    FEdits[row]->setHotKey(value);
}
