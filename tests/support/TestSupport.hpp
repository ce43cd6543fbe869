#pragma once
// Helpers every test may use: the real camera samples, throw-away folders.
#include <filesystem>
#include <string>
#include <string_view>

namespace zarid::test {

namespace fs = std::filesystem;

// ../shared/samples, as given to the tests by CTest.
fs::path samplesDir();
// The project's resources/ folder (catalogues, fonts, icons).
fs::path resourcesDir();

std::string readFile(const fs::path& path);
void writeFile(const fs::path& path, std::string_view data);

// A fresh folder under the system's temporary folder, removed with its content.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(std::string_view name) const { return path_ / name; }

private:
    fs::path path_;
};

} // namespace zarid::test

// Skips the current test when a real sample is not there (a checkout without
// ../shared); CI always has them.
#define ZARID_REQUIRE_SAMPLE(path)                                                   \
    do {                                                                             \
        if (!std::filesystem::exists(path)) GTEST_SKIP() << "sample missing: " << (path); \
    } while (0)
