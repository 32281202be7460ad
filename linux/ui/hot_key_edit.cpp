#include "ui/hot_key_edit.h"

#include "app/conf_form.h"
#include "common/virtual_keys.h"

#include <QKeyEvent>

namespace {

bool IsModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return true;
    default:
        return false;
    }
}

// Without a modifier these keys keep their dialog meaning: Tab moves the
// focus, Enter presses the default button, Esc cancels.
bool IsDialogKey(const QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers
        = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        return modifiers == Qt::NoModifier;
    default:
        return false;
    }
}

} // namespace

HotKeyEdit::HotKeyEdit(QWidget* parent)
    : QLineEdit(parent)
{
    // The text only shows the value: no typing, pasting, dropping or menu.
    setReadOnly(true);
    setAcceptDrops(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setFocusPolicy(Qt::StrongFocus);
}

void HotKeyEdit::setHotKey(morunata::TShortCut value)
{
    FHotKey = value;
    setText(QString::fromStdString(morunata::ShortCutToText(value)));
}

bool HotKeyEdit::event(QEvent* event)
{
    // A combination pressed in the box is the box's, never a shortcut of the
    // window.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (!IsDialogKey(key)) {
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void HotKeyEdit::keyPressEvent(QKeyEvent* event)
{
    if (IsDialogKey(event)) {
        event->ignore();
        return;
    }
    event->accept();
    if (IsModifierKey(event->key()))
        return; // a modifier alone is no combination yet
    const morunata::TShortCut typed = ShortCutFromQt(event->keyCombination());
    if (typed == 0)
        return; // a key outside the virtual-key numbering
    setHotKey(morunata::ApplyHotKeyRules(typed));
}

void HotKeyEdit::keyReleaseEvent(QKeyEvent* event)
{
    event->accept();
}
