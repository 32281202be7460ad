/*
 * Recognises the two-byte UTF-16 mark and turns the code units after it into UTF-8. Take joins
 * bytes into units and passes each to Unit, which pairs surrogates and appends the result; half a
 * unit or a waiting high surrogate stays in the decoder between pieces. Halt records the first bad
 * unit, after which Take and Finish return false. Finish must follow the last piece, because only
 * it notices input that ends midway.
 */
#include "app/utf16_text.h"

namespace morunata {

std::optional<Utf16Order> Utf16Bom(std::string_view bytes)
{
    if (bytes.size() < kUtf16BomBytes)
        return std::nullopt;
    const auto b0 = static_cast<unsigned char>(bytes[0]), b1 = static_cast<unsigned char>(bytes[1]);
    if (b0 == 0xFF && b1 == 0xFE)
        return Utf16Order::LittleEndian;
    if (b0 == 0xFE && b1 == 0xFF)
        return Utf16Order::BigEndian;
    return std::nullopt;
}

namespace {

void AppendUtf8(std::uint32_t cp, std::string& out)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool IsHigh(std::uint16_t u)
{
    return u >= 0xD800 && u <= 0xDBFF;
}

bool IsLow(std::uint16_t u)
{
    return u >= 0xDC00 && u <= 0xDFFF;
}

} // namespace

void Utf16Decoder::Halt(Stop stop, std::uint64_t at)
{
    FStop = stop;
    FStoppedAt = at;
}

bool Utf16Decoder::Unit(std::uint16_t unit, std::uint64_t at, std::string& out)
{
    // Zero can mean "none waiting" because a high surrogate is at least 0xD800.
    if (FHigh != 0) {
        if (!IsLow(unit)) {
            Halt(Stop::LoneSurrogate, FHighAt);
            return false;
        }
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        AppendUtf8(0x10000 + ((std::uint32_t(FHigh) - 0xD800) << 10) + (unit - 0xDC00u), out);
        FHigh = 0;
        return true;
    }
    if (IsHigh(unit)) {
        FHigh = unit;
        FHighAt = at;
        return true;
    }
    if (IsLow(unit) || unit == 0) {
        Halt(unit == 0 ? Stop::Nul : Stop::LoneSurrogate, at);
        return false;
    }
    AppendUtf8(unit, out);
    return true;
}

bool Utf16Decoder::Take(std::string_view piece, std::string& out)
{
    if (FStop != Stop::None)
        return false;
    // Two input bytes become at most three of UTF-8, hence half as much again.
    out.reserve(out.size() + piece.size() + piece.size() / 2);
    for (char c : piece) {
        const auto b = static_cast<unsigned char>(c);
        ++FTaken;
        if (!FFirstByte) {
            FFirstByte = b;
            continue;
        }
        const std::uint16_t unit = FOrder == Utf16Order::LittleEndian ? std::uint16_t(*FFirstByte | (b << 8))
                                                                      : std::uint16_t((*FFirstByte << 8) | b);
        FFirstByte.reset();
        // FTaken already counts both bytes of the unit: for the third unit it is 6, so the offset
        // is 4.
        if (!Unit(unit, FTaken - 2, out))
            return false;
    }
    return true;
}

bool Utf16Decoder::Finish()
{
    if (FStop != Stop::None)
        return false;
    // The waiting surrogate comes before any odd byte in the input, so it is the one reported.
    if (FHigh != 0)
        Halt(Stop::LoneSurrogate, FHighAt);
    else if (FFirstByte)
        Halt(Stop::OddByte, FTaken - 1);
    return FStop == Stop::None;
}

} // namespace morunata
