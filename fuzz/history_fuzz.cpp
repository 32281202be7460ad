// The history text: the line walk agrees with a plain byte-by-byte reading of
// the format, every entry is one line, and writing the entries out and
// reading them again gives the same list.
#include "app/history_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// The format read one byte at a time, with the end of the data taken as NUL.
morunata::ClipList ReadByBytes(const std::string& bytes)
{
    morunata::ClipList clips;
    std::size_t i = 0;
    auto at = [&](std::size_t k) { return k < bytes.size() ? bytes[k] : '\0'; };
    while (at(i) != '\0') {
        const std::size_t start = i;
        while (at(i) != '\0' && at(i) != '\n' && at(i) != '\r')
            ++i;
        clips.push_back(bytes.substr(start, i - start));
        if (at(i) == '\r')
            ++i;
        if (at(i) == '\n')
            ++i;
    }
    return clips;
}

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const morunata::ClipList clips = morunata::ParseHistory(bytes);
    Check(clips == ReadByBytes(bytes));
    for (std::string_view clip : clips)
        Check(clip.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos);
    // The same bytes in pieces, of sizes the data itself chooses.
    morunata::ClipList pieced;
    morunata::HistoryParser parser(pieced);
    for (std::size_t at = 0; at < size;) {
        const std::size_t step = 1 + data[at] % 17;
        parser.Take(std::string_view(bytes).substr(at, step));
        at += step;
    }
    parser.Finish();
    Check(pieced == clips);
    const std::string written = morunata::FormatHistory(clips);
    Check(morunata::ParseHistory(written) == clips);
    Check(morunata::FormatHistory(morunata::ParseHistory(written)) == written);
    return 0;
}
