// UTF-16 bytes after a byte order mark, decoded to UTF-8 in pieces of every
// size: a clear stop at the first unit that is no text, nothing replaced.
#include "app/utf16_text.h"

#include <gtest/gtest.h>

using namespace morunata;

namespace {

using Stop = Utf16Decoder::Stop;

// Text as little-endian units; big-endian swaps each pair of bytes.
std::string Units(std::initializer_list<std::uint16_t> units, Utf16Order order)
{
    std::string bytes;
    for (std::uint16_t u : units) {
        const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
        // The braces build a two-byte string, so a zero byte is kept: 'a' becomes 61 00 in
        // little-endian and 00 61 in big-endian.
        bytes += order == Utf16Order::LittleEndian ? std::string { lo, hi } : std::string { hi, lo };
    }
    return bytes;
}

struct Decoded {
    std::string utf8;
    Stop stop;
    // A byte offset into the input, not a count of units; 0 when nothing stopped the decoder. As a
    // stop can also be at 0, it means something only together with stop.
    std::uint64_t at;
};

// Feeds the bytes in pieces through one decoder, which has to carry a cut unit or pair over to the
// next Take. The piece size must not be 0, or the loop would never advance.
Decoded Decode(const std::string& bytes, Utf16Order order, std::size_t piece)
{
    Utf16Decoder decoder(order);
    Decoded d;
    for (std::size_t i = 0; i < bytes.size(); i += piece)
        if (!decoder.Take(std::string_view(bytes).substr(i, piece), d.utf8))
            break;
    // Take can't tell whether more bytes follow, so a high surrogate or a single byte left at the
    // very end shows up as a stop only here.
    decoder.Finish();
    d.stop = decoder.Stopped();
    d.at = d.stop == Stop::None ? 0 : decoder.StoppedAt();
    return d;
}

TEST(Utf16Bom, NamesTheOrderOrNothing)
{
    // The literal is split because a hex escape takes in every hex digit after it, and 'a' is one.
    EXPECT_EQ(Utf16Bom("\xFF\xFE"
                       "a"),
        Utf16Order::LittleEndian);
    EXPECT_EQ(Utf16Bom("\xFE\xFF"), Utf16Order::BigEndian);
    for (const char* none : { "", "\xFF", "\xEF\xBB\xBF", "ab", "\xFE\xFE" })
        EXPECT_EQ(Utf16Bom(none), std::nullopt) << ::testing::PrintToString(std::string(none));
}

TEST(Utf16Decoder, DecodesTextAndStopsClearlyAtWhatIsNot)
{
    const struct {
        const char* what;
        std::initializer_list<std::uint16_t> units;
        // Appended as it is in both byte orders, so a single byte here makes the length odd.
        std::string tail; // raw bytes after the units
        std::string utf8; // what comes out before the stop
        Stop stop;
        // Where the offending unit starts, at two bytes a unit in either order: after 'a' and 'b'
        // the odd byte is at 4. For a high surrogate without its partner it is the high one's
        // place, even if an odd byte follows.
        std::uint64_t at;
    } cases[] = {
        { "nothing", {}, "", "", Stop::None, 0 },
        { "ASCII with CR LF", { 'a', '\r', '\n', 'b' }, "", "a\r\nb", Stop::None, 0 },
        { "two- and three-byte UTF-8", { 0xE9, 0x30E2, 0x30EB }, "", "\xC3\xA9\xE3\x83\xA2\xE3\x83\xAB", Stop::None,
            0 },
        { "a pair: an emoji", { 'x', 0xD83D, 0xDE00, 'y' }, "", "x\xF0\x9F\x98\x80y", Stop::None, 0 },
        { "the last pair of the planes", { 0xDBFF, 0xDFFF }, "", "\xF4\x8F\xBF\xBF", Stop::None, 0 },
        { "U+FFFF and U+FEFF are text", { 0xFFFF, 0xFEFF }, "", "\xEF\xBF\xBF\xEF\xBB\xBF", Stop::None, 0 },
        { "an odd byte at the end", { 'a', 'b' }, "c", "ab", Stop::OddByte, 4 },
        { "a lone high surrogate at the end", { 'a', 0xD800 }, "", "a", Stop::LoneSurrogate, 2 },
        { "a high surrogate before text", { 'a', 0xD800, 'b', 'c' }, "", "a", Stop::LoneSurrogate, 2 },
        { "two high surrogates", { 0xD800, 0xD801, 0xDC00 }, "", "", Stop::LoneSurrogate, 0 },
        { "a lone low surrogate", { 'a', 'b', 0xDC00, 'c' }, "", "ab", Stop::LoneSurrogate, 4 },
        { "a high surrogate and an odd byte", { 'a', 0xD83D }, "x", "a", Stop::LoneSurrogate, 2 },
        { "U+0000 ends the text", { 'a', 0, 'b' }, "", "a", Stop::Nul, 2 },
        { "a high surrogate before U+0000", { 0xD83D, 0 }, "", "", Stop::LoneSurrogate, 0 },
    };
    for (Utf16Order order : { Utf16Order::LittleEndian, Utf16Order::BigEndian }) {
        for (const auto& c : cases) {
            const std::string bytes = Units(c.units, order) + c.tail;
            // Whole, and in pieces that cut units and pairs at every place.
            for (std::size_t piece : { std::size_t { 1 }, std::size_t { 3 }, bytes.size() + 1 }) {
                // The largest piece, size + 1, hands everything over in one Take and stays above 0
                // for the empty row.
                const Decoded d = Decode(bytes, order, piece);
                const std::string where = std::string(c.what) + (order == Utf16Order::BigEndian ? ", BE" : ", LE")
                    + ", pieces of " + std::to_string(piece);
                EXPECT_EQ(d.utf8, c.utf8) << where;
                EXPECT_EQ(d.stop, c.stop) << where;
                EXPECT_EQ(d.at, c.at) << where;
            }
        }
    }
}

TEST(Utf16Decoder, TakesNothingOnceStopped)
{
    Utf16Decoder decoder(Utf16Order::LittleEndian);
    std::string out;
    // The explicit lengths keep the zero bytes, at which a plain literal would end. The unit 0 at
    // byte 2 stops the decoder, and later input changes neither the text nor that offset.
    EXPECT_FALSE(decoder.Take(std::string("a\0\0\0b\0", 6), out));
    EXPECT_FALSE(decoder.Take(std::string("c\0", 2), out));
    EXPECT_FALSE(decoder.Finish());
    EXPECT_EQ(out, "a");
    EXPECT_EQ(decoder.StoppedAt(), 2u);
}

} // namespace
