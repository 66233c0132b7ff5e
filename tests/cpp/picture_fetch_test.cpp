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
#include <filesystem>
#include <optional>
#include <thread>

#include "network/picture_fetch.h"

namespace {

namespace fs = std::filesystem;

// Counts the bytes anyone sends to it on 127.0.0.1, answering nothing.
class Listener {
 public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd_, 8);
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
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

}  // namespace
