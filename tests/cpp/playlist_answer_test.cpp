#include "playlist_answer.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  const char* content_type;
  const char* found;  // what typefinding gave, "" for nothing
  bool handed_over;
};

TEST(PlaylistAnswer, TellsWhichFailedAnswersThePageReads) {
  const Case cases[] = {
      // By content type, whatever the bytes looked like.
      {"audio/x-scpls", "text/plain", true},
      {"Audio/X-MpegURL; charset=UTF-8", "text/uri-list", true},
      {"video/x-ms-asf", "", true},
      {"application/xspf+xml", "application/xml", true},
      {"application/vnd.apple.mpegurl", "text/uri-list", true},
      // A generic type: what typefinding found, or found nothing.
      {"text/plain; charset=utf-8", "text/plain", true},
      {"application/octet-stream", "text/uri-list", true},
      {"application/octet-stream", "", true},
      {"", "", true},
      {"text/html", "text/html", true},
      // Sound that did not play is no playlist.
      {"audio/mpeg", "", false},
      {"audio/mpeg", "image/png", false},
      {"audio/aac", "audio/mpeg", false},
      {"application/ogg", "application/ogg", false},
      // Text sent as sound still gets its look.
      {"audio/mpeg", "text/plain", true},
      // HLS is a stream, by any content type.
      {"application/vnd.apple.mpegurl", "application/x-hls", false},
      {"text/plain", "application/x-hls", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kavo::may_be_playlist(c.content_type, c.found), c.handed_over) << c.content_type << " / " << c.found;
  }
}

}  // namespace
