/*
 * Listens on the loopback address and gives each accepted connection a detached thread of its own.
 * That thread collects bytes up to a blank line, parses them as a request head, builds the whole
 * answer in memory and sends it, then repeats while both sides keep the connection. The threads
 * share the asset table and the picture source through plain pointers, so both must outlive every
 * connection, and the picture source may be called from several threads at once.
 */
#include "serve.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <thread>

#include "pictures/picture_rules.h"
#include "resolver.h"

namespace kavo {

namespace {

// Tested before each read, so the buffer can pass this limit by up to one 8192-byte chunk.
constexpr std::size_t kMaxHead = 64 * 1024;
// The app's own addresses are short; a longer target is refused before any work is done.
constexpr std::size_t kMaxTarget = 8 * 1024;

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The "\r" is stripped only at the end, where splitting at "\n" leaves it. For a lone "\r", first
// is 0 and last is npos, so the length wraps to 0 and the blank line comes out empty.
std::string trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

std::string header(const HttpRequest& request, const std::string& name) {
  auto it = request.headers.find(name);
  return it == request.headers.end() ? std::string() : it->second;
}

// HTTP/1.1 keeps the connection unless told "close"; HTTP/1.0 closes it unless told "keep-alive".
bool wants_keep_alive(const HttpRequest& request) {
  const std::string connection = lower(header(request, "connection"));
  if (request.version == "HTTP/1.1") return connection.find("close") == std::string::npos;
  return connection.find("keep-alive") != std::string::npos;
}

// Only the two names of this very server are accepted, so a page of another origin
// that rebinds a host name to 127.0.0.1 gets nothing.
bool host_allowed(const HttpRequest& request, int port) {
  auto it = request.headers.find("host");
  if (it == request.headers.end()) return false;
  const std::string host = lower(it->second);
  // The port is part of the match: on port 8080 "LOCALHOST:8080" passes, while "localhost" alone
  // does not.
  const std::string suffix = ":" + std::to_string(port);
  return host == "127.0.0.1" + suffix || host == "localhost" + suffix;
}

// Status line and headers up to the blank line; the body is the caller's.
std::string answer_head(int status, const char* reason, const std::string& content_type, std::size_t length,
                        bool keep_alive, const std::string& extra = "",
                        const std::array<HeaderField, 3>& headers = kOriginHeaders) {
  // The extra text must consist of whole header lines, each ending in "\r\n", because the
  // Connection line follows it directly.
  std::ostringstream out;
  out << "HTTP/1.1 " << status << " " << reason << "\r\n"
      << "Content-Type: " << content_type << "\r\n"
      << "Content-Length: " << length << "\r\n";
  for (const auto& field : headers) out << field.name << ": " << field.value << "\r\n";
  out << extra << "Connection: " << (keep_alive ? "keep-alive" : "close") << "\r\n\r\n";
  return out.str();
}

HttpAnswer plain(int status, const char* reason, const std::string& text, bool keep_alive,
                 const std::string& extra = "") {
  return {answer_head(status, reason, "text/plain; charset=utf-8", text.size(), keep_alive, extra) + text, keep_alive};
}

// A send may take only part of the bytes, so the loop goes on from where the last one stopped.
// MSG_NOSIGNAL turns a closed peer into an error return; otherwise SIGPIPE could end the whole
// process.
bool send_all(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// Owns fd and closes it on every way out.
void serve_connection(const AssetTable* table, const PictureSource* pictures, int fd, int port) {
  std::string buffer;
  char chunk[8192];
  for (;;) {
    std::size_t end;
    // The buffer is searched before reading, so a request that arrived together with the previous
    // one is answered without waiting for more bytes.
    while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
      if (buffer.size() > kMaxHead) {
        send_all(fd, plain(431, "Request Header Fields Too Large", "request head too large\n", false).bytes);
        ::close(fd);
        return;
      }
      ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n < 0 && errno == EINTR) continue;
      // Zero means the peer has finished sending; a negative value also covers the receive timeout
      // set in serve_forever.
      if (n <= 0) {
        ::close(fd);
        return;
      }
      buffer.append(chunk, static_cast<std::size_t>(n));
    }
    const std::string head = buffer.substr(0, end + 4);
    // Bytes after the blank line stay for the next round.
    buffer.erase(0, end + 4);

    // Made anew each round, since the parser adds to the header map without clearing it.
    HttpRequest request;
    HttpAnswer answer;
    if (!parse_request_head(head, request)) {
      answer = plain(400, "Bad Request", "bad request\n", false);
    } else {
      answer = answer_request(*table, request, port, *pictures);
      // Request bodies are never expected; rather than skip one, end the connection.
      if (!header(request, "transfer-encoding").empty() ||
          (!header(request, "content-length").empty() && header(request, "content-length") != "0"))
        answer.keep_alive = false;
    }
    if (!send_all(fd, answer.bytes) || !answer.keep_alive) break;
  }
  ::shutdown(fd, SHUT_WR);
  ::close(fd);
}

}  // namespace

