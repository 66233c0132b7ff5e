#include "resolver.h"

#include <stdexcept>
#include <utility>

namespace kavo {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

// Outside text reaches the document's markup, so nothing but the app's own files, the
// pinned libraries and the podcast search service's JSONP answers may run. The libraries'
// addresses are those of KAVO.libs in brand.js, the JSONP paths those of its podcastSearch
// service. Views and the map engine put custom properties and positions into style
// attributes, so inline styles stay allowed, but only as attributes. Outside pictures
// come through the app origin (/img), map tiles excepted, whose host is that of
// KAVO.services.tiles; streams and catalogue answers come from any host, plain http
// included; hls.js runs its demuxer in a worker made from a blob and plays through blob
// addresses.
const std::array<HeaderField, 3> kOriginHeaders = {{
    {"Content-Security-Policy",
     "default-src 'none'; "
     "script-src 'self' "
     "https://cdn.jsdelivr.net/npm/hls.js@1.5.13/dist/hls.min.js "
     "https://cdn.jsdelivr.net/npm/leaflet@1.9.4/dist/leaflet.js "
     "https://cdn.jsdelivr.net/npm/leaflet.markercluster@1.5.3/dist/leaflet.markercluster.js "
     "https://itunes.apple.com/search https://itunes.apple.com/lookup; "
     "style-src-elem 'self' "
     "https://cdn.jsdelivr.net/npm/leaflet@1.9.4/dist/leaflet.css "
     "https://cdn.jsdelivr.net/npm/leaflet.markercluster@1.5.3/dist/MarkerCluster.css; "
     "style-src-attr 'unsafe-inline'; "
     "img-src 'self' data: blob: https://*.basemaps.cartocdn.com; "
     "media-src 'self' http: https: blob:; "
     "connect-src 'self' http: https:; "
     "font-src 'self'; "
     "worker-src blob:; "
     "object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'"},
    {"X-Content-Type-Options", "nosniff"},
    {"Cache-Control", "no-cache"},
}};

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hex_value(text[i + 1]);
      int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::string content_type_for(std::string_view path) {
  static const struct {
    const char* suffix;
    const char* type;
  } kinds[] = {
      {".html", "text/html; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".m4a", "audio/mp4"},
      {".mp3", "audio/mpeg"},
      {".woff2", "font/woff2"},
      {".md", "text/markdown; charset=utf-8"},
  };
  for (const auto& kind : kinds)
    if (ends_with(path, kind.suffix)) return kind.type;
  return "application/octet-stream";
}

Resolved resolve(const AssetTable& table, std::string_view request_path) {
  std::string_view trimmed = request_path;
  if (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
  std::string path = percent_decode(trimmed);
  if (path.empty())
    path = "index.html";
  else if (path.front() == '/')
    path.erase(0, 1);

  const AssetEntry* entry = nullptr;
  // A decoded NUL can never name a file; such a path is simply unknown.
  if (path.find('\0') == std::string::npos) {
    const std::string key = "/" + path;
    entry = find_asset(table, key);
    if (!entry) entry = find_asset(table, key + ".html");
    if (!entry) entry = find_asset(table, key + "/index.html");
  }
  if (!entry) entry = find_asset(table, "/index.html");

  Resolved result;
  if (!entry) {
    result.error = "asset not found: " + path;
    return result;
  }
  result.ok = true;
  result.path = entry->path;
  result.content_type = content_type_for(result.path);
  result.body = decompress(*entry);
  return result;
}

AppAnswer app_answer(const AssetTable& table, std::string_view request_path) {
  const char* kText = "text/plain; charset=utf-8";
  Resolved found;
  try {
    found = resolve(table, request_path);
  } catch (const std::exception&) {
    return {500, "Internal Server Error", kText, "damaged asset\n"};
  }
  if (!found.ok) return {404, "Not Found", kText, found.error + "\n"};
  return {200, "OK", found.content_type, std::move(found.body)};
}

}  // namespace kavo
