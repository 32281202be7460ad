// Text at the edge of the Win32 API. Inside, every text is UTF-8: the core's
// words, clip text and paths alike. The W functions get it as UTF-16; CF_TEXT
// and files of older versions carry the ANSI code page.
#pragma once

#include <string>

namespace morunata::win {

std::wstring Utf8ToWide(const std::string& utf8);
std::string WideToUtf8(const std::wstring& wide);
std::wstring AnsiToWide(const std::string& ansi);
// Characters the code page lacks become its default character.
std::string WideToAnsi(const std::wstring& wide);

bool IsValidUtf8(const std::string& bytes);

// Text that may not be valid UTF-8 (a clip read from an old file, a
// message that names such a path): every run of bytes that is valid UTF-8
// is read as UTF-8, every other run as the ANSI code page, so nothing is
// dropped and an ASCII text reads the same either way.
std::wstring MessageToWide(const std::string& message);

// A clip: UTF-8, or, when it is not valid UTF-8 (an entry of a file written
// in the ANSI code page by an older version or another tool), ANSI as a
// whole. mayBeCut: the text is the start of a longer one, and a sequence cut
// at its end does not count against it.
std::wstring ClipToWide(const std::string& clip, bool mayBeCut = false);

} // namespace morunata::win
