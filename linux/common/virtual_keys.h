// The keys of the system's virtual-key numbering on an X11 desktop: each
// code's Qt key, X keysym and name. Names follow a US keyboard layout for the
// keys outside the fixed name table.
#pragma once

#include "settings/shortcut.h"

#include <QKeyCombination>
#include <QKeySequence>
#include <cstdint>

struct VirtualKey {
    std::uint8_t vk;
    int qtKey; // Qt::Key
    std::uint32_t keysym; // X keysym
    const char* name; // the key's name outside the fixed table, or nullptr
};

// nullptr when the code, key or keysym has no entry.
const VirtualKey* FindVirtualKey(std::uint8_t vk);
const VirtualKey* FindVirtualKeyByQtKey(int qtKey);
// keypad: the key came with Qt::KeypadModifier; shifted US symbols ("!",
// "+", ...) give the key that carries them.
const VirtualKey* FindVirtualKeyByQtKey(int qtKey, bool keypad);
const VirtualKey* FindVirtualKeyByKeysym(std::uint32_t keysym);

// A key combination as Qt sees it and as the system stores it; 0 or an empty
// sequence when the key has no virtual-key code.
morunata::TShortCut ShortCutFromQt(QKeyCombination combination);
QKeySequence ShortCutToQt(morunata::TShortCut value);

// Names of the keys outside the fixed table, installed by main().
class LinuxKeyNames : public morunata::KeyNames {
public:
    std::string Name(std::uint8_t code) const override;
};
