/*
 * Decides which picture addresses may be asked for, which answers count as pictures and how long
 * they stay usable. An /img target yields its address through picture_target_address, and
 * picture_address checks an address's scheme, host and port. Received bytes are judged by
 * looks_like_picture, and fresh_seconds and kept_use settle whether a kept entry is served,
 * checked again or fetched. The functions work on their arguments and constant tables alone, with
 * no network access and no name lookups.
 */
#include "picture_rules.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace kavo {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool v4_refused(const unsigned char* a) {
  return a[0] == 0 || a[0] == 10 || a[0] == 127 || a[0] >= 224 ||  // this network, private, loopback, multicast, reserved
         (a[0] == 100 && (a[1] & 0xc0) == 64) ||                   // shared (carrier NAT)
         (a[0] == 169 && a[1] == 254) ||                           // link-local
         (a[0] == 172 && (a[1] & 0xf0) == 16) ||                   // private
         (a[0] == 192 && a[1] == 168) ||                           // private
         (a[0] == 192 && a[1] == 0 && a[2] == 0) ||                // protocol assignments
         (a[0] == 198 && (a[1] & 0xfe) == 18);                     // benchmarking
}

bool v6_refused(const unsigned char* a) {
  static const unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  static const unsigned char kCompatible[12] = {};
  static const unsigned char kNat64[12] = {0, 0x64, 0xff, 0x9b};
  // IPv4 written inside IPv6 reaches the same machines as IPv4 does (:: and ::1 included).
  if (!std::memcmp(a, kMapped, 12) || !std::memcmp(a, kCompatible, 12) || !std::memcmp(a, kNat64, 12))
    return v4_refused(a + 12);
  if (a[0] == 0x20 && a[1] == 0x02) return v4_refused(a + 2);  // 6to4 carries its IPv4 address
  // Covers both fc and fd as the first byte.
  return (a[0] & 0xfe) == 0xfc ||                              // unique-local
         (a[0] == 0xfe && (a[1] & 0xc0) == 0x80) ||            // link-local
         (a[0] == 0xfe && (a[1] & 0xc0) == 0xc0) ||            // site-local (retired, still routed inside)
         a[0] == 0xff;                                         // multicast
}

// Expects lower case and no trailing dot; picture_address sees to both.
bool local_name(const std::string& host) {
  return host == "localhost" || ends_with(host, ".localhost") || ends_with(host, ".local");
}

bool host_characters_fit(const std::string& host, bool bracketed) {
  // Inside brackets a percent sign does not fit, so an address with a zone such as fe80::1%eth0 is
  // turned away.
  const char* allowed = bracketed ? "0123456789abcdef:." : "abcdefghijklmnopqrstuvwxyz0123456789-._";
  return !host.empty() && host.find_first_not_of(allowed) == std::string::npos;
}

// Drops parameters and outer blanks: " Image/PNG; q=1" becomes "image/png".
std::string media_type(std::string_view content_type) {
  std::string type = lower(content_type.substr(0, content_type.find(';')));
  const auto first = type.find_first_not_of(" \t");
  const auto last = type.find_last_not_of(" \t");
  return first == std::string::npos ? "" : type.substr(first, last - first + 1);
}

}  // namespace

// Judges literal addresses only: an ordinary host name, or text that does not parse as an address,
// gives false.
bool address_refused(std::string_view host) {
  const std::string text(host);
  unsigned char bytes[16];
  if (text.find(':') != std::string::npos) return inet_pton(AF_INET6, text.c_str(), bytes) == 1 && v6_refused(bytes);
  // So 127.1, 0x7f000001 and 2130706433 are all read as 127.0.0.1.
  in_addr v4{};
  // inet_aton reads what the system resolver reads: short, octal, hex and single-number forms.
  if (text.empty() || inet_aton(text.c_str(), &v4) == 0) return false;
  // s_addr is in network order, so its first byte in memory is the first number of the address.
  return v4_refused(reinterpret_cast<const unsigned char*>(&v4.s_addr));
}

