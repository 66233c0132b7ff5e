// libFuzzer target: request paths through the percent decoder and the resolver, and whole
// request heads through serve mode, with the compiled asset table. Any broken promise
// below aborts the run with the input that broke it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "assets.h"
#include "resolver.h"
#include "serve.h"

namespace {

// Turns rules about the decoder, the resolver and serve mode into checks that stop the process,
// which is how libFuzzer notices a failing input. Each input goes unchanged through all three
// check functions, first as text to decode, then as a request path and last as a whole request
// head. The checks state relations that hold for any input instead of expected outputs. They share
// no state, so one input is enough to reproduce a failure.
void require(bool holds, const char* promise) {
  if (holds) return;
  std::fprintf(stderr, "broken: %s\n", promise);
  std::abort();
}

std::string encode_every_byte(std::string_view text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  // The bytes must be unsigned: a negative char would index before the start of digits. The letter
  // a, 0x61, becomes "%61".
  for (unsigned char c : text) {
    out += '%';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

void check_decoder(std::string_view input) {
  const std::string decoded = kavo::percent_decode(input);
  require(decoded.size() <= input.size(), "decoding never lengthens");
  if (input.find('%') == std::string_view::npos) require(decoded == input, "text without % stays as it is");
  // Encoding every byte, percent signs included, leaves nothing to chance, so this must hold even
  // for input that is itself malformed.
  require(kavo::percent_decode(encode_every_byte(input)) == input, "decoding undoes encoding");
}

void check_resolver(std::string_view input) {
  const kavo::Resolved found = kavo::resolve(kavo::kAppAssets, input);
  require(found.ok, "the table's document answers whatever is asked");
  const kavo::AssetEntry* entry = kavo::find_asset(kavo::kAppAssets, found.path);
  // Has to come before the size check, which dereferences entry.
  require(entry != nullptr, "the answer is a file of the table");
  require(found.body.size() == entry->raw_size, "the answer is the whole file");
  require(found.content_type == kavo::content_type_for(found.path), "the type follows the file");
  // Besides the document, only the file the path names, or its page or folder index.
  std::string_view trimmed = input;
  // One slash is trimmed before decoding, so an encoded "%2F" at the end stays part of the name.
  // "/docs/" becomes "/docs", which allows "/docs.html" and "/docs/index.html".
  if (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
  std::string named = kavo::percent_decode(trimmed);
  // Taking off one leading slash and putting it back makes "about" and "/about" the same name.
  if (!named.empty() && named.front() == '/') named.erase(0, 1);
  named.insert(0, "/");
  require(found.path == "/index.html" || found.path == named || found.path == named + ".html" ||
              found.path == named + "/index.html",
          "the answer is the document or a file the path names");
}

void check_request_head(std::string_view input) {
  kavo::HttpRequest request;
  // Input that doesn't parse as a head yields no request to answer, so there is nothing further to
  // check.
  if (!kavo::parse_request_head(std::string(input), request)) return;
  const kavo::HttpAnswer answer = kavo::answer_request(kavo::kAppAssets, request, 8080);
  require(answer.bytes.rfind("HTTP/1.1 ", 0) == 0, "every answer starts with a status line");
  require(answer.bytes.find("\r\nX-Content-Type-Options: nosniff\r\n") != std::string::npos,
          "every answer forbids sniffing");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  // The data has no terminating NUL, so its length has to come from size.
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  check_decoder(input);
  check_resolver(input);
  check_request_head(input);
  return 0;
}
