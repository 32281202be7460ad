// The hot key box: shows one key combination and, while it has the focus,
// takes the next combination the user presses, under the rules of
// ApplyHotKeyRules (a key alone becomes Ctrl+key, refused modifier sets get
// Ctrl). A value set by the program is shown as it is.
#pragma once

#include "settings/shortcut.h"

#include <QLineEdit>

class HotKeyEdit : public QLineEdit {
public:
    explicit HotKeyEdit(QWidget* parent = nullptr);

    morunata::TShortCut HotKey() const { return FHotKey; }
    void setHotKey(morunata::TShortCut value);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    morunata::TShortCut FHotKey = 0;
};
