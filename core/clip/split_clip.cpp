/*
 * Walks the text once and closes a piece at each tab, line end or the end.
 */
#include "clip/split_clip.h"

namespace morunata {

std::vector<std::string> SplitClip(std::string_view text)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // One step past the last character, so the last piece closes too: an empty text gives one
    // empty piece.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const bool atEnd = i == text.size();
        const char c = atEnd ? '\0' : text[i];
        if (!atEnd && c != '\t' && c != '\r' && c != '\n')
            continue;
        // The text's end right after a line end closes no further piece.
        if (atEnd && start == i && i > 0 && (text[i - 1] == '\r' || text[i - 1] == '\n'))
            break;
        pieces.emplace_back(text.substr(start, i - start));
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    return pieces;
}

} // namespace morunata
