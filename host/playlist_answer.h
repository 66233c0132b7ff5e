// A web answer the player could not play may be a playlist (.pls, .m3u, .asx, .xspf): the
// page then reads its first bytes. The host only tells which answers to hand over; the
// page's reader decides what they hold.
#pragma once

#include <cstddef>
#include <string_view>

namespace kavo {

inline constexpr std::size_t kPlaylistBytesLimit = 1u << 20;

// content_type: the answer's Content-Type header (parameters allowed), empty when none;
// found: the media type GStreamer's typefinding gave its first bytes, empty when none.
// HLS is a stream, never handed over.
bool may_be_playlist(std::string_view content_type, std::string_view found);

}  // namespace kavo
