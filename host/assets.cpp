/*
 * Finds a request path in a compiled-in table by exact, linear comparison and unpacks the matching
 * entry into a string.
 */
#include "assets.h"

#include <brotli/decode.h>

#include <stdexcept>

namespace kavo {

const AssetEntry* find_asset(const AssetTable& table, std::string_view path) {
  for (std::size_t i = 0; i < table.count; ++i)
    if (path == table.entries[i].path) return &table.entries[i];
  return nullptr;
}

std::string decompress(const AssetEntry& entry) {
  std::string out(entry.raw_size, '\0');
  std::size_t size = out.size();
  // BrotliDecoderDecompress needs a non-null buffer even for an empty file.
  uint8_t empty = 0;
  uint8_t* dest = out.empty() ? &empty : reinterpret_cast<uint8_t*>(&out[0]);
  // size goes in as the buffer's capacity and comes back as the bytes written, so a stream that
  // unpacks short of raw_size is refused too.
  if (BrotliDecoderDecompress(entry.size, entry.data, &size, dest) != BROTLI_DECODER_RESULT_SUCCESS ||
      size != entry.raw_size)
    throw std::runtime_error(std::string("damaged asset: ") + entry.path);
  return out;
}

}  // namespace kavo
