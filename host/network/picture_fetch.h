// The host's fetcher of outside pictures: one small HTTP pool (libsoup) behind the disk
// cache, answering the app origin's /img requests in the window and in serve mode alike.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "resolver.h"

namespace kavo {

struct PictureOptions {
  std::string cache_folder;  // <user cache>/<app id>/pictures
  // Tests only: every fetch goes through this proxy, whose certificate is accepted.
  // Empty: the system's proxy settings apply.
  std::string proxy;
};

// The cache folder of the program's pictures.
std::string picture_cache_folder(const std::string& app_id);

// Lives on the thread whose default main context is current when it is made; fetch and
// the answers run there.
class PictureService {
 public:
  explicit PictureService(const PictureOptions& options);
  ~PictureService();
  PictureService(const PictureService&) = delete;
  PictureService& operator=(const PictureService&) = delete;

  // done gets the picture (200) or a refusal (404), at once when the cache can answer.
  void fetch(const std::string& address, std::function<void(const AppAnswer&)> done);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// A PictureService on a thread of its own, for callers that wait (serve mode's connections).
class PictureThread {
 public:
  explicit PictureThread(const PictureOptions& options);
  ~PictureThread();
  AppAnswer fetch(const std::string& address);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace kavo
