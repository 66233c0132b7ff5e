/*
 * Keeps pictures as files in a folder and an index of their sizes and order of use in memory. The
 * constructor rebuilds the index from the folder; after that find and keep update files and index
 * together under one mutex. The private helpers evict_to_cap and forget take no lock themselves,
 * so their callers must hold it, except in the constructor.
 */
#include "picture_cache.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

namespace kavo {

namespace fs = std::filesystem;

namespace {

constexpr char kSuffix[] = ".pic";

// An entry's file: one line of JSON about it, then the bytes as received.
std::string serialise(const KeptPicture& p) {
  const nlohmann::json meta = {{"address", p.address},     {"refused", p.refused},   {"type", p.content_type},
                               {"etag", p.etag},           {"modified", p.last_modified},
                               {"stored", p.stored_at},    {"fresh", p.fresh_for}};
  // Without indentation, and with line breaks inside strings escaped, the JSON stays on one line,
  // so the first break in the file ends it. Invalid UTF-8 is replaced instead of throwing.
  return meta.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n" + p.body;
}

std::optional<KeptPicture> parse(const std::string& bytes) {
  const auto end = bytes.find('\n');
  if (end == std::string::npos) return std::nullopt;
  // With exceptions off, bad JSON gives a discarded value, which is not an object.
  const auto meta = nlohmann::json::parse(bytes.substr(0, end), nullptr, false);
  if (!meta.is_object()) return std::nullopt;
  KeptPicture p;
  try {
    // A missing field or one of the wrong type throws, and the whole entry counts as unreadable.
    p.address = meta.at("address").get<std::string>();
    p.refused = meta.at("refused").get<bool>();
    p.content_type = meta.at("type").get<std::string>();
    p.etag = meta.at("etag").get<std::string>();
    p.last_modified = meta.at("modified").get<std::string>();
    p.stored_at = meta.at("stored").get<std::int64_t>();
    p.fresh_for = meta.at("fresh").get<std::int64_t>();
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
  p.body = bytes.substr(end + 1);
  return p;
}

bool is_entry_name(const std::string& name) {
  // sizeof counts the terminator, so the length is 16 + 5 - 1 = 20. The first character that is
  // not a hex digit must be the suffix's dot.
  return name.size() == 16 + sizeof kSuffix - 1 && name.compare(16, std::string::npos, kSuffix) == 0 &&
         name.find_first_not_of("0123456789abcdef") == 16;
}

}  // namespace

std::string PictureCache::file_name(const std::string& address) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a; the address inside settles a clash
  // The product wraps modulo 2^64 by design. An empty address keeps the starting value and gives
  // cbf29ce484222325.pic.
  for (unsigned char c : address) hash = (hash ^ c) * 1099511628211ull;
  char name[17];
  std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
  return std::string(name) + kSuffix;
}

PictureCache::PictureCache(fs::path folder, std::uintmax_t cap) : folder_(std::move(folder)), cap_(cap) {
  std::error_code error;
  fs::create_directories(folder_, error);
  struct Found {
    std::string name;
    std::uintmax_t size;
    fs::file_time_type when;
  };
  std::vector<Found> found;
  for (fs::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    std::error_code ignored;
    // A temporary file found here was left by a write that never reached its rename.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) fs::remove(it->path(), ignored);
    if (!is_entry_name(name)) continue;
    const auto size = it->file_size(ignored);
    if (!ignored) found.push_back({name, size, it->last_write_time(ignored)});
  }
  // The files' times keep the order of use from one run to the next.
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.when < b.when; });
  for (const auto& f : found) {
    // Oldest first, so the oldest file gets use number 1 and is the first to go.
    entries_[f.name] = {f.size, ++clock_};
    total_ += f.size;
  }
  evict_to_cap();
}

std::optional<KeptPicture> PictureCache::find(const std::string& address) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string name = file_name(address);
  auto it = entries_.find(name);
  if (it == entries_.end()) return std::nullopt;
  std::ifstream in(folder_ / name, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that has vanished reads as empty, fails to parse and is dropped from the index like a
  // damaged one.
  auto kept = in.bad() ? std::nullopt : parse(bytes);
  if (!kept) {
    forget(name);
    return std::nullopt;
  }
  // Two addresses share this hash: the file belongs to the other one, so it stays and its use is
  // not counted.
  if (kept->address != address) return std::nullopt;
  it->second.used = ++clock_;
  std::error_code ignored;
  fs::last_write_time(folder_ / name, fs::file_time_type::clock::now(), ignored);
  return kept;
}

bool PictureCache::keep(const KeptPicture& picture) {
  const std::string bytes = serialise(picture);
  // An entry larger than the whole cap would push out everything, itself included. An earlier
  // entry for the address stays.
  if (bytes.size() > cap_) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string name = file_name(picture.address);
  // Written beside the target and renamed over it, so a write cut short never leaves half an entry
  // under the real name.
  const fs::path temporary = folder_ / (name + ".tmp");
  std::error_code error;
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes, so a full disk can still show up here and must be checked before the
    // rename.
    out.close();
    if (!out) error = std::make_error_code(std::errc::io_error);
  }
  if (!error) fs::rename(temporary, folder_ / name, error);
  if (error) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return false;
  }
  auto& entry = entries_[name];
  // A new name starts with size 0. Replacing 200 bytes by 300 in a total of 500 gives 600.
  total_ = total_ - entry.size + bytes.size();
  entry = {bytes.size(), ++clock_};
  // The entry just written has the highest use number and fits the cap alone, so it survives.
  evict_to_cap();
  return true;
}

std::uintmax_t PictureCache::bytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return total_;
}

void PictureCache::evict_to_cap() {
  while (total_ > cap_ && !entries_.empty()) {
    auto oldest = std::min_element(entries_.begin(), entries_.end(),
                                   [](const auto& a, const auto& b) { return a.second.used < b.second.used; });
    forget(oldest->first);
  }
}

// evict_to_cap passes the map's own key as name, so name must not be read after the erase.
void PictureCache::forget(const std::string& name) {
  auto it = entries_.find(name);
  if (it == entries_.end()) return;
  std::error_code ignored;
  fs::remove(folder_ / name, ignored);
  total_ -= it->second.size;
  entries_.erase(it);
}

}  // namespace kavo
