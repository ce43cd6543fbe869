/*
 * Compares the parallel decoding of JSON arrays with a plain decode of the whole text. The first
 * test covers the splitter that cuts an array into element texts. The others run catalogues and
 * number lists above the parallel size threshold, and require the same values in the same order,
 * or the same error message, as the whole parse would give.
 */
#include "core/ParallelArrayDecode.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "recipes/RecipeStoreFiles.hpp"

namespace zarid {
namespace {

// The splitter finds boundaries and does not validate: elements keep their surrounding spaces and
// may be empty. A quote closes a string unless it is escaped, so in ["\\",1] the two backslashes
// pair up, the next quote closes, and the comma splits.
TEST(ArrayElementTexts, SplitsTopLevelElementsAndRefusesWhatIsNotPlainlyAnArray) {
    using Parts = std::vector<std::string_view>;
    struct Case {
        std::string text;
        // nullopt means the splitter declines the text. An empty list is a real result, for an
        // array holding nothing but whitespace.
        std::optional<Parts> expected;
    };
    const Case cases[] = {
        {"[]", Parts{}},
        {" \n[ ] \t", Parts{}},
        {"[1,2]", Parts{"1", "2"}},
        {R"([{"a":[1,{"b":"],}"}]}, "x\"],[", [[]] ])", Parts{R"({"a":[1,{"b":"],}"}]})", R"( "x\"],[")", " [[]] "}},
        {R"(["\\",1])", Parts{R"("\\")", "1"}},
        {R"(["\\\"",1,"a\\\\",[""],"\\\\\"\\"])", Parts{R"("\\\"")", "1", R"("a\\\\")", R"([""])", R"("\\\\\"\\")"}},
        {R"(["\\\"])", std::nullopt}, // the only quote after the opening one is escaped
        {"[1,]", Parts{"1", ""}}, // the empty element fails to parse, so the whole text is parsed
        {"[,]", Parts{"", ""}},
        {"{}", std::nullopt},
        {"", std::nullopt},
        {"[1,2", std::nullopt},
        {"[1,2] x", std::nullopt},
        {"[1}", std::nullopt},
        {R"(["open])", std::nullopt},
        {"\xEF\xBB\xBF[1]", std::nullopt}, // a byte-order mark: left to the whole parse
    };
    for (const Case& c : cases) EXPECT_EQ(json::arrayElementTexts(c.text), c.expected) << c.text;
}

// A catalogue large enough to be decoded in parallel, with texts that look
// like JSON structure inside strings.
std::vector<Recipe> catalogue(int count) {
    std::vector<Recipe> out;
    for (int i = 0; i < count; ++i) {
        Recipe r;
        // The index is spread over two bytes to keep the ids distinct: 700 is 2 * 256 + 188, so
        // byte 0 is 2 and byte 15 is 188.
        r.id.bytes[0] = std::uint8_t(i >> 8);
        r.id.bytes[15] = std::uint8_t(i);
        r.name = "Recipe \"" + std::to_string(i) + "\"],{\\";
        r.author = i % 3 ? "Ada" : "Zoë ✓";
        // Lengths run from 40 to 89 letters, so the encoded elements differ in size.
        r.description = std::string(40 + i % 50, 'd') + "\n[,]";
        r.settings.filmSimulation = "Classic Chrome";
        r.cameraBrand = i % 10 ? "fujifilm" : "ricoh";
        r.visibility = "published";
        r.favoriteCount = i % 300;
        r.createdAt = Date{double(i)};
        out.push_back(std::move(r));
    }
    return out;
}

// The recipes, or the error message, a decode gives.
template <typename Decode>
std::variant<std::vector<Recipe>, std::string> outcome(Decode decode, const std::string& text) {
    // Only DecodeError becomes a comparable message; another exception type escapes and fails the
    // test.
    try {
        return decode(text);
    } catch (const json::DecodeError& e) {
        return std::string(e.what());
    }
}

TEST(ParallelArrayDecode, CatalogueDecodesToWhatTheWholeParseGivesWhateverItHolds) {
    const std::vector<Recipe> recipes = catalogue(1500);
    const std::string good = RecipeStoreFiles::encodeRecipes(recipes);
    ASSERT_GT(good.size(), kParallelArrayDecodeMinimumBytes);
    const auto at = [&](const std::string& needle) { return good.find(needle); };
    // The needle holds the quotes as JSON escapes them, and the match starts at the R. Seven
    // characters earlier, past name":", is the n of the key, which is why the cases replace four
    // characters at middle - 7.
    const std::size_t middle = at("Recipe \\\"700\\\"");
    const std::size_t late = at("Recipe \\\"1400\\\"");
    struct Case {
        const char* what;
        std::string text;
    };
    // The wrong-type case inserts after the 16 characters of "favoriteCount": and so gives the key
    // the string "x", while the old number moves to a new key y. The text stays well-formed JSON
    // and fails only when the recipe is read.
    const Case cases[] = {
        {"whole", good},
        {"a required key renamed in the middle", std::string(good).replace(middle - 7, 4, "nome")},
        {"a renamed key, then a syntax fault later",
         std::string(good).replace(late, 1, "}").replace(middle - 7, 4, "nome")},
        {"a trailing comma", good.substr(0, good.size() - 1) + ",]"},
        {"text after the array", good + " 1"},
        {"a wrong type late", std::string(good).replace(good.find("\"favoriteCount\"", late) + 16, 0, "\"x\",\"y\":")},
    };
    const auto whole = [](const std::string& t) { return recipesFromJson(json::parse(t)); };
    const auto fast = [](const std::string& t) { return RecipeStoreFiles::decodeRecipes(t); };
    for (const Case& c : cases) {
        const auto expected = outcome(whole, c.text);
        EXPECT_EQ(outcome(fast, c.text), expected) << c.what;
        if (std::string_view(c.what) == "whole") {
            EXPECT_EQ(std::get<0>(expected), recipes);
        } else {
            // Equal outcomes are not enough, as both decoders might accept a damaged text; index 1
            // is the error message.
            EXPECT_EQ(expected.index(), 1u) << c.what << ": the fault must fail the decode";
        }
    }
}

TEST(ParallelArrayDecode, DroppedElementsLeaveTheRestInOrder) {
    std::string text = "[";
    for (int i = 0; i < 60000; ++i) text += (i ? "," : "") + std::to_string(i);
    text += "]";
    ASSERT_GT(text.size(), kParallelArrayDecodeMinimumBytes);
    const auto kept = decodeArrayInParallel<int>(
        text,
        [](const json::Json& v) { return v.get<int>() % 7 ? std::optional<int>() : std::optional<int>(v.get<int>()); },
        [](std::string_view) -> std::vector<int> { throw std::logic_error("whole decode used"); });
    // 60000 / 7 is 8571, plus one because 0 is a multiple as well: 8572 kept.
    ASSERT_EQ(kept.size(), 60000u / 7 + 1);
    // Value i * 7 at position i shows that no piece was lost, repeated or joined out of order.
    for (std::size_t i = 0; i < kept.size(); ++i) ASSERT_EQ(kept[i], int(i) * 7);
}

} // namespace
} // namespace zarid
