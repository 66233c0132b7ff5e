// Which outside picture addresses the host may fetch, what it keeps, and for how long.
#include <gtest/gtest.h>

#include "pictures/picture_rules.h"

namespace {

TEST(PictureAddress, OnlyOutsideHttpAddressesPass) {
  const struct {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://cdn.radio.example/logo.png", true},
      {"http://radio.example:8080/favicon.ico", true},
      {"HTTPS://Radio.Example./logo.png", true},
      {"https://[2001:db8::1]/x.png", true},
      {"https://8.8.8.8/x.png", true},
      {"https://172.32.0.1/x.png", true},   // just past the private 172.16/12
      {"https://100.128.0.1/x.png", true},  // just past carrier NAT's 100.64/10
      {"file:///etc/passwd", false},
      {"ftp://radio.example/x.png", false},
      {"data:image/png;base64,AAAA", false},
      {"javascript:alert(1)", false},
      {"https://", false},
      {"https://user:pass@radio.example/x.png", false},
      {"https://radio.example\\@127.0.0.1/x.png", false},
      {"https://radio.example:99999/x.png", false},
      {"https://radio.example:80a/x.png", false},
      {"https://radio example/x.png", false},
      {"https://radio.example/x\n.png", false},
      {"https://ra%64io.example/x.png", false},
      {"http://localhost/x.png", false},
      {"http://LOCALHOST.:8080/x.png", false},
      {"http://printer.local/x.png", false},
      {"http://app.localhost/x.png", false},
      {"http://127.0.0.1/x.png", false},
      {"http://127.1/x.png", false},
      {"http://2130706433/x.png", false},
      {"http://0x7f.0.0.1/x.png", false},
      {"http://0177.0.0.1/x.png", false},
      {"http://0.0.0.0/x.png", false},
      {"http://10.1.2.3/x.png", false},
      {"http://172.16.0.1/x.png", false},
      {"http://172.31.255.255/x.png", false},
      {"http://192.168.1.1/x.png", false},
      {"http://169.254.169.254/latest/meta-data", false},
      {"http://100.64.0.1/x.png", false},
      {"http://224.0.0.1/x.png", false},
      {"http://255.255.255.255/x.png", false},
      {"http://[::1]/x.png", false},
      {"http://[::]/x.png", false},
      {"http://[fe80::1]/x.png", false},
      {"http://[fd12:3456::1]/x.png", false},
      {"http://[fc00::1]/x.png", false},
      {"http://[ff02::1]/x.png", false},
      {"http://[::ffff:127.0.0.1]/x.png", false},
      {"http://[::ffff:7f00:1]/x.png", false},
      {"http://[::ffff:192.168.0.1]/x.png", false},
      {"http://[::127.0.0.1]/x.png", false},
      {"http://[64:ff9b::10.0.0.1]/x.png", false},
      {"http://[2002:c0a8:0101::1]/x.png", false},  // 6to4 of 192.168.1.1
      {"http://[::ffff:8.8.8.8]/x.png", true},
      {"http://[::1/x.png", false},
  };
  for (const auto& c : cases) EXPECT_EQ(kavo::picture_address(c.url).has_value(), c.allowed) << c.url;
  const auto parsed = kavo::picture_address("HTTPS://Radio.Example./logo.png");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->scheme, "https");
  EXPECT_EQ(parsed->host, "radio.example");
}

// What a resolved name turned out to be, as the connection reports it.
TEST(PictureAddress, ResolvedAddressesOfTheUsersOwnNetworkAreRefused) {
  const struct {
    const char* address;
    bool refused;
  } cases[] = {
      {"127.0.0.1", true},       {"127.0.1.1", true},      {"10.0.0.8", true},        {"192.168.178.1", true},
      {"172.20.0.2", true},      {"169.254.1.1", true},    {"0.0.0.0", true},         {"::1", true},
      {"::", true},              {"fe80::abcd", true},     {"fd00::1", true},         {"::ffff:10.0.0.1", true},
      {"93.184.216.34", false},  {"2606:2800:220:1::1", false}, {"::ffff:93.184.216.34", false},
      {"radio.example", false},  // a name is no address: the connection's address is judged
  };
  for (const auto& c : cases) EXPECT_EQ(kavo::address_refused(c.address), c.refused) << c.address;
}

TEST(PictureTarget, TheAppOriginsPictureAddressCarriesTheOutsideOne) {
  const struct {
    const char* target;
    const char* address;  // nullptr: not a picture request
  } cases[] = {
      {"/img?u=https%3A%2F%2Fradio.example%2Flogo.png", "https://radio.example/logo.png"},
      {"/img?x=1&u=https%3A%2F%2Fa.example%2Fb%3Fc%3Dd%26e", "https://a.example/b?c=d&e"},
      {"/img?u=https%3A%2F%2Fa.example%2F%2Bplus#frag", "https://a.example/+plus"},
      {"/img?u=", nullptr},
      {"/img", nullptr},
      {"/img/?u=https%3A%2F%2Fa.example%2F", nullptr},
      {"/assets/img/icon-512.png", nullptr},
  };
  for (const auto& c : cases) {
    const auto found = kavo::picture_target_address(c.target);
    if (!c.address)
      EXPECT_FALSE(found) << c.target;
    else
      EXPECT_EQ(found.value_or("<none>"), c.address) << c.target;
  }
}

