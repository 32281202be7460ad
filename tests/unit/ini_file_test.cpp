/*
 * Pins down the settings file class by writing through it and then checking both what it reads
 * back and what lies on the disk. Integer parsing is tested on its own first, then as the rule for
 * numbers and flags stored as text. Outside an update or a reading, a write is on the disk when
 * the call returns and a read goes to the file again; the last two tests cover those two ways of
 * grouping calls. The failure cases check that a refused or failed write throws and leaves what
 * was there.
 */
#include "app/error.h"
#include "settings/ini_file.h"
#include "temp_folder.h"

#include <climits>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <vector>

using namespace morunata;
using namespace morunata::testfiles;

namespace {

struct IntCase {
    const char* text;
    int expected; // kDef when the text is not an integer
};

// No case has this number as its proper result, so a rejected text cannot pass for a parsed one.
constexpr int kDef = -77;

TEST(StrToIntDef, ReadsDecimalAndHexAndRejectsEverythingElse)
{
    // Hex fills all 32 bits and is taken as two's complement, so "$FFFFFFFF" is -1, while decimal
    // 2147483648 is out of range and gives the default. A sign goes with decimal digits alone.
    // Blanks are skipped in front but refused behind.
    const IntCase cases[] = {
        { "0", 0 },
        { "42", 42 },
        { "+7", 7 },
        { "-0", 0 },
        { "007", 7 },
        { "   42", 42 },
        { "-15", -15 },
        { "2147483647", INT_MAX },
        { "-2147483648", INT_MIN },
        { "0x10", 16 },
        { "0X10", 16 },
        { "$10", 16 },
        { "x10", 16 },
        { "X10", 16 },
        { "$ff", 255 },
        { "$FfFf", 0xFFFF },
        { "  $10", 16 },
        { "$FFFFFFFF", -1 },
        { "$80000000", INT_MIN },
        { "$000000010", 16 }, // leading zeros are not significant
        { "$100000000", kDef },
        { "12a", kDef },
        { "-0x10", kDef },
        { "-$10", kDef },
        { "+x10", kDef },
        { "42 ", kDef },
        { "4 2", kDef },
        { "", kDef },
        { "   ", kDef },
        { "-", kDef },
        { "+", kDef },
        { "$", kDef },
        { "0x", kDef },
        { "x", kDef },
        { "$1g", kDef },
        { "2147483648", kDef },
        { "-2147483649", kDef },
        { "99999999999999999999", kDef },
        { "1e3", kDef },
        { "1.0", kDef },
        { "yes", kDef },
    };
    for (const IntCase& c : cases)
        EXPECT_EQ(StrToIntDef(c.text, kDef), c.expected) << '"' << c.text << '"';
}

class IniFileTest : public ::testing::Test {
protected:
    TempFolder FTemp;
    // The order of these members matters: the path is made from the folder and the ini from the
    // path, and members are initialised in the order they are declared.
    std::string FPath = FTemp.File("Restore.ini");
    TIniFile FIni { FPath };

    // The file's lines, without line ends and blank lines.
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        std::istringstream in(ReadBytes(FPath));
        for (std::string line; std::getline(in, line);) {
            // getline takes off the LF alone, so the CR of a CR LF ending goes here and the same
            // expected lists serve both kinds of line end.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // Blank lines between sections are left out here; SectionsAreSeparatedByOneBlankLine
            // checks them on the raw bytes.
            if (!line.empty())
                lines.push_back(line);
        }
        return lines;
    }
};

TEST_F(IniFileTest, MissingFileSectionOrKeyGivesTheDefaultAndCreatesNothing)
{
    EXPECT_EQ(FIni.ReadString("MainForm", "MainForm_Top", "def"), "def");
    EXPECT_EQ(FIni.ReadInteger("MainForm", "MainForm_Top", 12), 12);
    EXPECT_TRUE(FIni.ReadBool("Application", "mnuCRLF", true));
    EXPECT_FALSE(FIni.ReadBool("Application", "mnuCRLF", false));
    EXPECT_FALSE(std::filesystem::exists(FPath));

    // With the file now there, the next two reads miss for other reasons: first the key is absent
    // from its section, then the section is absent although another one has that key.
    FIni.WriteString("MainForm", "MainForm_Top", "1");
    EXPECT_EQ(FIni.ReadString("MainForm", "MainForm_Left", "def"), "def");
    EXPECT_EQ(FIni.ReadString("ConfForm", "MainForm_Top", "def"), "def");
}