std::optional<PictureAddress> picture_address(std::string_view url) {
  const std::string text = lower(url);
  PictureAddress out;
  if (starts_with(text, "http://"))
    out.scheme = "http";
  else if (starts_with(text, "https://"))
    out.scheme = "https";
  else
    return std::nullopt;
  // Covers the whole address, not just the host. Some URL parsers read a backslash as a slash and
  // would see a different host than the one checked here.
  if (std::any_of(text.begin(), text.end(), [](unsigned char c) { return c <= ' ' || c == 0x7f || c == '\\'; }))
    return std::nullopt;
  // The 3 is for "://": the authority starts at 7 for http and at 8 for https.
  const std::size_t start = out.scheme.size() + 3;
  // With no slash, query or fragment the count is oversized, and substr stops at the end of the
  // text.
  const std::string authority = text.substr(start, text.find_first_of("/?#", start) - start);
  if (authority.find('@') != std::string::npos) return std::nullopt;
  std::string host, port;
  const bool bracketed = !authority.empty() && authority.front() == '[';
  if (bracketed) {
    const auto close = authority.find(']');
    if (close == std::string::npos) return std::nullopt;
    host = authority.substr(1, close - 1);
    const std::string rest = authority.substr(close + 1);
    // After the bracket only a port may follow: [::1]x is refused.
    if (!rest.empty() && rest.front() != ':') return std::nullopt;
    port = rest.empty() ? "" : rest.substr(1);
  } else {
    // Splits at the first colon; a second one lands in the port and fails the digit check.
    const auto colon = authority.find(':');
    host = authority.substr(0, colon);
    port = colon == std::string::npos ? "" : authority.substr(colon + 1);
  }
  // "localhost." names the same host as "localhost", and local_name would miss it with the dot.
  if (!bracketed && !host.empty() && host.back() == '.') host.pop_back();
  // The order matters: stoi runs only on one to five digits, so it neither throws nor overflows.
  // 65535 passes, 65536 does not.
  if (!host_characters_fit(host, bracketed) || port.size() > 5 ||
      port.find_first_not_of("0123456789") != std::string::npos || (!port.empty() && std::stoi(port) > 65535))
    return std::nullopt;
  if (local_name(host) || address_refused(host)) return std::nullopt;
  out.host = host;
  return out;
}

std::optional<std::string> picture_target_address(std::string_view target) {
  const auto mark = target.find('?');
  // The path must be exactly /img, with a query behind it.
  if (target.substr(0, mark) != "/img" || mark == std::string_view::npos) return std::nullopt;
  std::string_view query = target.substr(mark + 1);
  query = query.substr(0, query.find('#'));
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    // The first u with a value wins: /img?x=1&u=abc gives the decoded "abc", and an empty u= is
    // passed over. The address is only decoded here, not checked.
    if (starts_with(pair, "u=") && pair.size() > 2) return percent_decode(pair.substr(2));
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
  }
  return std::nullopt;
}

AppAnswer picture_refusal() {
  AppAnswer answer{404, "Not Found", "text/plain; charset=utf-8", "no picture\n"};
  // Points at the shared table, which lives as long as the program.
  answer.headers = &kPictureHeaders;
  return answer;
}

bool is_picture_type(std::string_view content_type) { return starts_with(media_type(content_type), "image/"); }

namespace {

// An attribute "on<letters>=" after a space, quote or slash: an event handler.
bool has_handler(const std::string& text) {
  for (std::size_t at = text.find("on"); at != std::string::npos; at = text.find("on", at + 1)) {
    // Skips words that merely contain "on", such as "icon=". A NUL byte before it also counts as a
    // separator, because strchr finds the terminator.
    if (at == 0 || !std::strchr(" \t\r\n\"'/", text[at - 1])) continue;
    std::size_t i = at + 2;
    while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]))) ++i;
    // At least one letter must follow: "onload =" is a handler, "on=" is not.
    if (i == at + 2) continue;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i < text.size() && text[i] == '=') return true;
  }
  return false;
}