// Wants a fresh request, which may be left partly filled when the result is false. Of a repeated
// header other than Host, the last value stays.
bool parse_request_head(const std::string& head, HttpRequest& request) {
  std::istringstream lines(head);
  std::string line;
  if (!std::getline(lines, line)) return false;
  std::istringstream first(trim(line));
  if (!(first >> request.method >> request.target >> request.version)) return false;
  std::string rest;
  // A fourth word on the request line makes it malformed.
  if (first >> rest) return false;
  if (request.version != "HTTP/1.1" && request.version != "HTTP/1.0") return false;
  while (std::getline(lines, line)) {
    line = trim(line);
    if (line.empty()) break;
    const auto colon = line.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    const std::string name = lower(trim(line.substr(0, colon)));
    if (request.headers.count(name) && name == "host") return false;  // two Host headers
    request.headers[name] = trim(line.substr(colon + 1));
  }
  return true;
}

// The host is checked before anything else, so an unknown one learns nothing about methods or
// paths. Most refusals here end the connection; a wrong method leaves it as the client asked.
HttpAnswer answer_request(const AssetTable& table, const HttpRequest& request, int port,
                          const PictureSource& pictures) {
  const bool keep_alive = wants_keep_alive(request);
  if (!host_allowed(request, port)) return plain(400, "Bad Request", "unknown host\n", false);
  if (request.method != "GET" && request.method != "HEAD")
    return plain(405, "Method Not Allowed", "method not allowed\n", keep_alive, "Allow: GET, HEAD\r\n");
  if (request.target.empty() || request.target.front() != '/')
    return plain(400, "Bad Request", "bad request target\n", false);
  if (request.target.size() > kMaxTarget) return plain(414, "URI Too Long", "request target too long\n", false);

  // Assets are looked up without query or fragment, but the picture branch needs the full target
  // because its address is in the query.
  const std::string path = request.target.substr(0, request.target.find_first_of("?#"));
  AppAnswer found;
  if (path == "/img") {
    const auto address = picture_target_address(request.target);
    // An empty std::function tests false here; calling it would throw.
    found = address && pictures ? pictures(*address) : picture_refusal();
  } else {
    found = app_answer(table, path);
  }
  // After a fault of its own the server keeps no connection open.
  const bool keep = keep_alive && found.status != 500;
  // The length is that of the full body for HEAD too, although only GET sends the body.
  std::string bytes = answer_head(found.status, found.reason, found.content_type, found.body.size(), keep, "", *found.headers);
  if (request.method == "GET") bytes += found.body;
  return {bytes, keep};
}

int serve_forever(const AssetTable& table, int port, const PictureSource& pictures, std::string& error) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) {
    error = std::strerror(errno);
    return 1;
  }
  int on = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0 ||
      ::listen(listener, 64) < 0) {
    // The message is built before close, which could overwrite errno.
    error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
    ::close(listener);
    return 1;
  }
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  // With port 0 the system picks the port, so the real one is read back. It is needed for the
  // printed address and for the Host check in each connection.
  const int bound = ntohs(address.sin_port);
  std::printf("Kavo serves http://127.0.0.1:%d/\n", bound);
  // Output to a pipe is buffered, so without the flush a program waiting for this line might not
  // see it. The socket already listens by now, so a reader can connect at once.
  std::fflush(stdout);

  for (;;) {
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // An interrupted call, or a client that left before being accepted, is no fault of the
      // listener.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE) {
        // Out of descriptors: give open connections a moment to finish rather than spin.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        continue;
      }
      error = std::strerror(errno);
      ::close(listener);
      return 1;
    }
    // An idle kept-alive connection ends after a while instead of holding its thread forever.
    timeval idle{120, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &idle, sizeof idle);
    // The table and picture source go by address, not by copy; fd now belongs to the thread.
    std::thread(serve_connection, &table, &pictures, fd, bound).detach();
  }
}

}  // namespace kavo