TEST_F(IniFileTest, StoredTextsAreReadByTheIntegerAndFlagRules)
{
    WriteBytes(FPath,
        "[S]\n"
        "hex0x=0x10\n"
        "dollar=$10\n"
        "hexx=x10\n"
        "neg=-12\n"
        "junk=12a\n"
        "signedhex=-0x10\n"
        "empty=\n"
        "two=2\n"
        "minus=-1\n"
        "zero=0\n"
        "word=yes\n"
        "spaced =  5  \n");
    // Two flag columns tell a stored value from a fallback. A non-zero number is true and zero is
    // false whatever the default, so "two" gives 1, 1 and "zero" gives 0, 0; text that is no
    // integer gives the default back, so "word" gives 1, 0. The blanks around "spaced" must be
    // trimmed, since a trailing blank alone would make the text no integer.
    const struct {
        const char* key;
        int number; // ReadInteger with default 99
        int flagTrue; // ReadBool with default true (1/0)
        int flagFalse; // ReadBool with default false
    } cases[] = {
        { "hex0x", 16, 1, 1 },
        { "dollar", 16, 1, 1 },
        { "hexx", 16, 1, 1 },
        { "neg", -12, 1, 1 },
        { "junk", 99, 1, 0 },
        { "signedhex", 99, 1, 0 },
        { "empty", 99, 1, 0 },
        { "two", 2, 1, 1 },
        { "minus", -1, 1, 1 },
        { "zero", 0, 0, 0 },
        { "word", 99, 1, 0 },
        { "spaced", 5, 1, 1 },
        { "missing", 99, 1, 0 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FIni.ReadInteger("S", c.key, 99), c.number) << c.key;
        EXPECT_EQ(FIni.ReadBool("S", c.key, true), c.flagTrue != 0) << c.key;
        EXPECT_EQ(FIni.ReadBool("S", c.key, false), c.flagFalse != 0) << c.key;
    }
    EXPECT_EQ(FIni.ReadString("S", "empty", "def"), ""); // present but empty is not missing
}

TEST_F(IniFileTest, ValuesReadBackUnchanged)
{
    // Blanks at the ends, quotes, further equal signs and text that looks like a comment or a
    // section are what a line-based format would most easily change on the way through.
    const std::string values[] = {
        "",
        "Ctrl+F1",
        " leading blank",
        "trailing blank ",
        "\tTab\t",
        "\"quoted\"",
        "\"",
        "\"\"",
        "a=b=c",
        "; not a comment",
        "# not a comment",
        "[not a section]",
        "モルナタ",
        "\x83\x82\x83\x8B\x83\x69\x83\x5E", // Shift-JIS bytes, 'A'..'Z' among them
        "<<<END",
    };
    for (std::size_t i = 0; i < std::size(values); ++i)
        FIni.WriteString("Values", "k" + std::to_string(i), values[i]);
    // Reading starts after the last write, so this also shows that later writes to the file left
    // the earlier values intact.
    for (std::size_t i = 0; i < std::size(values); ++i)
        EXPECT_EQ(FIni.ReadString("Values", "k" + std::to_string(i), "missing"), values[i]) << i;
    EXPECT_FALSE(std::filesystem::exists(FPath + ".tmp"));
}

