// The temporary names of the shared replace: every valid name gets one that fits its folder,
// and the leftovers of an interrupted replace are known by their name.
#include "replacing_file.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string a(std::size_t n) { return std::string(n, 'a'); }

TEST(TemporaryTemplate, FitsTheFolderWhateverTheNameLength) {
    const std::string e_acute = "\xC3\xA9";  // two bytes in UTF-8
    const struct {
        const char* what;
        std::string name;
        long name_max;
        std::string expected;
    } cases[] = {
        {"a short name keeps all of it", "output.txt", 255, "output.txt.XXXXXX"},
        {"the longest name that fits whole", a(248), 255, a(248) + ".XXXXXX"},
        {"one byte more is cut", a(249), 255, a(248) + ".XXXXXX"},
        {"the longest valid name", a(255), 255, a(248) + ".XXXXXX"},
        {"a character is never split", a(247) + e_acute, 255, a(247) + ".XXXXXX"},
        {"a character that fits stays", a(246) + e_acute + "b", 255, a(246) + e_acute + ".XXXXXX"},
        {"a folder of short names", "output.txt", 14, "output..XXXXXX"},
    };
    for (const auto& c : cases) {
        const std::string made = files::temporary_template(c.name, c.name_max);
        EXPECT_EQ(made, c.expected) << c.what;
        EXPECT_LE(made.size(), static_cast<std::size_t>(c.name_max)) << c.what;
    }
}

TEST(TemporaryTemplate, KnowsTheLeftoversOfAName) {
    const struct {
        const char* entry;
        bool temporary;
    } cases[] = {
        {"output.txt.a1B2c3", true},
        {"output.txt.zzzzzz", true},
        {"output.txt", false},
        {"output.txt.a1B2c", false},     // too short
        {"output.txt.a1B2c3d", false},   // too long
        {"output.txt.a1-2c3", false},    // not mkstemp's letters
        {"output_details.txt.a1B2c3", false},
        {"input.txt.a1B2c3", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(files::is_temporary_for(c.entry, "output.txt", 255), c.temporary) << c.entry;
    EXPECT_TRUE(files::is_temporary_for(a(248) + ".Q9w8E7", a(253), 255));
}

}  // namespace
