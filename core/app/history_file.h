// The history text format: every entry's bytes followed by CR LF. Reading
// splits at CR, LF or CR LF and stops at the first NUL byte.
#pragma once

#include <string>
#include <vector>

namespace morunata {

using ClipList = std::vector<std::string>;

// Splits a whole file's bytes into entries.
ClipList ParseHistory(const std::string& bytes);
// Joins entries into the file's bytes.
std::string FormatHistory(const ClipList& clips);

// Reads the whole file. Throws Error("ファイル %s は開けません") when it
// cannot be opened; the list is then untouched.
void LoadClipsFromFile(const std::string& path, ClipList& clips);
// Writes the list so that a failed or interrupted save never destroys the
// earlier file: a temporary file in the same folder replaces it only when
// complete. Throws Error("ファイル %s を作成できません") or
// Error("ストリームへの書き込みエラー").
void SaveClipsToFile(const std::string& path, const ClipList& clips);

} // namespace morunata