TEST_F(IniFileTest, IntegersAndFlagsAreWrittenAsDecimalAndOneOrZero)
{
    // INT_MIN is the edge case: its digits without the minus, 2147483648, are too large for an
    // int, so the sign has to count in the range check.
    FIni.WriteInteger("S", "min", INT_MIN);
    FIni.WriteInteger("S", "max", INT_MAX);
    FIni.WriteBool("S", "on", true);
    FIni.WriteBool("S", "off", false);
    EXPECT_EQ(FIni.ReadString("S", "min", ""), "-2147483648");
    EXPECT_EQ(FIni.ReadInteger("S", "min", 0), INT_MIN);
    EXPECT_EQ(FIni.ReadInteger("S", "max", 0), INT_MAX);
    EXPECT_EQ(FIni.ReadString("S", "on", ""), "1");
    EXPECT_EQ(FIni.ReadString("S", "off", ""), "0");
}

TEST_F(IniFileTest, LongValueReadsAsItsFirst2047Bytes)
{
    std::string value;
    for (int i = 0; i < 3000; ++i)
        value += static_cast<char>('a' + i % 26);
    // The limit shows on reading: of 3000 bytes the first 2047 come back, without an error from
    // the write or the read. A value of exactly 2047 bytes comes back whole.
    FIni.WriteString("S", "long", value);
    EXPECT_EQ(FIni.ReadString("S", "long", ""), value.substr(0, 2047));
    FIni.WriteString("S", "exact", value.substr(0, 2047));
    EXPECT_EQ(FIni.ReadString("S", "exact", ""), value.substr(0, 2047));
}

TEST_F(IniFileTest, NamesMatchRegardlessOfCase)
{
    FIni.WriteString("MainForm", "MainForm_Top", "10");
    EXPECT_EQ(FIni.ReadString("MAINFORM", "mainform_top", ""), "10");
    FIni.WriteString("mainform", "MAINFORM_TOP", "20");
    EXPECT_EQ(FIni.ReadInteger("MainForm", "MainForm_Top", 0), 20);
    // The second write found the first one's line in spite of the different case; it changed the
    // value and kept the names as first spelled.
    EXPECT_EQ(Lines(), (std::vector<std::string> { "[MainForm]", "MainForm_Top=20" }));
}

TEST_F(IniFileTest, NewSectionsAndKeysGoLastAndExistingKeysStayInPlace)
{
    FIni.WriteString("A", "a1", "1");
    FIni.WriteString("B", "b1", "1");
    // Section B already follows, so a2 has to be inserted at the end of A, ahead of [B], and not
    // at the end of the file.
    FIni.WriteString("A", "a2", "2");
    FIni.WriteString("A", "a1", "one");
    FIni.WriteString("C", "c1", "1");
    FIni.WriteString("B", "b1", "one");
    EXPECT_EQ(Lines(), (std::vector<std::string> { "[A]", "a1=one", "a2=2", "[B]", "b1=one", "[C]", "c1=1" }));
}

TEST_F(IniFileTest, SectionsAreSeparatedByOneBlankLine)
{
#ifdef _WIN32
    const std::string nl = "\r\n";
#else
    const std::string nl = "\n";
#endif
    FIni.WriteString("A", "a1", "1");
    FIni.WriteString("B", "b1", "2");
    FIni.WriteString("C", "c1", "3");
    // The blank line stands between sections: there is none before the first or after the last.
    EXPECT_EQ(
        ReadBytes(FPath), "[A]" + nl + "a1=1" + nl + nl + "[B]" + nl + "b1=2" + nl + nl + "[C]" + nl + "c1=3" + nl);
}

TEST_F(IniFileTest, WritingKeepsWhatElseTheFileHolds)
{
    // The hand-written comment, the foreign section and the order survive, but the spacing does
    // not: "x = 1" comes back as "x=1". The new key joins [mainform], as section names match
    // without regard to case.
    WriteBytes(FPath, "; kept by hand\r\n[Other]\r\nx = 1\r\n\r\n[mainform]\r\nMainForm_Top=5\r\n");
    FIni.WriteString("MainForm", "MainForm_Top", "6");
    FIni.WriteString("MainForm", "MainForm_Left", "7");
    EXPECT_EQ(FIni.ReadString("Other", "x", ""), "1");
    EXPECT_EQ(Lines(),
        (std::vector<std::string> {
            "; kept by hand", "[Other]", "x=1", "[mainform]", "MainForm_Top=6", "MainForm_Left=7" }));
}

