/*
 * Runs SplitClip over a table of clipboard texts and compares the pieces with an exact list, so
 * order and empty pieces count too. CR LF is one line end, while a lone CR or LF is one each; a
 * tab parts cells just as a line end parts lines.
 */
#include "clip/split_clip.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace morunata;

namespace {

TEST(SplitClip, LinesAndCellsInReadingOrder)
{
    using Pieces = std::vector<std::string>;
    struct Case {
        const char* name;
        std::string text;
        // One piece more than there are tabs and line ends, less one if a line end closes the
        // text: "a\t\tc\n\tb\t\n" has six, so 6 + 1 - 1 = 6.
        Pieces pieces;
    } cases[] = {
        { "CR LF", "one\r\ntwo\r\nthree", { "one", "two", "three" } },
        { "LF", "one\ntwo\nthree", { "one", "two", "three" } },
        { "CR", "one\rtwo\rthree", { "one", "two", "three" } },
        { "mixed line ends", "a\r\nb\nc\rd", { "a", "b", "c", "d" } },
        { "LF CR is two line ends", "a\n\rb", { "a", "", "b" } },
        { "a final line end makes no piece", "one\r\ntwo\r\n", { "one", "two" } },
        { "only the last line end", "one\n\n", { "one", "" } },
        { "tabs", "a\tb\tc", { "a", "b", "c" } },
        { "a 3x3 block from a sheet", "a1\tb1\tc1\r\na2\tb2\tc2\r\na3\tb3\tc3\r\n",
            { "a1", "b1", "c1", "a2", "b2", "c2", "a3", "b3", "c3" } },
        { "empty cells are kept", "a\t\tc\n\tb\t\n", { "a", "", "c", "", "b", "" } },
        { "empty lines are kept", "a\n\nc", { "a", "", "c" } },
        { "one piece", "just one", { "just one" } },
        { "nothing", "", { "" } },
        { "a line end alone", "\r\n", { "" } },
        { "bytes of any kind", "日本\t語\n\x01", { "日本", "語", "\x01" } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitClip(c.text), c.pieces) << c.name;
}

} // namespace
