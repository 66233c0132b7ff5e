// The song titles a stream sends, and the file names a kept song is saved under. Both come
// from the station's server, so both are treated as hostile text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kavo {

inline constexpr std::size_t kTitleLimit = 200;  // characters, not bytes

// A title fit to show and to pass on: invalid UTF-8 and control characters become U+FFFD
// (line breaks and tabs a space), runs of white space one space, trimmed at both ends and
// cut to kTitleLimit characters. Empty when nothing printable is left.
std::string clean_title(std::string_view raw);

// A song as the players show it: "artist - title" when a stream names both (Ogg and Opus
// comments, ID3), the title alone when it names no artist or already begins with it;
// cleaned as clean_title. Empty when the title is.
std::string song_title(std::string_view artist, std::string_view title);

// Whether text is UTF-8 throughout, with no overlong forms or surrogates.
bool valid_utf8(std::string_view text);

// "<station> - <title>.<extension>": characters a file name or a desktop's file manager
// cannot take safely become "_", no leading dot, at most 120 characters per part. The
// extension is one of a few known ones, else "bin".
std::string kept_song_name(std::string_view station, std::string_view title, std::string_view extension);

// The n-th free variant of a file name: "a.mp3", "a (2).mp3", "a (3).mp3" …
std::string numbered_name(const std::string& name, int n);

}  // namespace kavo
