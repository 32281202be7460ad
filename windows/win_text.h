// Text at the edge of the Win32 API. The core's own texts (title, captions,
// messages) are UTF-8; clip text and paths are bytes in the ANSI code page,
// exactly what CF_TEXT and the A functions carry. Window texts are set
// through the W functions so that Japanese shows whatever the code page.
#pragma once

#include <string>

namespace morunata::win {

std::wstring Utf8ToWide(const std::string& utf8);
std::string WideToUtf8(const std::wstring& wide);
std::wstring AnsiToWide(const std::string& ansi);

// A message that mixes the core's UTF-8 words with ANSI bytes (a file path
// inside "ファイル %s は開けません"): every run of bytes that is valid UTF-8
// is read as UTF-8, every other run as the ANSI code page. An ASCII path
// reads the same either way.
std::wstring MessageToWide(const std::string& message);

} // namespace morunata::win
