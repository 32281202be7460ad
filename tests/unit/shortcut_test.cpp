#include "settings/shortcut.h"

#include <gtest/gtest.h>

using namespace morunata;

namespace {

// A layout that names two keys outside the fixed table, the way a platform's
// table or keyboard layout would.
class TwoKeyNames : public KeyNames {
public:
    std::string Name(std::uint8_t code) const override
    {
        if (code == 0xBA)
            return ";";
        if (code == 0x13)
            return "Pause";
        return {};
    }
};

const TwoKeyNames kNames;

struct TextCase {
    TShortCut value;
    const char* text;
};

} // namespace

TEST(ShortCutToText, NamesKeysOfTheFixedTableWithPrefixesInOrder)
{
    const TextCase cases[] = {
        { 0, "" }, { 0x4000, "" }, // Ctrl with a key that has no name is never "Ctrl+"
        { 0xE000, "" }, { 0x4070, "Ctrl+F1" }, { 0x4087, "Ctrl+F24" }, { 0x6041, "Shift+Ctrl+A" },
        { 0xE041, "Shift+Ctrl+Alt+A" }, { 0x402D, "Ctrl+Ins" }, { 0x8008, "Alt+BkSp" }, { 0x402E, "Ctrl+Del" },
        { 0x2070, "Shift+F1" }, { 0x4060, "Ctrl+0" }, // keypad 0 shares the main row's name
        { 0x0069, "9" }, { 0x0D, "Enter" }, { 0x1B, "Esc" }, { 0x20, "Space" }, { 0x21, "PgUp" }, { 0x22, "PgDn" },
        { 0x23, "End" }, { 0x24, "Home" }, { 0x25, "Left" }, { 0x26, "Up" }, { 0x27, "Right" }, { 0x28, "Down" },
        { 0x09, "Tab" }, { 0x5A, "Z" }, { 0x1F41, "A" }, // bits 8 to 12 play no part
        { 0x40BA, "Ctrl+;" }, // from the platform's names
        { 0x4088, "" }, // beyond F24 and unnamed
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShortCutToText(c.value, kNames), c.text) << std::hex << c.value;
}

TEST(TextToShortCut, ReadsPrefixesInAnyOrderIgnoringCase)
{
    const TextCase cases[] = {
        { 0x4070, "Ctrl+F1" },
        { 0x4070, "ctrl+f1" },
        { 0x4070, "CTRL+F1" },
        { 0x4070, "^F1" },
        { 0x0070, "F1" },
        { 0x6041, "Ctrl+Shift+A" },
        { 0x6041, "Shift+Ctrl+A" },
        { 0x8058, "Alt+Alt+X" },
        { 0x4030, "Ctrl+0" }, // the first code in ascending order wins
        { 0x40BA, "Ctrl+;" },
        { 0x0013, "pause" },
        { 0, "" },
        { 0, "Ctrl+" },
        { 0, "Ctrl + F1" },
        { 0, "Ctrl+F1 " },
        { 0, "Ctrl+F25" },
        { 0, "Ctrl+Nothing" },
        { 0, "Shift" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextToShortCut(c.text, kNames), c.value) << c.text;
}

TEST(TextToShortCut, ReadsBackEveryValueTheSystemUses)
{
    for (TShortCut v : { 16496, 16497, 16498, 16463, 16467, 16429, 32776, 16430, 8304, 8305, 8306 })
        EXPECT_EQ(TextToShortCut(ShortCutToText(v, kNames), kNames), v) << v;
}

TEST(ShortCutToKey, SplitsKeyAndShiftState)
{
    std::uint16_t key = 0;
    TShiftState shift = 0;
    ShortCutToKey(0x4070, key, shift);
    EXPECT_EQ(key, 0x70);
    EXPECT_EQ(shift, ssCtrl);
    ShortCutToKey(0xA041, key, shift);
    EXPECT_EQ(key, 0x41);
    EXPECT_EQ(shift, ssShift | ssAlt);
    ShortCutToKey(0x1F41, key, shift); // bits 8 to 12 stay with the key
    EXPECT_EQ(key, 0x1F41);
    EXPECT_EQ(shift, 0);
}

TEST(InstalledKeyNames, AreUsedByDefaultAndCanBeRemoved)
{
    InstallKeyNames(&kNames);
    EXPECT_EQ(ShortCutToText(0x40BA), "Ctrl+;");
    EXPECT_EQ(TextToShortCut("Ctrl+;"), 0x40BA);
    InstallKeyNames(nullptr);
    EXPECT_EQ(ShortCutToText(0x40BA), "");
    EXPECT_EQ(TextToShortCut("Ctrl+;"), 0);
}
