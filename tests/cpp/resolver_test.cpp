// Request paths of the app origin: what answers them, for ordinary and hostile paths.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "assets.h"
#include "resolver.h"

namespace {

using kavo::resolve;

// A small table with the retry targets the real one lacks (a page and a folder index).
const unsigned char kEmptyBrotli[] = {0x3b};  // Brotli stream of zero bytes
// The entries share one empty stream because the path tests compare names and not contents. The
// name with a literal %41 shows double decoding: /assets/%2541.js must decode once to
// /assets/%41.js, while a second pass would look for /assets/A.js and end at the document.
const kavo::AssetEntry kFakeEntries[] = {
    {"/index.html", kEmptyBrotli, sizeof kEmptyBrotli, 0},
    {"/about.html", kEmptyBrotli, sizeof kEmptyBrotli, 0},
    {"/docs/index.html", kEmptyBrotli, sizeof kEmptyBrotli, 0},
    {"/assets/a b.css", kEmptyBrotli, sizeof kEmptyBrotli, 0},
    {"/assets/%41.js", kEmptyBrotli, sizeof kEmptyBrotli, 0},
};
// The count is computed from the array, so an added entry is included without another edit.
const kavo::AssetTable kFake{kFakeEntries, sizeof kFakeEntries / sizeof kFakeEntries[0]};

// The request is given as sent, still percent-encoded; answered_by is the name in the table that
// must be chosen.
struct PathCase {
  const char* request;
  const char* answered_by;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PathCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const PathCase& c, std::ostream* os) { *os << '"' << c.request << '"'; }

class ResolvePath : public ::testing::TestWithParam<PathCase> {};

// The fake table has /index.html, so even a malformed or unknown request must succeed; what
// differs is the file chosen.
TEST_P(ResolvePath, FindsTheExpectedFile) {
  const auto found = resolve(kFake, GetParam().request);
  ASSERT_TRUE(found.ok) << found.error;
  EXPECT_EQ(found.path, GetParam().answered_by) << "request " << GetParam().request;
}

// Several expectations are picked to expose a wrong shortcut. If /about%00 were cut at its zero
// byte, or /docs/../about were normalised, the answer would be /about.html instead of the
// document. One trailing slash is forgiven, as in /about/, but two are not.
INSTANTIATE_TEST_SUITE_P(
    Paths, ResolvePath,
    ::testing::Values(
        // root and plain files
        PathCase{"", "/index.html"}, PathCase{"/", "/index.html"}, PathCase{"/index.html", "/index.html"},
        PathCase{"/index.html/", "/index.html"},
        // the .html and /index.html retries
        PathCase{"/about", "/about.html"}, PathCase{"/about/", "/about.html"},
        PathCase{"/docs", "/docs/index.html"}, PathCase{"/docs/", "/docs/index.html"},
        // percent-decoding, and only once
        PathCase{"/assets/a%20b.css", "/assets/a b.css"}, PathCase{"/%61bout", "/about.html"},
        PathCase{"/assets/%2541.js", "/assets/%41.js"},
        // unknown paths get the document
        PathCase{"/nothing", "/index.html"}, PathCase{"/assets/", "/index.html"},
        PathCase{"//", "/index.html"}, PathCase{"/about//", "/index.html"},
        // hostile paths never leave the table
        PathCase{"/../etc/passwd", "/index.html"}, PathCase{"/..", "/index.html"},
        PathCase{"/%2e%2e%2fetc%2fpasswd", "/index.html"}, PathCase{"/docs/../about", "/index.html"},
        PathCase{"/about%00", "/index.html"}, PathCase{"/index.html%00.png", "/index.html"},
        PathCase{"/%00", "/index.html"}, PathCase{"/%zz", "/index.html"}, PathCase{"/%", "/index.html"},
        PathCase{"/%4", "/index.html"}, PathCase{"%", "/index.html"},
        PathCase{"/about%2", "/index.html"}, PathCase{"/assets/a%20b.css%", "/index.html"}));

// A bad sequence is copied through and decoding goes on after it: in %4g%41 the first part stays
// and the second becomes A. Hex digits count in either case.
TEST(Resolve, MalformedPercentSequencesStayLiteral) {
  EXPECT_EQ(kavo::percent_decode("%zz"), "%zz");
  EXPECT_EQ(kavo::percent_decode("%"), "%");
  EXPECT_EQ(kavo::percent_decode("a%4"), "a%4");
  EXPECT_EQ(kavo::percent_decode("%4g%41"), "%4gA");
  EXPECT_EQ(kavo::percent_decode("%2e%2E%2f"), "../");
  // The expected value is one zero byte, built by count because a string made from the literal
  // "\0" would be empty.
  EXPECT_EQ(kavo::percent_decode(std::string("%00", 3)), std::string(1, '\0'));
}

// The first path is 180,001 bytes long and decodes to 60,001; the second is 1,048,576 letters with
// no leading slash. Both must end at the document like a short unknown path.
TEST(Resolve, VeryLongPathGetsTheDocument) {
  std::string path = "/";
  for (int i = 0; i < 20000; ++i) path += "%2e%2e%2f";
  EXPECT_EQ(resolve(kFake, path).path, "/index.html");
  EXPECT_EQ(resolve(kFake, std::string(1 << 20, 'a')).path, "/index.html");
}

// An exact match needs no document. When the fallback is missing too, the error names the path
// that was asked for, without its leading slash, and a request for the root names index.html.
TEST(Resolve, FailsOnlyWithoutTheDocument) {
  const kavo::AssetEntry entries[] = {{"/assets/x.js", kEmptyBrotli, sizeof kEmptyBrotli, 0}};
  const kavo::AssetTable no_document{entries, 1};
  EXPECT_TRUE(resolve(no_document, "/assets/x.js").ok);
  const auto missing = resolve(no_document, "/assets/y.js");
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.error, "asset not found: assets/y.js");
  EXPECT_EQ(resolve(no_document, "/").error, "asset not found: index.html");
}

