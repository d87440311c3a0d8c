/*
 * Checks regular-expression matching, and the UTF-8 and UTF-16 conversions beside it, by exact
 * offsets and lengths. Offsets count UTF-16 units, so a character beyond U+FFFF takes two.
 * matchAtStart accepts a match only at the given offset and returns its length, not its end.
 */
#include "Platform/Regex.h"

#include <gtest/gtest.h>

#include <thread>

#include "Platform/Text.h"

namespace {

TEST(Regex, FirstMatchCountsUtf16Units) {
  const Regex& digits = Regex::shared("[0-9]+");
  auto match = digits.firstMatch(utf8ToUtf16("\xF0\x9F\x98\x80" "ab12"));  // U+1F600 first
  ASSERT_TRUE(match);
  // The emoji takes units 0 and 1, a and b take 2 and 3, so the digits begin at 4; counted in
  // UTF-8 bytes it would be 6.
  EXPECT_EQ(match->location, 4u);
  EXPECT_EQ(match->length, 2u);
  EXPECT_EQ(&digits, &Regex::shared("[0-9]+"));
}

TEST(Regex, StartAndEntireFollowTheFirstMatch) {
  const Regex& alternatives = Regex::shared("a|ab");
  EXPECT_TRUE(alternatives.matchesAtStart(std::string_view("ab")));
  // The first match is "a", so "ab" is not matched entirely even though "ab" is an alternative.
  EXPECT_FALSE(alternatives.matchesEntirely(std::string_view("ab")));
  EXPECT_FALSE(Regex::shared("b").matchesAtStart(std::string_view("ab")));
  std::u16string text = u"xx123yy";
  // The digits fill offsets 2 to 4: the result is the length 3, not the end 5. From offset 1 the x
  // fails, and the match further on does not count.
  EXPECT_EQ(Regex::shared("[0-9]+").matchAtStart(text, 2), 3u);
  EXPECT_FALSE(Regex::shared("[0-9]+").matchAtStart(text, 1));
  EXPECT_TRUE(Regex::shared("x*").matchesAtStart(std::string_view("")));
}

TEST(Regex, GroupsAndInvalidPatterns) {
  auto groups = Regex::shared("([a-z]+):([0-9]*)?").matchGroupsAtStart(u"ab:12");
  ASSERT_TRUE(groups);
  ASSERT_EQ(groups->size(), 3u);
  // Group 0 is the whole match. A range is start and length, so "12" is {3, 2}.
  EXPECT_EQ((*groups)[1], (TextRange{0, 2}));
  EXPECT_EQ((*groups)[2], (TextRange{3, 2}));
  // A pattern that does not compile still yields an object, one whose firstMatch finds nothing.
  const Regex& bad = Regex::shared("([a-z");
  EXPECT_FALSE(bad.isValid());
  EXPECT_FALSE(bad.firstMatch(std::string_view("abc")));
}

// Offset 2 is the second half of the emoji, with two units left in the text. Whether a pattern
// matches there is left open, but a length over 2 would reach past the end.
TEST(Regex, AMatchInsideASurrogatePairStaysInTheText) {
  std::u16string text = u"a\U0001F600b";  // the emoji takes offsets 1 and 2
  for (const char* pattern : {".", "x*", "[^a]", "[\\x{10000}-\\x{1FFFD}]*", "(?:\\x{1F600})?b"}) {
    auto length = Regex::shared(pattern).matchAtStart(text, 2);
    if (length) {
      EXPECT_LE(*length, text.size() - 2) << pattern;
    }
    auto groups = Regex::shared(pattern).matchGroupsAtStart(text, 2);
    if (groups) {
      EXPECT_LE((*groups)[0].end(), text.size()) << pattern;
    }
  }
  EXPECT_EQ(Regex::shared(".").matchAtStart(text, 1), 2u);
}

TEST(Regex, LongTextsDoNotHitTheBacktrackingLimit) {
  std::u16string text(400000, u'a');
  EXPECT_TRUE(Regex::shared("(?:a|b)*").matchesEntirely(text));
}

TEST(Regex, SharedAcrossThreads) {
  std::vector<std::thread> threads;
  std::atomic<int> hits{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i)
        if (Regex::shared("[a-z]+").matchAtStart(u"abc1") == 3u) ++hits;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(hits, 4000);
}

TEST(Text, ConversionsAndLengths) {
  std::string text = "a\xC3\xA9\xF0\x9F\x98\x80";  // a, e-acute, U+1F600
  // In UTF-8 the text has 1 + 2 + 4 bytes, in UTF-16 1 + 1 + 2 units. Unit 2 is where the emoji
  // starts, at byte 3.
  EXPECT_EQ(utf16Length(text), 4u);
  EXPECT_EQ(utf16ToUtf8(utf8ToUtf16(text)), text);
  EXPECT_EQ(utf8OffsetOfUtf16Offset(text, 2), 3u);
  EXPECT_TRUE(isValidUtf8(text));
  EXPECT_FALSE(isValidUtf8("\xC3("));
  EXPECT_EQ(lowercased("FR-Be"), "fr-be");
  EXPECT_EQ(lowercased("\xC3\x89T\xC3\x89"), "\xC3\xA9t\xC3\xA9");
}

}  // namespace
