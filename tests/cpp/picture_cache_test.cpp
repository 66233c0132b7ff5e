// The pictures kept on disk: the cap, the order of use, and folders that fail.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "pictures/picture_cache.h"

namespace {

namespace fs = std::filesystem;

class PictureCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("kavo-pictures-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  static kavo::KeptPicture picture(int n, std::size_t size = 1000) {
    kavo::KeptPicture p;
    p.address = "https://cdn" + std::to_string(n) + ".example/logo.png";
    p.content_type = "image/png";
    p.etag = "\"v" + std::to_string(n) + "\"";
    p.stored_at = 1'800'000'000 + n;
    p.fresh_for = 604800;
    p.body = std::string(size, static_cast<char>('a' + n % 26));
    return p;
  }

  std::uintmax_t bytes_on_disk() const {
    std::uintmax_t total = 0;
    for (const auto& file : fs::directory_iterator(folder_)) total += file.file_size();
    return total;
  }

  fs::path folder_;
};

TEST_F(PictureCacheTest, KeepsWhatWasReceivedAndFindsItAgainAfterARestart) {
  auto svg = picture(1);
  svg.content_type = "image/svg+xml";
  svg.last_modified = "Wed, 21 Oct 2015 07:28:00 GMT";
  svg.body = std::string("<svg>\0\n\xff</svg>", 13);
  kavo::KeptPicture refusal;
  refusal.address = "https://gone.example/x.png";
  refusal.refused = true;
  refusal.stored_at = 1'800'000'000;
  {
    kavo::PictureCache cache(folder_);
    ASSERT_TRUE(cache.keep(svg));
    ASSERT_TRUE(cache.keep(refusal));
  }
  kavo::PictureCache again(folder_);
  const auto found = again.find(svg.address);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->body, svg.body);
  EXPECT_EQ(found->content_type, "image/svg+xml");
  EXPECT_EQ(found->etag, svg.etag);
  EXPECT_EQ(found->last_modified, svg.last_modified);
  EXPECT_EQ(found->stored_at, svg.stored_at);
  EXPECT_EQ(found->fresh_for, svg.fresh_for);
  const auto gone = again.find(refusal.address);
  ASSERT_TRUE(gone);
  EXPECT_TRUE(gone->refused);
  EXPECT_TRUE(gone->body.empty());
  EXPECT_FALSE(again.find("https://never.example/x.png"));
  EXPECT_TRUE(fs::exists(folder_ / kavo::PictureCache::file_name(svg.address)));
}

TEST_F(PictureCacheTest, NeverHoldsMoreThanItsCapAndDropsTheLeastRecentlyUsed) {
  const std::uintmax_t cap = 10'000;
  kavo::PictureCache cache(folder_, cap);
  for (int n = 0; n < 40; ++n) {
    ASSERT_TRUE(cache.keep(picture(n)));
    if (n > 3) ASSERT_TRUE(cache.find(picture(0).address)) << "used after every write, the first stays";
    EXPECT_LE(cache.bytes(), cap);
    EXPECT_LE(bytes_on_disk(), cap);
  }
  EXPECT_GT(cache.bytes(), cap - 2000) << "it fills up to its cap";
  EXPECT_TRUE(cache.find(picture(39).address));
  EXPECT_FALSE(cache.find(picture(1).address));
  EXPECT_FALSE(cache.find(picture(30).address));

  // The order of use outlives the program; a smaller cap on the next start trims at once.
  kavo::PictureCache smaller(folder_, 2500);
  EXPECT_LE(bytes_on_disk(), 2500u);
  EXPECT_TRUE(smaller.find(picture(39).address));
  EXPECT_TRUE(smaller.find(picture(0).address));
  EXPECT_FALSE(smaller.find(picture(38).address));

  EXPECT_FALSE(smaller.keep(picture(99, 3000))) << "an entry larger than the cap is not kept";
  EXPECT_TRUE(smaller.find(picture(39).address)) << "and drops nothing";
}

TEST_F(PictureCacheTest, AFolderThatCannotBeWrittenKeepsNothingAndBreaksNothing) {
  fs::create_directories(folder_);
  std::ofstream(folder_ / "file") << "a file where the folder should be";
  kavo::PictureCache cache(folder_ / "file" / "pictures");
  EXPECT_FALSE(cache.keep(picture(1)));
  EXPECT_FALSE(cache.find(picture(1).address));
  EXPECT_EQ(cache.bytes(), 0u);
}

TEST_F(PictureCacheTest, DamagedOrForeignFilesAreNotServed) {
  {
    kavo::PictureCache cache(folder_);
    ASSERT_TRUE(cache.keep(picture(1)));
    ASSERT_TRUE(cache.keep(picture(2)));
  }
  const fs::path damaged = folder_ / kavo::PictureCache::file_name(picture(1).address);
  std::ofstream(damaged, std::ios::trunc) << "{\"address\": \"https://cdn1.example/logo.png\"";
  // Another address under this one's name: a clash of the hash is a miss, not its picture.
  const fs::path second = folder_ / kavo::PictureCache::file_name(picture(2).address);
  fs::copy_file(folder_ / kavo::PictureCache::file_name(picture(2).address), folder_ / "copy");
  {
    kavo::PictureCache writer(folder_ / "other");
    auto foreign = picture(3);
    ASSERT_TRUE(writer.keep(foreign));
    fs::copy_file(folder_ / "other" / kavo::PictureCache::file_name(foreign.address), second,
                  fs::copy_options::overwrite_existing);
  }
  std::ofstream(folder_ / "0123456789abcdef.pic.tmp") << "half written";
  kavo::PictureCache cache(folder_);
  EXPECT_FALSE(cache.find(picture(1).address));
  EXPECT_FALSE(fs::exists(damaged)) << "a damaged entry is removed";
  EXPECT_FALSE(cache.find(picture(2).address));
  EXPECT_FALSE(fs::exists(folder_ / "0123456789abcdef.pic.tmp")) << "a half-written entry is removed";
}

TEST(PictureCacheNames, FollowAHashOfTheAddress) {
  const auto a = kavo::PictureCache::file_name("https://a.example/x.png");
  EXPECT_EQ(a, kavo::PictureCache::file_name("https://a.example/x.png"));
  EXPECT_NE(a, kavo::PictureCache::file_name("https://a.example/x.PNG"));
  EXPECT_EQ(a.size(), 20u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), 16u);
  EXPECT_EQ(a.substr(16), ".pic");
}

}  // namespace
