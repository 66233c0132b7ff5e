// The song titles an Icecast or Shoutcast station puts inside its stream: after every
// `icy-metaint` bytes of sound, one length byte (in units of 16 bytes) and a block of text
// such as "StreamTitle='Artist - Song';StreamUrl='';", padded with NULs. The station's
// server writes the title as it got it, quotes and semicolons included, in UTF-8 or in
// the station's own 8-bit charset.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavo {

// The StreamTitle a block names, as UTF-8 (not yet cleaned for showing); empty when the
// station says no song is on; none when the block says nothing of the song. A field's
// value ends at the "';" that is followed by the next "Key='" or by the block's end.
std::optional<std::string> icy_stream_title(std::string_view block);

// A station's text as UTF-8: valid UTF-8 stays as it is, anything else is read as
// Windows-1252, the superset of ISO-8859-1 that 8-bit stations write.
std::string station_text_to_utf8(std::string_view raw);

// Takes the metadata blocks out of an ICY stream, however its bytes are cut into parts.
class IcyStream {
 public:
  // Sound, then (when set) the title the station names right after it.
  struct Piece {
    std::string sound;
    std::optional<std::string> title;
  };

  explicit IcyStream(std::size_t interval) : interval_(interval), sound_left_(interval) {}

  // The sound in `bytes`, cut where a block names a song; a block that is cut off by the
  // end of `bytes` is finished by the next call.
  std::vector<Piece> feed(std::string_view bytes);

 private:
  std::size_t interval_;
  std::size_t sound_left_;  // bytes of sound before the next length byte
  bool in_block_ = false;
  std::size_t block_left_ = 0;
  std::string block_;
};

}  // namespace kavo
