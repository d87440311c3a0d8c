/*
 * Checks the extended attribute functions on real files, mostly by writing and reading through
 * them, and once by reading the raw attribute from the system. Each test gets a fresh one-byte
 * file, and is skipped where the file system refuses user attributes.
 */
#include "Platform/ExtendedAttributes.h"

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <fstream>

#include "Platform/Error.h"
#include "support/TemporaryFolder.h"

namespace {

class ExtendedAttributesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder.path().empty());
    path = folder.file("file.txt");
    std::ofstream(path) << "x";
    // Skipping in SetUp also keeps the test body from running. The probe is removed afterwards, or
    // the listing test would find a third name.
    if (::setxattr(path.c_str(), "user.probe", "1", 1, 0) != 0) {
      GTEST_SKIP() << "the file system keeps no user extended attributes";
    }
    ::removexattr(path.c_str(), "user.probe");
  }
  TemporaryFolder folder;
  std::string path;
};

TEST_F(ExtendedAttributesTest, StoresUtf8ValuesUnderTheUserNamespaceWithoutATerminatingZero) {
  const std::string value = "https://example.org/sparql?x=é";
  ASSERT_TRUE(setExtendedAttribute(path, "us.ombrel.fennow.endpoint-url", value));

  char raw[256];
  ssize_t size = ::getxattr(path.c_str(), "user.us.ombrel.fennow.endpoint-url", raw, sizeof raw);
  // The size counts bytes, of which "é" takes two in UTF-8; a stored terminating zero would make
  // it one larger.
  ASSERT_EQ(size, static_cast<ssize_t>(value.size()));
  EXPECT_EQ(std::string(raw, static_cast<size_t>(size)), value);
  EXPECT_EQ(extendedAttribute(path, "us.ombrel.fennow.endpoint-url"), value);
}

TEST_F(ExtendedAttributesTest, ReplacesEmptiesAndRemoves) {
  ASSERT_TRUE(setExtendedAttribute(path, "a", "a long first value"));
  ASSERT_TRUE(setExtendedAttribute(path, "a", "short"));
  // A shorter value must leave no tail of the longer one.
  EXPECT_EQ(extendedAttribute(path, "a"), "short");

  ASSERT_TRUE(setExtendedAttribute(path, "a", ""));
  // An empty value is still a present attribute, unlike the removed one below, which gives nullopt
  // and ENODATA.
  EXPECT_EQ(extendedAttribute(path, "a"), "");

  // The explicit length is needed because the value begins with a zero byte.
  const std::string binary("\x00\xff\n", 3);
  ASSERT_TRUE(setExtendedAttribute(path, "a", binary));
  EXPECT_EQ(extendedAttribute(path, "a"), binary);

  ASSERT_TRUE(removeExtendedAttribute(path, "a"));
  Error error;
  EXPECT_EQ(extendedAttribute(path, "a", &error), std::nullopt);
  EXPECT_EQ(error.domain(), kExtendedAttributeErrorDomain);
  EXPECT_EQ(error.code(), ENODATA);
}

TEST_F(ExtendedAttributesTest, FailuresOnAMissingFileAreReported) {
  const std::string missing = folder.file("missing");
  Error error;
  EXPECT_FALSE(setExtendedAttribute(missing, "a", "v", &error));
  EXPECT_EQ(error.code(), ENOENT);
  EXPECT_NE(error.description().find(missing), std::string::npos);
  EXPECT_EQ(extendedAttribute(missing, "a"), std::nullopt);
  EXPECT_FALSE(copyExtendedAttributes(missing, path));
}

TEST_F(ExtendedAttributesTest, ListsAndCopiesOurAttributes) {
  ASSERT_TRUE(setExtendedAttribute(path, "one", "1"));
  ASSERT_TRUE(setExtendedAttribute(path, "two", "2"));
  auto names = extendedAttributeNames(path);
  // Sorted because the system promises no order; the names come back without the "user." prefix.
  std::stable_sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"one", "two"}));

  const std::string copy = folder.file("copy.txt");
  std::ofstream(copy) << "y";
  ASSERT_TRUE(copyExtendedAttributes(path, copy));
  EXPECT_EQ(extendedAttribute(copy, "one"), "1");
  EXPECT_EQ(extendedAttribute(copy, "two"), "2");
}

}  // namespace
