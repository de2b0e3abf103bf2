// The module layering of Cendra: base/ below gdi/ below ui/, and no Qt anywhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "testing/support/Files.h"

namespace {

namespace fs = std::filesystem;

struct Include {
    std::string file;
    std::string target;
};

// Every quoted or angled #include of the sources in display/<folder>.
std::vector<Include> IncludesOf(const std::string& folder) {
    // The folder is resolved against the source tree root compiled into the test, and every file
    // below it is visited, however deep.
    const fs::path root = fs::path(CENDRA_SOURCE_DIR) / folder;
    std::vector<Include> out;
    // Only a directive that starts its line is matched, with spaces allowed around the hash. The
    // capture stops at the first closing quote or bracket, so #include "gdi/GdiList.h" yields
    // gdi/GdiList.h.
    const std::regex include(R"(^\s*#\s*include\s*[<"]([^>"]+)[>"])");
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string ext = entry.path().extension().string();
        // Only .h and .cpp files are scanned, so other extensions are not checked.
        if (ext != ".h" && ext != ".cpp") continue;
        const std::string text = testsupport::ReadFile(entry.path().string());
        size_t at = 0;
        // Lines are cut by hand; when the last line has no newline, end becomes the text size, so
        // that line is still searched.
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            std::smatch m;
            const std::string line = text.substr(at, end - at);
            if (std::regex_search(line, m, include)) out.push_back({entry.path().filename().string(), m[1]});
            at = end + 1;
        }
    }
    return out;
}

// With a start position of 0, rfind can only match at index 0, so this is a prefix test.
bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

TEST(CendraLayering, LowerModulesIncludeNothingFromHigherOnes) {
    struct Rule {
        const char* folder;
        std::vector<const char*> forbidden;
    } rules[] = {
        {"base", {"gdi/", "ui/"}},
        {"gdi", {"ui/"}},
        {"include", {"base/", "gdi/", "ui/"}},
    };
    for (const Rule& r : rules) {
        const std::vector<Include> includes = IncludesOf(r.folder);
        // An empty list would mean a wrong path or no sources, and the forbidden-prefix loop below
        // would then pass without checking anything.
        EXPECT_FALSE(includes.empty()) << r.folder;
        for (const Include& i : includes)
            for (const char* f : r.forbidden)
                EXPECT_FALSE(StartsWith(i.target, f)) << r.folder << "/" << i.file << " includes " << i.target;
    }
}

TEST(CendraLayering, NoQtInTheLibrary) {
    // A target fails if it starts with a capital Q, starts with "qt", or has a path part beginning
    // with Q, as in QtCore/QString.
    for (const char* folder : {"base", "gdi", "ui", "include"})
        for (const Include& i : IncludesOf(folder))
            EXPECT_FALSE(i.target[0] == 'Q' || StartsWith(i.target, "qt") || i.target.find("/Q") != std::string::npos)
                << folder << "/" << i.file << " includes " << i.target;
}
