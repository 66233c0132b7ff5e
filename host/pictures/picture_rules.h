// What the picture service accepts, and when a kept picture must be asked for again.
// Toolkit-free: the fetcher and the cache ask these questions, the tests ask them as tables.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "resolver.h"

namespace kavo {

// Pictures are never larger than this; a longer answer is refused.
constexpr std::size_t kPictureMaxBytes = 5 * 1024 * 1024;
constexpr int kPictureMaxRedirects = 3;

struct PictureAddress {
  std::string scheme;  // "http" or "https"
  std::string host;    // lower-case, without brackets or a trailing dot
};

// The address as the fetcher may ask for it, or nothing: only http and https, no user part,
// and no host that names the user's own machine or network. A proxy resolves names itself,
// so through one only hosts written as numbers and the local names can be judged here;
// without one the fetcher also checks every address a name resolves to (address_refused).
std::optional<PictureAddress> picture_address(std::string_view url);

// Loopback, private, shared (carrier NAT), link-local, unique-local, multicast and the
// unspecified address, IPv4 also when written inside IPv6 (mapped, compatible, NAT64).
// Text that is no address at all is not refused here. Accepts every form the system's
// resolver reads as an IPv4 address ("127.1", "0x7f.0.0.1", "2130706433").
bool address_refused(std::string_view host);

// The page's address of an outside picture is "/img?u=<percent-encoded address>"; this is
// the outside address of such a request target, or nothing when the target is not one.
std::optional<std::string> picture_target_address(std::string_view target);

// The app origin's answer for an address that gives no picture.
AppAnswer picture_refusal();

// What an answer may be kept as: a picture type, and bytes that look like a whole picture
// without decoding it: a known format's start, a PNG's end chunk and a JPEG's end mark
// (so a cut-off one is refused), an SVG with no script in it.
bool is_picture_type(std::string_view content_type);
bool looks_like_picture(std::string_view content_type, std::string_view body);

// Answers worth remembering as a refusal: the address is gone or not for us, which asking
// again soon will not change (a timeout, a throttle or a server fault might).
bool status_remembered(int status);

// --- keeping -----------------------------------------------------------------------------

constexpr std::int64_t kPictureMinFreshSeconds = 7 * 24 * 3600;
constexpr std::int64_t kPictureRefusalSeconds = 24 * 3600;

// Seconds a stored picture stays fresh: the answer's max-age, but at least seven days.
std::int64_t fresh_seconds(std::string_view cache_control);

enum class KeptUse {
  Fresh,       // serve it, ask nobody
  Revalidate,  // serve it now and ask again in the background
  Fetch,       // nothing usable is kept: fetch before answering
};

struct KeptState {
  bool refused = false;         // a refusal or a 404, remembered without bytes
  std::int64_t stored_at = 0;   // seconds since the epoch
  std::int64_t fresh_for = 0;   // seconds
};

KeptUse kept_use(const KeptState& kept, std::int64_t now);

// The headers every served picture carries on top of its own type: it may not be read as
// another type, and opened as a document it runs nothing and loads nothing.
extern const std::array<HeaderField, 3> kPictureHeaders;

}  // namespace kavo