TEST(PictureAnswer, OnlyPicturesThatSayAndLookSoAreKept) {
  const std::string png = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + std::string(40, 'x') +
                          std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12);
  const std::string svg = "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"><circle r=\"4\"/></svg>";
  const struct {
    const char* type;
    std::string body;
    bool kept;
  } cases[] = {
      {"image/png", png, true},
      {"IMAGE/PNG; charset=binary", png, true},
      {"image/png", png.substr(0, 40), false},  // cut off before its end chunk
      {"image/jpeg", std::string("\xff\xd8\xff\xe0", 4) + std::string(100, 'j') + "\xff\xd9", true},
      {"image/jpeg", std::string("\xff\xd8\xff\xe0", 4) + std::string(100, 'j'), false},
      {"image/x-icon", std::string("\0\0\1\0\1\0", 6), true},
      {"image/png", "GIF89a....", true},  // the type's subtype need not match: browsers read either
      {"image/webp", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), true},
      {"image/avif", std::string("\0\0\0\x1c" "ftypavif", 12), true},
      {"image/svg+xml", svg, true},
      {"image/svg+xml", "<svg xmlns=\"http://www.w3.org/2000/svg\"><script>alert(1)</script></svg>", false},
      {"image/svg+xml", "<svg xmlns=\"http://www.w3.org/2000/svg\" onload=\"alert(1)\"/>", false},
      {"image/svg+xml", "<svg><a href=\"javascript:alert(1)\"><circle r=\"4\"/></a></svg>", false},
      {"image/svg+xml", "<svg><foreignObject><p>text</p></foreignObject></svg>", false},
      {"image/svg+xml", "<svg><circle/ONCLICK = \"x()\"></svg>", false},
      {"text/html", "<!DOCTYPE html><html>", false},
      {"application/json", "{\"image\":true}", false},
      {"image/png", "<!DOCTYPE html><html><body>not found</body></html>", false},
      {"image/png", "{\"error\":\"not found\"}", false},
      {"image/svg+xml", "<!DOCTYPE html><html><svg></svg></html>", false},
      {"image/png", "", false},
      {"", png, false},
      {"application/octet-stream", png, false},
  };
  for (const auto& c : cases) EXPECT_EQ(kavo::looks_like_picture(c.type, c.body), c.kept) << c.type << " " << c.body;
  EXPECT_TRUE(kavo::is_picture_type("image/gif"));
  EXPECT_FALSE(kavo::is_picture_type("text/html; charset=utf-8"));
  EXPECT_FALSE(kavo::is_picture_type("audio/mpeg"));
}

TEST(PictureKeeping, FreshForTheAnswersMaxAgeButAtLeastAWeek) {
  const std::int64_t week = 7 * 24 * 3600;
  const struct {
    const char* cache_control;
    std::int64_t seconds;
  } cases[] = {
      {"", week},
      {"max-age=60", week},
      {"public, max-age=31536000", 31536000},
      {"max-age=\"2592000\"", 2592000},
      {"s-maxage=31536000", week},
      {"s-maxage=31536000, max-age=864000", 864000},
      {"no-cache", week},
      {"max-age=nonsense", week},
      {"max-age=99999999999999999999999", 1LL << 40},
  };
  for (const auto& c : cases) EXPECT_EQ(kavo::fresh_seconds(c.cache_control), c.seconds) << c.cache_control;
}

TEST(PictureKeeping, StaleIsServedAndAskedAgainRefusalsLastADay) {
  using kavo::KeptUse;
  const std::int64_t now = 1'800'000'000, day = 24 * 3600, week = 7 * day;
  const struct {
    const char* what;
    kavo::KeptState kept;
    KeptUse use;
  } cases[] = {
      {"just kept", {false, now, week}, KeptUse::Fresh},
      {"a second before its week is out", {false, now - week + 1, week}, KeptUse::Fresh},
      {"its week is out", {false, now - week, week}, KeptUse::Revalidate},
      {"long stale", {false, now - 400 * day, week}, KeptUse::Revalidate},
      {"kept in the future (the clock went back)", {false, now + 60, week}, KeptUse::Revalidate},
      {"a refusal of an hour ago", {true, now - 3600, 0}, KeptUse::Fresh},
      {"a refusal of a day ago", {true, now - day, 0}, KeptUse::Fetch},
  };
  for (const auto& c : cases) EXPECT_EQ(kavo::kept_use(c.kept, now), c.use) << c.what;
}

TEST(PictureKeeping, GoneAndForbiddenAreRememberedPassingFaultsNot) {
  for (int status : {400, 401, 403, 404, 410, 451}) EXPECT_TRUE(kavo::status_remembered(status)) << status;
  for (int status : {200, 304, 408, 429, 500, 502, 503}) EXPECT_FALSE(kavo::status_remembered(status)) << status;
}

// Opened as a document, a served picture (an SVG with script) runs nothing and loads nothing.
TEST(PictureAnswer, ServedPicturesAreInertAndNeverSniffed) {
  std::string policy, sniffing;
  for (const auto& field : kavo::kPictureHeaders) {
    if (std::string(field.name) == "Content-Security-Policy") policy = field.value;
    if (std::string(field.name) == "X-Content-Type-Options") sniffing = field.value;
  }
  EXPECT_EQ(sniffing, "nosniff");
  EXPECT_NE(policy.find("default-src 'none'"), std::string::npos) << policy;
  EXPECT_NE(policy.find("sandbox"), std::string::npos) << policy;
  EXPECT_EQ(policy.find("script-src"), std::string::npos) << policy;
  const auto refusal = kavo::picture_refusal();
  EXPECT_EQ(refusal.status, 404);
  EXPECT_EQ(refusal.headers, &kavo::kPictureHeaders);
}

}  // namespace
