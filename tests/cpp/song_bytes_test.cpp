// The stream's own bytes of the last few songs: what a kept file holds, and whether it
// says truly that it begins where the song began.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "song_bytes.h"

namespace {

using kavo::SongBytes;

// b: the stream names a song (empty: none on air); t: bytes arrive; k: the listener keeps
// the song so titled.
struct Step {
  char op;
  std::string text;
};

// What one 'k' step came to. The flags are known at once, the bytes only when the files have been
// closed and read back.
struct Kept {
  bool held;
  bool from_start;
  std::string bytes;
  // EXPECT_EQ in the test compares whole vectors of Kept and needs this.
  bool operator==(const Kept& o) const { return held == o.held && from_start == o.from_start && bytes == o.bytes; }
};

// Found by gtest when a comparison fails, so that the message shows flags and bytes instead of a
// raw memory dump.
std::ostream& operator<<(std::ostream& out, const Kept& k) {
  return out << "{held " << k.held << ", from start " << k.from_start << ", \"" << k.bytes << "\"}";
}

struct KeepCase {
  const char* what;
  std::vector<Step> steps;
  std::vector<Kept> kept;
  // A case that names no limit gets the library's own; only the last case sets one, so that three
  // short pieces are enough to pass it.
  std::size_t limit = kavo::kSongBytesLimit;
};

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Plays the steps in order against one SongBytes and gives one Kept for each 'k' step, in the
// order of those steps.
std::vector<Kept> run(const KeepCase& c) {
  std::vector<std::string> paths;
  std::vector<Kept> kept;
  {
    // Lives in a block of its own because a kept song may still be growing: its file is complete
    // only when this object is gone, and the reading below must come after that.
    SongBytes song(c.limit);
    for (const Step& step : c.steps) {
      if (step.op == 'b') song.begin(step.text);
      if (step.op == 't') song.take(step.text);
      if (step.op != 'k') continue;
      // The size is taken before the push, so the first file is kept-0, and paths[i] goes with
      // kept[i].
      paths.push_back(testing::TempDir() + "kept-" + std::to_string(paths.size()) + ".bin");
      bool from_start = false;
      // The file is opened before it is known whether the song is held. A refused keep therefore
      // also has a path here, which reads back as no bytes and is removed below.
      const bool held = song.keep(step.text, std::fopen(paths.back().c_str(), "wb"), from_start);
      kept.push_back({held, from_start, ""});
    }
  }  // every file is closed with the song bytes
  for (std::size_t i = 0; i < kept.size(); ++i) {
    kept[i].bytes = read_all(paths[i]);
    std::remove(paths[i].c_str());
  }
  return kept;
}

TEST(SongBytes, KeepsWhatWasHeardAndSaysWhetherItIsWhole) {
  // The first title named counts as tuned into midway, so A is never from its start, while a title
  // named after another one is. In the last case 3, 3 and 2 bytes arrive under a limit of 4: 123
  // and 456 make 6, 456 and 78 make 5, and what is expected is the last piece, 78, not the last
  // four bytes, 5678.
  const KeepCase cases[] = {
      {"a song heard from its start, kept after it ended",
       {{'b', "A"}, {'t', "a1"}, {'b', "B"}, {'t', "b1"}, {'t', "b2"}, {'b', "C"}, {'t', "c1"}, {'k', "B"}},
       {{true, true, "b1b2"}}},
      {"a song kept while it arrives goes on until the next title",
       {{'b', "A"}, {'t', "a1"}, {'b', "B"}, {'t', "b1"}, {'k', "B"}, {'t', "b2"}, {'b', "C"}, {'t', "c1"}},
       {{true, true, "b1b2"}}},
      {"the song tuned into, kept while it arrives: all of it since tuning in, not from its start",
       {{'t', "pre"}, {'b', "A"}, {'t', "a1"}, {'t', "a2"}, {'k', "A"}, {'t', "a3"}, {'b', "B"}, {'t', "b1"}},
       {{true, false, "a1a2a3"}}},
      {"the song tuned into, kept after it ended, is still not from its start",
       {{'b', "A"}, {'t', "a1"}, {'b', "B"}, {'t', "b1"}, {'k', "A"}},
       {{true, false, "a1"}}},
      {"an empty title ends the song; the next one begins heard",
       {{'b', "A"}, {'b', "B"}, {'t', "b1"}, {'b', ""}, {'t', "talk"}, {'k', ""}, {'b', "C"}, {'t', "c1"}, {'k', "B"}, {'k', "C"}, {'t', "c2"},
        {'b', ""}, {'t', "talk"}},
       {{false, false, ""}, {true, true, "b1"}, {true, true, "c1c2"}}},
      {"a song kept twice is whole in both files",
       {{'b', "A"}, {'b', "B"}, {'t', "b1"}, {'k', "B"}, {'t', "b2"}, {'k', "B"}, {'t', "b3"}, {'b', "C"}, {'t', "c1"}},
       {{true, true, "b1b2b3"}, {true, true, "b1b2b3"}}},
      {"the same title again is the same song",
       {{'b', "A"}, {'t', "a1"}, {'b', "A"}, {'t', "a2"}, {'b', "B"}, {'k', "A"}},
       {{true, false, "a1a2"}}},
      {"a song no longer held",
       {{'b', "A"}, {'t', "a1"}, {'b', "B"}, {'b', "C"}, {'b', "D"}, {'b', "E"}, {'k', "A"}},
       {{false, false, ""}}},
      {"a song longer than the limit loses its start",
       {{'b', "A"}, {'b', "B"}, {'t', "123"}, {'t', "456"}, {'t', "78"}, {'k', "B"}},
       {{true, false, "78"}}, 4},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c), c.kept) << c.what;
}

}  // namespace