TEST_F(IniFileTest, WriteCreatesTheFolder)
{
    // Neither a nor b exists yet, so the write has to make two levels of folders.
    TIniFile ini(FTemp.File("a/b/Restore.ini"));
    ini.WriteBool("Application", "mnuCRLF", true);
    EXPECT_TRUE(ini.ReadBool("Application", "mnuCRLF", false));
}

TEST_F(IniFileTest, FailedWriteThrowsWithThePathAndLosesNothing)
{
    const std::string unwritable = UnderRegularFile(FTemp, "Restore.ini");
    TIniFile ini(unwritable);
    try {
        ini.WriteString("S", "k", "v");
        FAIL() << "the write did not fail";
    } catch (const Error& e) {
        // The path and the system's reason.
        EXPECT_EQ(std::string(e.what()).rfind(unwritable + " に書き込めません: ", 0), 0u) << e.what();
    }
    // The value that failed to reach the disk is not kept in memory either, so the read gives the
    // default.
    EXPECT_EQ(ini.ReadString("S", "k", "def"), "def");

    // A file that is there but cannot be read is not replaced.
    std::filesystem::create_directory(FPath);
    // The folder now stands where the ini file should be. The file inside it would be lost if a
    // write cleared the folder away to make room.
    WriteBytes(FPath + "/inside", "kept");
    EXPECT_THROW(FIni.WriteString("S", "k", "v"), Error);
    EXPECT_EQ(FIni.ReadString("S", "k", "def"), "def");
    EXPECT_EQ(ReadBytes(FPath + "/inside"), "kept");
}

// Names are refused where the line would read back as something else: key "a=b" would split at its
// first equal sign, "[k" would look like a section and ";k" like a comment. A line end in a value
// would start a new line in the file.
TEST_F(IniFileTest, TextsThatCannotBeStoredAreRefusedAndTheFileIsKept)
{
    FIni.WriteString("S", "k", "v");
    const std::string before = ReadBytes(FPath);
    // A name the file cannot hold is never found in it either: a NUL would
    // otherwise cut it to a name that is there.
    const struct {
        // These are std::string and not C strings because three cases hold a NUL, which must be
        // passed on with its length.
        std::string section;
        std::string key;
        std::string value;
    } cases[] = {
        { "S", "k", "line\r\nbreak" },
        { "S", "k", "lone\nLF" },
        { "S", "k", std::string("nul\0byte", 8) },
        { "S", std::string("k\0x", 3), "v" },
        { std::string("S\0x", 3), "k", "v" },
        { "S", "a=b", "v" },
        { "S", "[k", "v" },
        { "S", ";k", "v" },
        { "S", " k", "v" },
        { "S", "", "v" },
        { "S]", "k", "v" },
        { "", "k", "v" },
        { "S\n", "k", "v" },
    };
    for (const auto& c : cases) {
        EXPECT_THROW(FIni.WriteString(c.section, c.key, c.value), Error) << c.section << "/" << c.key;
        EXPECT_EQ(ReadBytes(FPath), before);
        // Where the value alone was at fault, the names are good and the earlier "v" is still
        // found; with bad names the read must give the default.
        const bool namesStorable = c.section == "S" && c.key == "k";
        EXPECT_EQ(FIni.ReadString(c.section, c.key, "default"), namesStorable ? "v" : "default")
            << c.section << "/" << c.key;
    }
}

