// The packed table against the files it was built from.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "assets.h"
#include "resolver.h"

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  // Binary mode keeps line endings as they are, since the result is compared byte for byte.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Every file the build must pack, by request path.
std::map<std::string, fs::path> expected_files() {
  std::map<std::string, fs::path> files;
  const fs::path root = fs::path(KAVO_SOURCE_DIR) / "assets";
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const std::string rel = fs::relative(entry.path(), root).generic_string();
    files[rel == "index.html" ? "/index.html" : "/assets/" + rel] = entry.path();
  }
  // Generated by the build and not present in the source folder walked above, so it is added by
  // hand.
  files["/assets/js/build-config.js"] = fs::path(KAVO_GENERATED_DIR) / "assets/js/build-config.js";
  return files;
}

// Comparing whole sets fails both ways: for a file that was not packed and for an entry whose file
// is gone.
TEST(AssetTable, HoldsExactlyTheFilesUnderAssets) {
  const auto files = expected_files();
  std::set<std::string> packed;
  for (std::size_t i = 0; i < kavo::kAppAssets.count; ++i) packed.insert(kavo::kAppAssets.entries[i].path);
  std::set<std::string> wanted;
  for (const auto& [key, path] : files) wanted.insert(key);
  EXPECT_EQ(packed, wanted);
}

TEST(AssetTable, DecompressesToTheFilesAndServesThemWithTheirKind) {
  for (const auto& [key, path] : expected_files()) {
    const kavo::AssetEntry* entry = kavo::find_asset(kavo::kAppAssets, key);
    // Must be an ASSERT, because the entry is dereferenced next.
    ASSERT_NE(entry, nullptr) << key;
    // Compared into a bool so that a failure prints the two names and not the contents of both
    // files.
    const bool same = kavo::decompress(*entry) == read_file(path);
    EXPECT_TRUE(same) << key << " differs from " << path << " (assets change after a build: rebuild)";
    const auto found = kavo::resolve(kavo::kAppAssets, key);
    ASSERT_TRUE(found.ok);
    EXPECT_EQ(found.path, key);
    EXPECT_EQ(found.content_type, kavo::content_type_for(key));
  }
}

TEST(AssetTable, BuildConfigHoldsTheTwoAssignments) {
  const kavo::AssetEntry* entry = kavo::find_asset(kavo::kAppAssets, "/assets/js/build-config.js");
  ASSERT_NE(entry, nullptr);
  const std::string text = kavo::decompress(*entry);
  // The build number needs at least one digit, while the key between the quotes may be empty.
  EXPECT_TRUE(std::regex_search(text, std::regex(R"(^KAVO\.build = \d+;\nKAVO\.cartoKey = "[a-z0-9_]*";\n$)")))
      << text;
}

TEST(AssetTable, DamagedStreamIsAnErrorNotGarbage) {
  const unsigned char junk[] = {0xff, 0xff, 0xff, 0xff};
  const kavo::AssetEntry damaged{"/x.js", junk, sizeof junk, 10};
  // Four bytes of 0xff are no valid stream, and decompress has to report that by throwing, not by
  // returning text.
  EXPECT_THROW(kavo::decompress(damaged), std::runtime_error);
}

TEST(IconTable, HoldsOnlyWindowIconsThatArePng) {
  for (std::size_t i = 0; i < kavo::kIconAssets.count; ++i) {
    const auto& entry = kavo::kIconAssets.entries[i];
    // regex_match must cover the whole path, so an icon in a subfolder or of an unlisted size
    // fails.
    EXPECT_TRUE(std::regex_match(entry.path, std::regex(R"(/kavo-(16|24|32|48|64|128|256)\.png)"))) << entry.path;
    // The first eight bytes of a PNG file are its fixed signature, so this checks the content as
    // well as the name.
    EXPECT_EQ(kavo::decompress(entry).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << entry.path;
  }
}

}  // namespace
