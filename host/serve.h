// Plain-http server for the asset table on 127.0.0.1 (--serve), for browser tests.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "assets.h"
#include "resolver.h"

namespace kavo {

struct HttpRequest {
  std::string method;
  std::string target;
  std::string version;                        // "HTTP/1.1"
  std::map<std::string, std::string> headers;  // names lower-cased
};

struct HttpAnswer {
  std::string bytes;  // status line, headers and body, ready to send
  bool keep_alive = false;
};

// Parses the head of one request (up to and including the blank line).
bool parse_request_head(const std::string& head, HttpRequest& request);

// Answers an outside picture's address (the /img path); may wait for the network.
using PictureSource = std::function<AppAnswer(const std::string& address)>;

// Answers one request for a server bound to 127.0.0.1:<port>. Without a picture source
// every /img request is refused.
HttpAnswer answer_request(const AssetTable& table, const HttpRequest& request, int port,
                          const PictureSource& pictures = {});

// Binds 127.0.0.1:<port> (0 = any free port), prints "Kavo serves http://127.0.0.1:<port>/"
// and serves until the process is ended. Returns only on failure, with the reason in error.
int serve_forever(const AssetTable& table, int port, const PictureSource& pictures, std::string& error);

}  // namespace kavo
