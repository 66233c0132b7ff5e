// The pictures kept on disk: one file per address, named by a hash of it, least recently
// used out first once the folder holds more than its cap. Toolkit-free; safe from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace kavo {

struct KeptPicture {
  std::string address;
  bool refused = false;  // a refusal or a 404: no bytes, remembered for a while
  std::string content_type;
  std::string etag;
  std::string last_modified;
  std::int64_t stored_at = 0;  // seconds since the epoch
  std::int64_t fresh_for = 0;  // seconds
  std::string body;            // the bytes as received
};

class PictureCache {
 public:
  static constexpr std::uintmax_t kDefaultCap = 100ull * 1000 * 1000;

  // Reads what the folder holds; a folder that cannot be made or read only means nothing is kept.
  explicit PictureCache(std::filesystem::path folder, std::uintmax_t cap = kDefaultCap);

  // The kept entry of an address, which counts as its use.
  std::optional<KeptPicture> find(const std::string& address);

  // Writes the entry in place of any earlier one, then drops the least recently used until
  // the folder fits its cap. False when it could not be written (nothing is left behind).
  bool keep(const KeptPicture& picture);

  std::uintmax_t bytes() const;
  static std::string file_name(const std::string& address);

 private:
  struct Entry {
    std::uintmax_t size = 0;
    std::uint64_t used = 0;  // order of last use
  };
  void evict_to_cap();
  void forget(const std::string& name);

  std::filesystem::path folder_;
  std::uintmax_t cap_;
  mutable std::mutex mutex_;
  std::map<std::string, Entry> entries_;
  std::uintmax_t total_ = 0;
  std::uint64_t clock_ = 0;
};

}  // namespace kavo
