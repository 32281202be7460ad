#include "program_folder.h"

#include "win_text.h"

#include <vector>
#include <windows.h>

namespace morunata::win {

namespace {

std::wstring ExePathWide()
{
    // The longest path the wide API knows.
    std::vector<wchar_t> buffer(32768);
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    return std::wstring(buffer.data(), n);
}

} // namespace

std::string ExtractFilePath(const std::string& path)
{
    // '\\' and ':' never occur inside a UTF-8 sequence.
    std::size_t cut = path.find_last_of("\\:");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string ExeFolder()
{
    return ExtractFilePath(WideToUtf8(ExePathWide()));
}

std::wstring ExeFileNameWide()
{
    std::wstring path = ExePathWide();
    std::size_t cut = path.find_last_of(L"\\:");
    return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

} // namespace morunata::win