// The type is worked out from the path alone, so no table is needed here. The last case, .bin,
// shows the type given to an unknown ending.
TEST(Resolve, ContentTypeFollowsTheKind) {
  const struct {
    const char* path;
    const char* type;
  } cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/css/player.css", "text/css; charset=utf-8"},
      {"/assets/js/brand.js", "text/javascript; charset=utf-8"},
      {"/assets/img/icon-512.png", "image/png"},
      {"/assets/img/world-dots.svg", "image/svg+xml"},
      {"/assets/audio/kavo_tune.m4a", "audio/mp4"},
      {"/assets/audio/kavo_tune.mp3", "audio/mpeg"},
      {"/assets/fonts/TwemojiCountryFlags.woff2", "font/woff2"},
      {"/assets/fonts/TwemojiCountryFlags-LICENSE.md", "text/markdown; charset=utf-8"},
      {"/assets/data.bin", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(kavo::content_type_for(c.path), c.type) << c.path;
}

}  // namespace

// --- the policy every answer carries ---------------------------------------------------

namespace {

// A missing header gives an empty string, which leaves the parsed policy empty, so the comparisons
// below fail instead of passing unnoticed.
std::string origin_header(const char* name) {
  for (const auto& field : kavo::kOriginHeaders)
    if (std::string(field.name) == name) return field.value;
  return "";
}

// Splits the policy at semicolons, then at white space: "img-src 'self' data:" becomes img-src
// with two sources. Sets make the order of sources irrelevant. A directive without sources gets no
// entry, because the name is stored along with its first source.
std::map<std::string, std::set<std::string>> policy_directives() {
  std::map<std::string, std::set<std::string>> directives;
  std::istringstream policy(origin_header("Content-Security-Policy"));
  std::string directive;
  while (std::getline(policy, directive, ';')) {
    std::istringstream words(directive);
    std::string name, source;
    words >> name;
    while (words >> source) directives[name].insert(source);
  }
  return directives;
}

// What the product record in brand.js asks of the network.
std::vector<std::string> record_values(const char* member) {
  // Reads the script from the source tree, not from the embedded table. If it cannot be opened the
  // result is empty, and the callers' size checks fail.
  std::ifstream file(KAVO_SOURCE_DIR "/assets/js/brand.js");
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> values;
  // Takes non-empty values in single quotes. The word boundary keeps src from matching the end of
  // a longer word, and the pattern is a named object because the iterator refers to it while it
  // runs.
  const std::regex pattern(std::string("\\b") + member + ": '([^']+)'");
  for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) values.push_back((*it)[1]);
  return values;
}

