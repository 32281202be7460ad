// UTF-16 text files with a byte order mark (what Windows Notepad saves as
// "Unicode" and "Unicode big endian"), read as UTF-8 text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morunata {

enum class Utf16Order { LittleEndian, BigEndian };

constexpr std::size_t kUtf16BomBytes = 2;

// The byte order that the mark at the start of bytes names, if there is one.
std::optional<Utf16Order> Utf16Bom(std::string_view bytes);

// Turns the UTF-16 bytes after the mark into UTF-8, a piece at a time: a code
// unit or a surrogate pair may run on from one piece into the next. It stops
// at the first unit that is no text, and says which and where: nothing after
// it is decoded, and nothing is replaced.
class Utf16Decoder {
public:
    enum class Stop {
        None,
        Nul, // U+0000, where a history ends as at a NUL byte
        LoneSurrogate, // half of a pair without its other half
        OddByte, // the bytes end inside a code unit
    };

    explicit Utf16Decoder(Utf16Order order)
        : FOrder(order)
    {
    }
    // Appends the UTF-8 of piece to out; false once decoding has stopped.
    bool Take(std::string_view piece, std::string& out);
    // The end of the bytes: false when decoding stopped, there or before.
    bool Finish();

    Stop Stopped() const { return FStop; }
    // The offset, among the bytes taken, of the unit decoding stopped at.
    std::uint64_t StoppedAt() const { return FStoppedAt; }

private:
    bool Unit(std::uint16_t unit, std::uint64_t at, std::string& out);
    void Halt(Stop stop, std::uint64_t at);

    Utf16Order FOrder;
    std::uint64_t FTaken = 0;
    std::optional<unsigned char> FFirstByte; // of a unit the next piece ends
    std::uint16_t FHigh = 0; // a high surrogate waiting for its low one
    std::uint64_t FHighAt = 0;
    Stop FStop = Stop::None;
    std::uint64_t FStoppedAt = 0;
};

} // namespace morunata