// Script in an SVG never runs in a picture, but a logo has no need of it either.
bool svg_without_script(std::string_view body) {
  // Lower case makes <SCRIPT match as well. These are plain text searches, so the words also
  // refuse an SVG when they stand in a comment or in visible text.
  const std::string text = lower(body);
  return text.find("<svg") != std::string::npos && text.find("<html") == std::string::npos &&
         text.find("<script") == std::string::npos && text.find("javascript:") == std::string::npos &&
         text.find("<foreignobject") == std::string::npos && !has_handler(text);
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

bool looks_like_picture(std::string_view content_type, std::string_view body) {
  const std::string type = media_type(content_type);
  // The declared type must be an image, but apart from SVG it need not agree with the bytes: a PNG
  // sent as image/jpeg passes.
  if (!starts_with(type, "image/")) return false;
  if (type == "image/svg+xml") return svg_without_script(body);
  // The last 64 bytes, or the whole body if it is shorter, leaving room for a few bytes after the
  // end marker.
  const std::string_view tail = body.substr(body.size() > 64 ? body.size() - 64 : 0);
  static const std::string_view kPng("\x89PNG\r\n\x1a\n", 8);
  // A PNG closes with an IEND chunk and a JPEG with ff d9, so a download cut short is turned away.
  if (starts_with(body, kPng)) return contains(tail, "IEND");
  if (starts_with(body, "\xff\xd8\xff")) return contains(tail, "\xff\xd9");
  // Signatures with a zero byte need their length spelled out, or the view would end at that byte.
  static const std::string_view kSignatures[] = {"GIF87a", "GIF89a", "BM",
      std::string_view("\0\0\1\0", 4), std::string_view("\0\0\2\0", 4), std::string_view("II*\0", 4),
      std::string_view("MM\0*", 4), std::string_view("\xff\x0a", 2)};
  for (const auto& signature : kSignatures)
    if (starts_with(body, signature)) return true;
  // The length check comes first because substr throws when it starts past the end. In RIFF files
  // bytes 4 to 7 hold a size, so the format name is at 8.
  return body.size() >= 12 && ((starts_with(body, "RIFF") && body.substr(8, 4) == "WEBP") || body.substr(4, 4) == "ftyp");
}

// 408 and 429 pass with time, so they are not remembered: 404 gives true, 429 and 500 give false.
bool status_remembered(int status) { return status >= 400 && status < 500 && status != 408 && status != 429; }

std::int64_t fresh_seconds(std::string_view cache_control) {
  const std::string text = lower(cache_control);
  std::int64_t max_age = 0;
  for (std::size_t at = text.find("max-age"); at != std::string::npos; at = text.find("max-age", at + 1)) {
    if (at > 0 && text[at - 1] != ' ' && text[at - 1] != ',') continue;  // s-maxage and the like
    std::size_t i = at + 7;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size() || text[i] != '=') continue;
    ++i;
    if (i < text.size() && text[i] == '"') ++i;
    std::int64_t value = 0;
    // Stops taking digits once the value reaches 2^40, so the multiplication cannot overflow
    // however long the number is.
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && value < (1LL << 40); ++i)
      value = value * 10 + (text[i] - '0');
    max_age = std::min<std::int64_t>(value, 1LL << 40);  // some answers promise forever
    break;
  }
  // A missing or unreadable max-age leaves 0, so the minimum applies.
  return std::max(max_age, kPictureMinFreshSeconds);
}

KeptUse kept_use(const KeptState& kept, std::int64_t now) {
  const std::int64_t age = now - kept.stored_at;
  const std::int64_t life = kept.refused ? kPictureRefusalSeconds : kept.fresh_for;
  // A negative age means the clock was set back, and the entry is not trusted as fresh. Stored at
  // 1000 with a life of 600, it is fresh at 1599 but not at 1600.
  if (age >= 0 && age < life) return KeptUse::Fresh;
  // A refusal holds no picture to confirm, so it is fetched anew.
  return kept.refused ? KeptUse::Fetch : KeptUse::Revalidate;
}

// Should a picture be opened as a page, the policy blocks scripts and loads but lets inline styles
// work, which SVGs use. nosniff holds the browser to the declared type.
const std::array<HeaderField, 3> kPictureHeaders = {{
    {"Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; sandbox"},
    {"X-Content-Type-Options", "nosniff"},
    {"Cache-Control", "max-age=3600"},
}};

}  // namespace kavo
