// The fake world's proxy as a child process, for tests of the host's own web reading; it
// logs every request it answers on stderr.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>

#include <csignal>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kavo {

// The constructor blocks until the script's first line arrives, so address() is settled before a
// test uses it. It stays empty when the spawn fails or that line lacks the mark.
class World {
 public:
  World() {
    const std::string build = g_path_get_dirname(KAVO_BINARY);
    g_setenv("KAVO_BUILD_DIR", build.c_str(), TRUE);
    const std::string script = std::string(KAVO_SOURCE_DIR) + "/tests/world/serve.js";
    const gchar* argv[] = {"node", script.c_str(), "--port", "0", nullptr};
    gint out = -1, err = -1;
    GError* error = nullptr;
    if (!g_spawn_async_with_pipes(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &pid_, nullptr, &out,
                                  &err, &error)) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
      return;
    }
    const std::string first = read_line(out);
    const std::string mark = "World proxy ";
    if (first.rfind(mark, 0) == 0) address_ = first.substr(mark.size());
    close(out);
    // Reading stderr on a thread of its own keeps the pipe from filling up, which would block the
    // child. End of file gives an empty line, and that ends the loop.
    requests_ = std::thread([this, err] {
      for (std::string line; !(line = read_line(err)).empty();) {
        std::lock_guard<std::mutex> hold(lock_);
        lines_.push_back(line);
      }
      close(err);
    });
  }

  ~World() {
    // The signal has to come before the join: the thread runs until end of file, which comes once
    // the child's exit closes its stderr.
    if (pid_) kill(pid_, SIGTERM);
    if (requests_.joinable()) requests_.join();
    if (pid_) g_spawn_close_pid(pid_);
  }

  const std::string& address() const { return address_; }

  // Whole lines are compared, so the same address with another query is not counted.
  int requests_for(const std::string& url) {
    std::lock_guard<std::mutex> hold(lock_);
    int n = 0;
    for (const std::string& line : lines_) n += line == "GET " + url;
    return n;
  }

 private:
  static std::string read_line(int fd) {
    std::string line;
    char c;
    while (read(fd, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }

  // Zero means no child. The destructor checks it because kill with 0 would signal the test's own
  // process group.
  GPid pid_ = 0;
  std::string address_;
  std::thread requests_;
  std::mutex lock_;
  std::vector<std::string> lines_;
};

}  // namespace kavo
