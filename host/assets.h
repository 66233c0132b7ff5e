// The tables compiled into the program: request path -> Brotli-compressed file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kavo {

struct AssetEntry {
  const char* path;  // "/index.html", "/assets/css/player.css", ...
  const unsigned char* data;
  std::size_t size;      // stored (compressed) bytes
  std::size_t raw_size;  // served bytes
};

struct AssetTable {
  const AssetEntry* entries;
  std::size_t count;
};

// The document and everything it loads from the app origin.
extern const AssetTable kAppAssets;
// Window icons, "/kavo-<size>.png"; empty when the build had none.
extern const AssetTable kIconAssets;

const AssetEntry* find_asset(const AssetTable& table, std::string_view path);

// Throws std::runtime_error when the stored stream is damaged.
std::string decompress(const AssetEntry& entry);

}  // namespace kavo
