// kavo --serve, run as a separate process and spoken to over real sockets.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "assets.h"
#include "resolver.h"

namespace {

// Runs one server for the whole suite; the static members hold its process, port and output, which
// the tests share. A test that stopped the server or closed its output would break those after it.
class ServeMode : public ::testing::Test {
 protected:
  // Port 0 lets the system choose a free port, so the printed line is the only way to learn it.
  // Reading that line also serves as the wait for startup: no test connects before it has arrived.
  static void SetUpTestSuite() {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      // The argument list is variadic, so its end needs a null of pointer type, hence the cast.
      execl(KAVO_BINARY, KAVO_BINARY, "--serve", "--port", "0", static_cast<char*>(nullptr));
      // Reached only if exec fails. _exit skips the exit handlers and the buffered output that the
      // child inherited from the test process.
      _exit(127);
    }
    // The parent must drop its write end, or a server that died before printing would leave fgets
    // waiting instead of seeing the end of the pipe.
    close(out[1]);
    FILE* stream = fdopen(out[0], "r");
    char line[256] = {0};
    ASSERT_NE(fgets(line, sizeof line, stream), nullptr);
    first_line_ = line;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(first_line_, m, std::regex(R"(Kavo serves http://127\.0\.0\.1:(\d+)/\n)")))
        << first_line_;
    port_ = std::stoi(m[1]);
    // Kept open for the log test and until teardown; a server writing to a pipe without a reader
    // would get SIGPIPE.
    stdout_ = stream;
  }

  static void TearDownTestSuite() {
    // The guard matters: kill with -1 would signal every process the user may signal, and with 0
    // the whole process group.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      // Reaps the child, so that it has really ended before the test process goes on.
      waitpid(pid_, nullptr, 0);
    }
    if (stdout_) fclose(stdout_);
  }

  // The caller owns the returned socket and must close it. The connect check is an EXPECT because
  // a fatal assertion cannot be used in a function that returns a value.
  static int connect_to_server() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return fd;
  }

  // The assertion ends only this helper, not the test that called it. A partial send counts as a
  // failure.
  static void send_text(int fd, const std::string& text) {
    ASSERT_EQ(send(fd, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
  }

  // Reads one answer: the head, then exactly Content-Length bytes unless head_only.
  static std::string read_answer(int fd, bool head_only = false) {
    std::string data;
    char buf[65536];
    std::size_t end;
    while ((end = data.find("\r\n\r\n")) == std::string::npos) {
      const ssize_t n = recv(fd, buf, sizeof buf, 0);
      // On a close or an error before the head is complete, returns what has arrived, so the
      // caller's checks fail on the short text.
      if (n <= 0) return data;
      data.append(buf, static_cast<std::size_t>(n));
    }
    std::smatch m;
    const std::string head = data.substr(0, end + 4);
    std::size_t length = 0;
    // The answer to a HEAD states the file's length but sends no body, so waiting for that many
    // bytes would block. Without the header the length stays 0.
    if (!head_only && std::regex_search(head, m, std::regex("Content-Length: (\\d+)\r\n"))) length = std::stoul(m[1]);
    while (data.size() < end + 4 + length) {
      const ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      data.append(buf, static_cast<std::size_t>(n));
    }
    return data;
  }

  // Uses a new connection for each request, so one refused request cannot affect the next.
  static std::string request(const std::string& text, bool head_only = false) {
    const int fd = connect_to_server();
    send_text(fd, text);
    std::string answer = read_answer(fd, head_only);
    close(fd);
    return answer;
  }

  // The target and host go out exactly as given, with no encoding or checks, which lets the tests
  // send malformed ones.
  static std::string get(const std::string& method, const std::string& target, const std::string& host) {
    return request(method + " " + target + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n",
                   method == "HEAD");
  }

  // The host and port a correct client would send; the port is known only after the suite's setup,
  // so this cannot be a constant.
  static std::string self() { return "127.0.0.1:" + std::to_string(port_); }

  // Needs an answer with a complete head; the 4 skips the blank line that ends it.
  static std::string body_of(const std::string& answer) { return answer.substr(answer.find("\r\n\r\n") + 4); }

  // Gives the expected bytes from the table linked into the test, unpacked. The path must be in
  // that table, since the lookup result is dereferenced directly.
  static std::string file(const char* path) { return kavo::decompress(*kavo::find_asset(kavo::kAppAssets, path)); }

  static pid_t pid_;
  static int port_;
  static std::string first_line_;
  static FILE* stdout_;
};

// Stays -1 until the fork, so teardown signals nothing if setup failed before it.
pid_t ServeMode::pid_ = -1;
int ServeMode::port_ = 0;
std::string ServeMode::first_line_;
FILE* ServeMode::stdout_ = nullptr;

TEST_F(ServeMode, PrintsOnlyItsAddressLine) {
  // Nothing after the one line: the server writes no log.
  const std::string after = get("GET", "/", self()) + get("GET", "/nothing", self());
  ASSERT_FALSE(after.empty());
  int flags = fcntl(fileno(stdout_), F_GETFL);
  // Without non-blocking mode, reading an empty pipe would hang, as the server still holds the
  // other end.
  fcntl(fileno(stdout_), F_SETFL, flags | O_NONBLOCK);
  char extra[64];
  // -1 means that nothing is waiting. A positive count would be extra output, and 0 would mean
  // that the server's output was closed.
  EXPECT_EQ(read(fileno(stdout_), extra, sizeof extra), -1);
}

TEST_F(ServeMode, GetAnswersFilesWithTheirTypeAndLength) {
  const char* path = "/assets/js/brand.js";
  const std::string answer = get("GET", path, self());
  // Finding the text at index 0 means the answer starts with it; the status checks below use the
  // same test.
  EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer.substr(0, 200);
  EXPECT_NE(answer.find("Content-Type: text/javascript; charset=utf-8\r\n"), std::string::npos);
  EXPECT_NE(answer.find("Cache-Control: no-cache\r\n"), std::string::npos);
  // The length is that of the unpacked file, not of the Brotli data stored in the table.
  EXPECT_NE(answer.find("Content-Length: " + std::to_string(file(path).size()) + "\r\n"), std::string::npos);
  EXPECT_EQ(body_of(answer), file(path));
}

TEST_F(ServeMode, HeadHasTheSameHeadAndNoBody) {
  const std::string path = "/assets/js/brand.js";
  const std::string got = get("GET", path, self());
  const std::string head = get("HEAD", path, self());
  // The comparison covers the whole head, so Content-Length must state the size a GET would send.
  EXPECT_EQ(head, got.substr(0, got.find("\r\n\r\n") + 4));
  // And nothing follows on the connection before the server closes it.
  const int fd = connect_to_server();
  // Read by hand until the server closes, because read_answer stops after the head of a HEAD
  // answer and could miss stray body bytes.
  send_text(fd, "HEAD " + path + " HTTP/1.1\r\nHost: " + self() + "\r\nConnection: close\r\n\r\n");
  std::string all;
  char buf[4096];
  ssize_t n;
  while ((n = recv(fd, buf, sizeof buf, 0)) > 0) all.append(buf, static_cast<std::size_t>(n));
  close(fd);
  EXPECT_EQ(all, head);
}

// Unknown paths and attempts to climb out of the root get a 200 with the document, not an error.
// In the last check the query and fragment are dropped before the lookup.
TEST_F(ServeMode, UnknownPathsAndQueriesAnswerWithTheTable) {
  const std::string document = file("/index.html");
  for (const char* target : {"/", "/index.html", "/nothing/here", "/%2e%2e/%2e%2e/etc/passwd", "/../../etc/passwd", "/%00",
                             "/assets/../../CMakeLists.txt", "/assets/js/..%2f..%2f..%2fhost%2fmain.cpp", "//etc/passwd"}) {
    const std::string answer = get("GET", target, self());
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << target;
    EXPECT_EQ(body_of(answer), document) << target;
  }
  EXPECT_EQ(body_of(get("GET", "/assets/js/brand.js?v=2#x", self())), file("/assets/js/brand.js"));
}

TEST_F(ServeMode, RefusesOtherMethodsAndHosts) {
  // Methods are case-sensitive, so "get" is refused, while localhost matches in any case. The host
  // must carry the server's own port: leaving it out or adding one to it gives a 400, as does
  // another loopback address.
  const struct {
    std::string method, host;
    const char* status;
  } cases[] = {
      {"POST", self(), "HTTP/1.1 405 "},
      {"PUT", self(), "HTTP/1.1 405 "},
      {"DELETE", self(), "HTTP/1.1 405 "},
      {"OPTIONS", self(), "HTTP/1.1 405 "},
      {"PATCH", self(), "HTTP/1.1 405 "},
      {"TRACE", self(), "HTTP/1.1 405 "},
      {"CONNECT", self(), "HTTP/1.1 405 "},
      {"get", self(), "HTTP/1.1 405 "},
      {"GET", "evil.example:" + std::to_string(port_), "HTTP/1.1 400 "},
      {"GET", "127.0.0.1", "HTTP/1.1 400 "},
      {"GET", "127.0.0.1:" + std::to_string(port_ + 1), "HTTP/1.1 400 "},
      {"GET", "user@" + self(), "HTTP/1.1 400 "},
      {"GET", self() + ".evil.example", "HTTP/1.1 400 "},
      {"GET", "127.0.0.2:" + std::to_string(port_), "HTTP/1.1 400 "},
      {"GET", "[::1]:" + std::to_string(port_), "HTTP/1.1 400 "},
      {"GET", "", "HTTP/1.1 400 "},
      {"GET", "localhost:" + std::to_string(port_), "HTTP/1.1 200 "},
      {"GET", "LOCALHOST:" + std::to_string(port_), "HTTP/1.1 200 "},
  };
  // The target is a file that exists, so a refusal can come only from the method or the host.
  for (const auto& c : cases)
    EXPECT_EQ(get(c.method, "/assets/js/brand.js", c.host).rfind(c.status, 0), 0u) << c.method << " " << c.host;
  EXPECT_EQ(request("GET / HTTP/1.1\r\nConnection: close\r\n\r\n").rfind("HTTP/1.1 400 ", 0), 0u);
  EXPECT_EQ(request("garbage\r\n\r\n").rfind("HTTP/1.1 400 ", 0), 0u);
  // A second Host could be read by something in between; a target in absolute form names another server.
  EXPECT_EQ(request("GET / HTTP/1.1\r\nHost: " + self() + "\r\nHost: evil.example\r\n\r\n").rfind("HTTP/1.1 400 ", 0), 0u);
  // The Host header is correct here, so the refusal is due to the target alone.
  EXPECT_EQ(get("GET", "http://evil.example/", self()).rfind("HTTP/1.1 400 ", 0), 0u);
}

TEST_F(ServeMode, RefusesOverlongTargetsAndHeads) {
  // The slash and 8,191 letters make 8,192 bytes, the longest target accepted. One letter more
  // gives the 414 below.
  const std::string longest = "/" + std::string(8 * 1024 - 1, 'a');
  const std::string answer = get("GET", longest, self());
  EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  EXPECT_EQ(body_of(answer), file("/index.html"));
  EXPECT_EQ(get("GET", longest + "a", self()).rfind("HTTP/1.1 414 ", 0), 0u);
  // The query counts towards the limit: this target is 9,002 bytes although its path is a single
  // slash.
  EXPECT_EQ(get("GET", "/?" + std::string(9000, 'q'), self()).rfind("HTTP/1.1 414 ", 0), 0u);
  // One byte past the limit and no end of head yet: the server has read it all when it answers.
  std::string endless = "GET / HTTP/1.1\r\nX-Pad: ";
  // The text already there is subtracted: 23 bytes of request line and header name plus 65,514 of
  // padding make 65,537.
  endless.append(64 * 1024 + 1 - endless.size(), 'p');
  EXPECT_EQ(request(endless).rfind("HTTP/1.1 431 ", 0), 0u);
}

// Refusals and errors too: a browser may render any answer of the origin.
TEST_F(ServeMode, EveryAnswerForbidsSniffingAndCarriesThePolicy) {
  std::string policy;
  for (const auto& field : kavo::kOriginHeaders)
    if (std::string(field.name) == "Content-Security-Policy") policy = field.value;
  // Makes sure the policy was found; with an empty one the comparisons below would prove little.
  ASSERT_NE(policy.find("script-src"), std::string::npos);
  const std::string answers[] = {
      get("GET", "/", self()),
      get("GET", "/assets/js/brand.js", self()),
      get("HEAD", "/assets/img/icon-512.png", self()),
      get("GET", "/nothing/here", self()),
      get("POST", "/", self()),
      get("GET", "/", "evil.example"),
      request("garbage\r\n\r\n"),
  };
  for (const auto& answer : answers) {
    // Keeps the line break of the last header, so the searches below, which need a break on both
    // sides, can match any whole header line after the status line.
    const std::string head = answer.substr(0, answer.find("\r\n\r\n") + 2);
    EXPECT_NE(head.find("\r\nX-Content-Type-Options: nosniff\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\nContent-Security-Policy: " + policy + "\r\n"), std::string::npos) << head;
  }
}

TEST_F(ServeMode, KeepsConnectionsAliveAndServesSeveralAtOnce) {
  // Six idle keep-alive connections must not stop a seventh from being answered.
  std::vector<int> open;
  for (int i = 0; i < 6; ++i) {
    open.push_back(connect_to_server());
    // Leaves out Connection: close, so under HTTP/1.1 the connection persists after the answer.
    // All six requests are sent before any answer is read.
    send_text(open.back(), "GET /assets/js/brand.js HTTP/1.1\r\nHost: " + self() + "\r\n\r\n");
  }
  for (int fd : open) EXPECT_EQ(body_of(read_answer(fd)), file("/assets/js/brand.js"));
  EXPECT_EQ(get("GET", "/assets/js/brand.js", self()).rfind("HTTP/1.1 200 ", 0), 0u);
  // Two requests in one write on a kept connection get two answers in order.
  send_text(open[0], "HEAD /assets/js/brand.js HTTP/1.1\r\nHost: " + self() + "\r\n\r\nGET /assets/js/brand.js HTTP/1.1\r\nHost: " + self() + "\r\n\r\n");
  EXPECT_EQ(read_answer(open[0], true).rfind("HTTP/1.1 200 ", 0), 0u);
  EXPECT_EQ(body_of(read_answer(open[0])), file("/assets/js/brand.js"));
  for (int fd : open) close(fd);
}

}  // namespace

