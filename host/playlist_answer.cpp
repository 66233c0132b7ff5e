/*
 * Weighs the media type a server declared against the one detected in the answer's bytes to decide
 * whether the answer may be a playlist. Both are first reduced to bare lower-case types, so the
 * later comparisons can be exact.
 */
#include "playlist_answer.h"

#include <algorithm>
#include <array>
#include <string>

namespace kavo {

namespace {

// The media type alone, in lower case.
std::string media_type(std::string_view header) {
  // Without a semicolon the whole header is kept. "Audio/X-MPEGURL ; a=b" ends as
  // "audio/x-mpegurl", and a header of blanks alone ends empty, which counts as generic.
  std::string type(header.substr(0, header.find(';')));
  type.erase(0, type.find_first_not_of(" \t"));
  type.erase(type.find_last_not_of(" \t") + 1);
  std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return type;
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

constexpr std::array<std::string_view, 20> kPlaylistTypes = {
    "audio/x-scpls", "audio/scpls", "application/pls+xml", "application/pls",
    "audio/x-mpegurl", "audio/mpegurl", "application/x-mpegurl", "application/mpegurl", "application/vnd.apple.mpegurl",
    "audio/m3u", "audio/x-m3u",
    "video/x-ms-asf", "video/x-ms-asx", "audio/x-ms-asx", "application/x-ms-asx", "application/vnd.ms-asf",
    "audio/x-ms-wax", "video/x-ms-wax", "video/x-ms-wvx", "application/xspf+xml"};

// Types that say nothing of what an answer holds.
bool generic(std::string_view type) {
  return type.empty() || starts_with(type, "text/") || type == "application/octet-stream" || type == "binary/octet-stream";
}

}  // namespace

bool may_be_playlist(std::string_view content_type, std::string_view found) {
  const std::string type = media_type(content_type);
  const std::string kind = media_type(found);
  // This must precede the list, whose "application/vnd.apple.mpegurl" would otherwise let a
  // detected HLS stream through.
  if (kind == "application/x-hls") return false;
  if (std::find(kPlaylistTypes.begin(), kPlaylistTypes.end(), type) != kPlaylistTypes.end()) return true;
  // With nothing detected, only a vague declared type passes: "text/html" does, "audio/mpeg" does
  // not. Once something is detected, an unlisted declared type no longer counts.
  if (kind.empty()) return generic(type);
  return starts_with(kind, "text/") || kind == "application/xml" || ends_with(kind, "+xml") || kind == "audio/x-scpls";
}

}  // namespace kavo