bool ends_with(const std::string& s, const std::string& suffix) {
  // The size test must come first, or the unsigned subtraction would wrap for a string shorter
  // than the suffix.
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Compares whole sets, so a source too many in the policy fails just like one missing. Adding a
// library to the record means changing both the policy and the count here.
TEST(OriginPolicy, ScriptsComeOnlyFromTheAppThePinnedLibrariesAndTheSearchJsonp) {
  const auto libraries = record_values("src");
  const auto search = record_values("podcastSearch");
  ASSERT_EQ(libraries.size(), 5u);
  ASSERT_EQ(search.size(), 1u);
  std::set<std::string> scripts = {"'self'", search[0] + "/search", search[0] + "/lookup"};
  std::set<std::string> sheets = {"'self'"};
  // The ending decides the directive: a source ending in .css belongs to the style sheets,
  // anything else to the scripts.
  for (const auto& src : libraries) (ends_with(src, ".css") ? sheets : scripts).insert(src);

  auto directives = policy_directives();
  EXPECT_EQ(directives["script-src"], scripts);
  EXPECT_EQ(directives["style-src-elem"], sheets);
  EXPECT_EQ(directives["style-src-attr"], std::set<std::string>{"'unsafe-inline'"});
  // Uses count because the index operator would insert the missing directive.
  EXPECT_EQ(directives.count("script-src-attr"), 0u) << "inline handlers fall back to script-src";
  for (const char* closed : {"default-src", "object-src", "base-uri", "form-action", "frame-ancestors"})
    EXPECT_EQ(directives[closed], std::set<std::string>{"'none'"}) << closed;
}

// Outside pictures reach the page only through the app origin; the map's tiles are the one
// outside picture host, every one of the record's tile servers.
TEST(OriginPolicy, PicturesComeFromTheAppAndTheTileServersOnly) {
  const auto tiles = record_values("tiles");
  ASSERT_EQ(tiles.size(), 1u);
  std::string any_server = tiles[0];
  // Turns the server placeholder into a wildcard, so "{s}.example" becomes "*.example". Without
  // the placeholder in the record, replace would throw.
  any_server.replace(any_server.find("{s}"), 3, "*");
  EXPECT_EQ(policy_directives()["img-src"], (std::set<std::string>{"'self'", "data:", "blob:", any_server}));
}

}  // namespace

// The window and serve mode both send what app_answer gives, with the origin headers on
// every answer; failures are answers too, never a bare error without those headers.
TEST(AppAnswer, FailuresAreAnswersWithTheirStatus) {
  const unsigned char junk[] = {0xff, 0x00, 0x13};
  // The table has no document, so an unknown path gives a 404 instead of falling back. The second
  // entry's bytes are not a valid Brotli stream, which brings out the 500.
  const kavo::AssetEntry entries[] = {{"/assets/x.js", kEmptyBrotli, sizeof kEmptyBrotli, 0},
                                      {"/assets/bad.js", junk, sizeof junk, 10}};
  const kavo::AssetTable no_document{entries, 2};
  // The first case shows that an empty file is still a 200. The failures are plain text even
  // though their paths end in .js.
  const struct {
    const char* path;
    int status;
    const char* type;
    const char* body;
  } cases[] = {
      {"/assets/x.js", 200, "text/javascript; charset=utf-8", ""},
      {"/assets/y.js", 404, "text/plain; charset=utf-8", "asset not found: assets/y.js\n"},
      {"/assets/bad.js", 500, "text/plain; charset=utf-8", "damaged asset\n"},
  };
  for (const auto& c : cases) {
    const auto answer = kavo::app_answer(no_document, c.path);
    EXPECT_EQ(answer.status, c.status) << c.path;
    EXPECT_EQ(answer.content_type, c.type) << c.path;
    EXPECT_EQ(answer.body, c.body) << c.path;
  }
}