// Pictures at /img are the picture service's, never the document: an address it may not
// fetch is refused at once, with the headers of a served picture.
TEST_F(ServeMode, PictureAddressesAreNeverTheDocument) {
  // The cases are no address, an empty one, IPv4 loopback, a local file and IPv6 loopback.
  const char* targets[] = {"/img", "/img?u=", "/img?u=http%3A%2F%2F127.0.0.1%2Fx.png", "/img?u=file%3A%2F%2F%2Fetc%2Fpasswd",
                           "/img?u=http%3A%2F%2F%5B%3A%3A1%5D%2Fx.png"};
  for (const char* target : targets) {
    const std::string answer = get("GET", target, self());
    const std::string head = answer.substr(0, answer.find("\r\n\r\n") + 2);
    EXPECT_EQ(answer.rfind("HTTP/1.1 404 ", 0), 0u) << target;
    // Stricter than the app's own policy: nothing may load except inline styles, and sandbox
    // confines the answer if a browser opens it as a page.
    EXPECT_NE(head.find("\r\nContent-Security-Policy: default-src 'none'; style-src 'unsafe-inline'; sandbox\r\n"),
              std::string::npos) << head;
    EXPECT_NE(head.find("\r\nX-Content-Type-Options: nosniff\r\n"), std::string::npos) << head;
    EXPECT_NE(body_of(answer), file("/index.html")) << target;
  }
}
