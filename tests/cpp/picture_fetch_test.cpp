// The fetcher without a proxy: a name that resolves into the user's own machine is refused
// before any byte of the request goes out.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <gio/gio.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "network/picture_fetch.h"
#include "pictures/picture_cache.h"

namespace {

namespace fs = std::filesystem;

// A listening socket on a free port of 127.0.0.1.
int listen_on_loopback(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(fd, 8);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

// Counts the bytes anyone sends to it on 127.0.0.1, answering nothing.
class Listener {
 public:
  Listener() {
    fd_ = listen_on_loopback(port_);
    thread_ = std::thread([this] { run(); });
  }
  ~Listener() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  int port() const { return port_; }
  long received() const { return received_; }

 private:
  void run() {
    std::vector<pollfd> fds{{fd_, POLLIN, 0}};
    while (!stop_) {
      if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
      for (std::size_t i = 0; i < fds.size(); ++i) {
        if (!(fds[i].revents & POLLIN)) continue;
        if (i == 0) {
          fds.push_back({::accept(fd_, nullptr, nullptr), POLLIN, 0});
        } else {
          char buffer[4096];
          const ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
          if (n > 0) received_ += n;
          if (n <= 0) fds[i].events = 0;
        }
      }
    }
    for (std::size_t i = 1; i < fds.size(); ++i) ::close(fds[i].fd);
  }
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<long> received_{0};
  std::thread thread_;
};

bool resolves_to_loopback(const char* name) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (::getaddrinfo(name, nullptr, &hints, &found) != 0) return false;
  const bool loopback =
      (ntohl(reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr) >> 24) == 127;
  ::freeaddrinfo(found);
  return loopback;
}

TEST(PictureFetch, ANameThatResolvesToThisMachineIsRefusedBeforeAnythingIsSent) {
  const char* name = g_get_host_name();
  if (!resolves_to_loopback(name)) GTEST_SKIP() << name << " does not resolve to a loopback address here";
  g_unsetenv("http_proxy");
  g_unsetenv("https_proxy");
  g_unsetenv("all_proxy");
  const fs::path folder = fs::temp_directory_path() / ("kavo-fetch-" + std::to_string(::getpid()));
  Listener listener;
  std::optional<kavo::AppAnswer> answer;
  {
    kavo::PictureService service({folder.string(), ""});
    const std::string address = "http://" + std::string(name) + ":" + std::to_string(listener.port()) + "/logo.png";
    service.fetch(address, [&](const kavo::AppAnswer& a) { answer = a; });
    while (!answer) g_main_context_iteration(nullptr, TRUE);
  }
  EXPECT_EQ(answer->status, 404);
  EXPECT_EQ(listener.received(), 0) << "the request went out";
  fs::remove_all(folder);
}

// A proxy on 127.0.0.1 that gives every request the same answer and keeps the heads.
class ScriptedProxy {
 public:
  explicit ScriptedProxy(std::string answer) : answer_(std::move(answer)) {
    fd_ = listen_on_loopback(port_);
    thread_ = std::thread([this] { run(); });
  }
  ~ScriptedProxy() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  std::string address() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<std::string> heads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return heads_;
  }

 private:
  void run() {
    pollfd listening{fd_, POLLIN, 0};
    while (!stop_) {
      if (::poll(&listening, 1, 20) <= 0) continue;
      const int client = ::accept(fd_, nullptr, nullptr);
      std::string head;
      char buffer[4096];
      for (pollfd in{client, POLLIN, 0}; !stop_ && head.find("\r\n\r\n") == std::string::npos;) {
        if (::poll(&in, 1, 20) <= 0) continue;
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        head.append(buffer, static_cast<std::size_t>(n));
        if (head.find("\r\n\r\n") != std::string::npos) {
          {
            std::lock_guard<std::mutex> lock(mutex_);
            heads_.push_back(head);
          }
          ::send(client, answer_.data(), answer_.size(), MSG_NOSIGNAL);
        }
      }
      ::close(client);
    }
  }
  std::string answer_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> heads_;
  std::thread thread_;
};

TEST(PictureFetch, AStalePictureIsServedAtOnceAndAskedAgainWithItsValidators) {
  const fs::path folder = fs::temp_directory_path() / ("kavo-stale-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  const std::string address = "http://pictures.example/logo.png";
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  kavo::KeptPicture stale;
  stale.address = address;
  stale.content_type = "image/png";
  stale.etag = "\"v1\"";
  stale.last_modified = "Wed, 21 Oct 2015 07:28:00 GMT";
  stale.stored_at = now - 8 * 24 * 3600;
  stale.fresh_for = 7 * 24 * 3600;
  stale.body = "the kept bytes";
  ASSERT_TRUE(kavo::PictureCache(folder).keep(stale));

  ScriptedProxy proxy("HTTP/1.1 304 Not Modified\r\nCache-Control: max-age=2592000\r\nContent-Length: 0\r\n\r\n");
  kavo::PictureService service({folder.string(), proxy.address()});
  std::vector<kavo::AppAnswer> answers;
  service.fetch(address, [&](const kavo::AppAnswer& a) { answers.push_back(a); });
  ASSERT_EQ(answers.size(), 1u) << "served before any answer came";
  EXPECT_EQ(answers[0].status, 200);
  EXPECT_EQ(answers[0].body, "the kept bytes");
  EXPECT_EQ(answers[0].content_type, "image/png");

  auto refreshed = [&] {
    const auto kept = kavo::PictureCache(folder).find(address);
    return kept && kept->stored_at >= now;
  };
  bool gave_up = false;  // a bound for a fetcher that never asks again, not a wait
  const guint bound = g_timeout_add_seconds(20, [](gpointer flag) { return *static_cast<bool*>(flag) = true, G_SOURCE_REMOVE; }, &gave_up);
  while (!refreshed() && !gave_up) g_main_context_iteration(nullptr, TRUE);
  ASSERT_TRUE(refreshed()) << "asked again in the background";
  if (!gave_up) g_source_remove(bound);
  const auto heads = proxy.heads();
  ASSERT_EQ(heads.size(), 1u);
  EXPECT_EQ(heads[0].rfind("GET http://pictures.example/logo.png HTTP/1.1\r\n", 0), 0u) << heads[0];
  EXPECT_NE(heads[0].find("\r\nIf-None-Match: \"v1\"\r\n"), std::string::npos) << heads[0];
  EXPECT_NE(heads[0].find("\r\nIf-Modified-Since: Wed, 21 Oct 2015 07:28:00 GMT\r\n"), std::string::npos) << heads[0];
  const auto kept = kavo::PictureCache(folder).find(address);
  EXPECT_EQ(kept->fresh_for, 2592000);
  EXPECT_EQ(kept->body, "the kept bytes");

  // Fresh again: answered from the cache, nobody asked.
  service.fetch(address, [&](const kavo::AppAnswer& a) { answers.push_back(a); });
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[1].body, "the kept bytes");
  EXPECT_EQ(proxy.heads().size(), 1u);
  fs::remove_all(folder);
}

}  // namespace
