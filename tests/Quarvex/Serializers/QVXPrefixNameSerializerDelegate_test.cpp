/*
 * Checks a delegate that shortens IRIs to a prefix, a colon and the rest of the IRI. It is built
 * from pairs of prefix and namespace but keeps them inverted, by namespace, so that a lookup can
 * test each namespace against the start of an IRI and stop at the first match. Whatever it cannot
 * shorten gives nullopt.
 */
#include "Quarvex/Serializers/QVXPrefixNameSerializerDelegate.h"

#include <gtest/gtest.h>

#include "Brevane/BRVBlank.h"
#include "Brevane/BRVIRI.h"
#include "Brevane/BRVLiteral.h"
#include "Brevane/BRVVariable.h"

namespace {

std::optional<std::string> text(const QVXPrefixNameSerializerDelegate& delegate,
                                const BRVTermPtr& term) {
  return delegate.stringFromObject(term.get());
}

TEST(QVXPrefixNameSerializerDelegate, WritesIRIsUnderTheFirstMatchingNamespace) {
  // The shorter namespace comes first, so it wins over the longer one.
  QVXPrefixNameSerializerDelegate delegate(
      {{"ex", "http://example.org/"}, {"deep", "http://example.org/deep/"}});
  struct Case {
    const char* iri;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {"http://example.org/a", "ex:a"},
      {"http://example.org/", "ex:"},
      {"http://example.org/deep/x", "ex:deep/x"},
      {"http://example.org/a b/c", "ex:a b/c"},
      {"http://other.org/a", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(text(delegate, BRVIRI::initWithValue(c.iri)), c.text) << c.iri;

  // The literal has the same text as an IRI that would match, so this shows that the kind of term
  // decides.
  for (BRVTermPtr other : {BRVTermPtr(BRVLiteral::initWithValue("http://example.org/a")),
                           BRVTermPtr(BRVBlank::initWithValue("b")),
                           BRVTermPtr(BRVVariable::initWithValue("v"))}) {
    EXPECT_EQ(text(delegate, other), std::nullopt) << other->description();
  }
  EXPECT_EQ(delegate.stringFromObject(nullptr), std::nullopt);
  EXPECT_EQ(text(QVXPrefixNameSerializerDelegate(), BRVIRI::initWithValue("http://example.org/a")),
            std::nullopt);
}

TEST(QVXPrefixNameSerializerDelegate, StoresTheInvertedDictionary) {
  // Two prefixes of one namespace: the one written last wins.
  QVXPrefixNameSerializerDelegate delegate({{"a", "http://x/"}, {"b", "http://y/"}, {"c", "http://x/"}});
  auto prefixes = delegate.prefixes();
  // Three pairs with two distinct namespaces leave two entries.
  ASSERT_EQ(prefixes->size(), 2u);
  EXPECT_EQ(prefixes->at("http://x/"), "c");
  EXPECT_EQ(prefixes->at("http://y/"), "b");
  EXPECT_EQ(text(delegate, BRVIRI::initWithValue("http://x/1")), "c:1");

  delegate.setPrefixes({{"http://z/", "z"}});
  EXPECT_EQ(text(delegate, BRVIRI::initWithValue("http://z/1")), "z:1");
  EXPECT_EQ(text(delegate, BRVIRI::initWithValue("http://x/1")), std::nullopt);
}

}  // namespace
