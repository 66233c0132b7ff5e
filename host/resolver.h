// Turns a request path of the app origin into a file of the asset table.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "assets.h"

namespace kavo {

struct Resolved {
  bool ok = false;
  std::string path;          // table key that answered, e.g. "/index.html"
  std::string content_type;
  std::string body;          // decompressed bytes
  std::string error;         // "asset not found: <path>" when not ok
};

struct HeaderField {
  const char* name;
  const char* value;
};

// Sent with every answer of the app origin, in the window and in serve mode alike, on top
// of the content type.
extern const std::array<HeaderField, 3> kOriginHeaders;

// Percent-decodes %XX sequences; a malformed sequence stays as written.
std::string percent_decode(std::string_view text);

std::string content_type_for(std::string_view path);

// The request path must not carry a query string or fragment.
Resolved resolve(const AssetTable& table, std::string_view request_path);

// What the app origin answers for a request path, failures included, in the window and in
// serve mode alike; the sender adds its headers (kOriginHeaders unless a picture) to every one.
struct AppAnswer {
  int status = 200;
  const char* reason = "OK";
  std::string content_type;
  std::string body;
  const std::array<HeaderField, 3>* headers = &kOriginHeaders;
};

AppAnswer app_answer(const AssetTable& table, std::string_view request_path);

}  // namespace kavo
