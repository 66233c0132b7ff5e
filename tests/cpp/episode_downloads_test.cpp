// The host's downloader against the fake world: an enclosure past 2^31 bytes goes to disk
// whole, its length the one announced, while the downloader holds one read at a time.
#include "network/episode_downloads.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "fake_world.h"

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kMB = 1024 * 1024;
constexpr std::size_t kOneRead = 64 * 1024;

// The folder goes whatever the test's outcome: it holds 2 GB.
struct Folder {
  fs::path path = fs::temp_directory_path() / ("kavo-downloads-" + std::to_string(getpid()));
  Folder() { fs::remove_all(path); }
  ~Folder() { fs::remove_all(path); }
};

TEST(EpisodeDownloads, AnEnclosurePastTwoGigabytesIsStreamedToDiskWhole) {
  kavo::World world;
  ASSERT_FALSE(world.address().empty());
  Folder folder;
  nlohmann::json last;
  kavo::EpisodeDownloads downloads({folder.path.string(), world.address()}, [&](const nlohmann::json& d) { last = d; });
  const std::int64_t length = 2049 * kMB;
  ASSERT_GT(length, std::int64_t{1} << 31);
  downloads.start("big-pod", "big-ep", "http://media.kavo.test/enclosures/big.mp3?mb=2049");

  const auto ended = [&] { return last.value("state", "") == "done" || last.value("state", "") == "failed"; };
  bool gave_up = false;  // a bound for a download that never ends, not a wait
  const guint bound = g_timeout_add_seconds(900, [](gpointer flag) { return *static_cast<bool*>(flag) = true, G_SOURCE_REMOVE; }, &gave_up);
  while (!ended() && !gave_up) g_main_context_iteration(nullptr, TRUE);
  if (!gave_up) g_source_remove(bound);

  ASSERT_EQ(last.value("state", ""), "done") << last.dump();
  const fs::path file = folder.path / "big-pod" / "big-ep.mp3";
  EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(file)), length);
  EXPECT_EQ(last.value("bytes", std::int64_t{0}), length);
  EXPECT_EQ(last.value("total", std::int64_t{0}), length);
  EXPECT_FALSE(fs::exists(folder.path / "big-pod" / "big-ep.part"));
  EXPECT_EQ(world.requests_for("http://media.kavo.test/enclosures/big.mp3?mb=2049"), 1) << "in one answer, not resumed";
  EXPECT_GT(downloads.largest_chunk(), 0u);
  EXPECT_LE(downloads.largest_chunk(), kOneRead) << "memory stays flat: one read at a time goes to disk";
  EXPECT_EQ(downloads.remove_file("big-pod", "big-ep"), length);
  EXPECT_FALSE(fs::exists(file));
}

}  // namespace
