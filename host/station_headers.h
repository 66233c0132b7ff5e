// The headers of a stream's answer that propose a station of one's own: its ICY name,
// genre, bitrate, homepage and description, and the content type. They come from the
// station's server, so each is hostile text: it is handed to the page as one clean line.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace kavo {

inline constexpr std::size_t kHeaderTextLimit = 200;  // characters, as the page keeps them

// Each field as (name, raw value), in the order the answer gave them.
using HeaderFields = std::vector<std::pair<std::string, std::string>>;

// A value as the page shows it: UTF-8 (else read as Windows-1252), control characters and
// the marks that turn text around a space, runs of white space one space, trimmed, cut to
// kHeaderTextLimit characters. Markup stays text: the page escapes it.
std::string clean_header_text(const std::string& raw);

// {"icy-name": …, "icy-genre": …, "icy-br": …, "icy-url": …, "icy-description": …,
// "content-type": …}: the known fields (names in any case; the first of a repeated one),
// cleaned; those empty after cleaning are left out.
nlohmann::json station_headers(const HeaderFields& fields);

}  // namespace kavo