TEST_F(IniFileTest, AnUpdateWritesTheFileOnceWithEveryChange)
{
    WriteBytes(FPath, "[Other]\r\nkept=1\r\n");
    TIniFile ini(FPath);
    // Updates nest: each BeginUpdate needs its own UpdateFile or CancelUpdate, and the file is
    // written when the outermost one ends.
    ini.BeginUpdate();
    ini.WriteString("S", "a", "1");
    ini.BeginUpdate(); // an update inside writes with the outer one
    ini.WriteInteger("S", "b", 2);
    ini.UpdateFile();
    EXPECT_EQ(ReadBytes(FPath), "[Other]\r\nkept=1\r\n"); // nothing written yet
    EXPECT_EQ(ini.ReadString("S", "a", ""), "1"); // but read back
    ini.UpdateFile();
    EXPECT_EQ(ini.ReadInteger("S", "b", 0), 2);
    // A fresh object holds no pending changes, so these reads show what is really on the disk.
    EXPECT_EQ(TIniFile(FPath).ReadString("Other", "kept", ""), "1");
    EXPECT_EQ(TIniFile(FPath).ReadString("S", "a", ""), "1");

    ini.BeginUpdate();
    ini.WriteString("S", "a", "dropped");
    // Cancelling drops the changes made since BeginUpdate, so the read gives the value saved
    // before.
    ini.CancelUpdate();
    EXPECT_EQ(ini.ReadString("S", "a", ""), "1");

    // A file that cannot be read is not replaced by an update either.
    TIniFile folder(FTemp.File(""));
    folder.BeginUpdate();
    // The error comes from the write inside the update, not from BeginUpdate. The update is still
    // open after it, and CancelUpdate ends it.
    EXPECT_THROW(folder.WriteString("S", "a", "1"), Error);
    folder.CancelUpdate();
}

TEST_F(IniFileTest, AReadingReadsTheFileOnceUntilAWrite)
{
    WriteBytes(FPath, "[S]\r\na=1\r\nb=2\r\n");
    {
        // The reading lasts as long as this object, so it needs a name: an unnamed temporary would
        // end in the same statement.
        const TIniReading reading(&FIni);
        EXPECT_EQ(FIni.ReadString("S", "a", ""), "1");
        // Changed behind its back: the reading's reads keep the first read.
        WriteBytes(FPath, "[S]\r\na=changed\r\nb=changed\r\n");
        EXPECT_EQ(FIni.ReadString("S", "b", ""), "2");
        {
            const TIniReading inner(&FIni);
            EXPECT_EQ(FIni.ReadInteger("S", "a", 0), 1);
        }
        EXPECT_EQ(FIni.ReadString("S", "a", ""), "1"); // still the outer reading
        // A write reads the file anew and the reads then see what it wrote.
        FIni.WriteString("S", "c", "3");
        // The key a was not written here. Its new text shows that the write took in the file as
        // changed meanwhile, instead of putting the older copy back over it.
        EXPECT_EQ(FIni.ReadString("S", "a", ""), "changed");
        EXPECT_EQ(FIni.ReadString("S", "c", ""), "3");
        WriteBytes(FPath, "[S]\r\na=again\r\n");
        // The reading goes on after the write, now with the contents that the write left, so this
        // later change stays unseen until the block ends.
        EXPECT_EQ(FIni.ReadString("S", "a", ""), "changed");
    }
    // Without a reading, every read reads the file.
    EXPECT_EQ(FIni.ReadString("S", "a", ""), "again");

    // A reading of a file that is not there, or cannot be read, gives the
    // defaults, and a file made meanwhile is seen only after it.
    TIniFile missing(FTemp.File("later.ini"));
    {
        const TIniReading reading(&missing);
        EXPECT_EQ(missing.ReadString("S", "a", "def"), "def");
        WriteBytes(FTemp.File("later.ini"), "[S]\r\na=1\r\n");
        EXPECT_EQ(missing.ReadString("S", "a", "def"), "def");
    }
    EXPECT_EQ(missing.ReadString("S", "a", "def"), "1");
    TIniFile folder(FTemp.File(""));
    // Declared after the ini it points to, the reading is destroyed first, while that object still
    // exists.
    const TIniReading reading(&folder);
    EXPECT_EQ(folder.ReadString("S", "a", "def"), "def");
}

} // namespace
