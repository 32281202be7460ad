// A fresh folder under the system's temporary folder for one test, removed
// with everything in it when the test ends.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace morunata::testfiles {

class TempFolder {
public:
    TempFolder()
    {
        std::random_device random;
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        std::filesystem::path path;
        do
            path = base / ("morunata-test-" + std::to_string(random()));
        while (!std::filesystem::create_directory(path));
        FPath = path.string();
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(FPath, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder with a trailing '/', the way the program folder is given.
    std::string Folder() const { return FPath + "/"; }
    std::string File(const std::string& name) const { return FPath + "/" + name; }

private:
    std::string FPath;
};

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// A path whose folder can never be made, even by root: its parent is a
// regular file.
inline std::string UnderRegularFile(const TempFolder& temp, const std::string& name)
{
    WriteBytes(temp.File("plain"), "x");
    return temp.File("plain") + "/sub/" + name;
}

} // namespace morunata::testfiles
