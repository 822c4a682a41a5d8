/*
 * Serves front-end files from a table of Brotli-compressed entries. serve() turns a request path
 * into candidate keys, decompresses the first one found and adds its content type, and for HTML
 * also a content security policy made of fixed directives and the stored hashes. Nothing is
 * cached, so each request decompresses its file again.
 */
#include "corvane_app/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>

namespace corvane_app::assets {

// Compares endings with case, so ".HTML" falls through to the binary default. No ending in the
// table is the tail of another, which leaves the order of the entries free.
std::string_view content_type(std::string_view key) {
  struct Type {
    std::string_view extension, type;
  };
  static constexpr Type kTypes[] = {
      {".html", "text/html"}, {".js", "text/javascript"},    {".mjs", "text/javascript"},
      {".css", "text/css"},   {".json", "application/json"}, {".svg", "image/svg+xml"},
      {".png", "image/png"},  {".ico", "image/x-icon"},      {".woff2", "font/woff2"},
      {".woff", "font/woff"}, {".txt", "text/plain"},        {".map", "application/json"},
  };
  for (const auto& t : kTypes) {
    if (key.ends_with(t.extension)) return t.type;
  }
  return "application/octet-stream";
}

// Script hashes extend script-src, and the other hashes extend style-src. Browsers that support
// hashes ignore 'unsafe-inline' in a directive that also lists a hash, so adding a style hash
// changes how inline styles are treated on that page.
std::string policy_header(std::string_view connect_src, std::span<const CspHash> hashes) {
  std::string scripts = "'self'", styles = "'self' 'unsafe-inline'";
  for (const auto& h : hashes) {
    std::string& sources = h.kind == HashKind::Script ? scripts : styles;
    sources += ' ';
    sources += h.source;
  }
  std::string policy;
  auto add = [&](std::string_view directive, std::string_view sources) {
    if (!policy.empty()) policy += "; ";
    policy += directive;
    policy += ' ';
    policy += sources;
  };
  add("default-src", "'self'");
  add("script-src", scripts);
  add("style-src", styles);
  add("img-src", "'self' data:");
  add("font-src", "'self'");
  add("connect-src", connect_src);
  add("object-src", "'none'");
  add("base-uri", "'self'");
  add("form-action", "'none'");
  add("frame-ancestors", "'none'");
  return policy;
}

// The binary search needs the table sorted by key in byte order; in an unsorted table, existing
// files would seem to be missing. The result points into that table and is not a copy.
const EmbeddedFile* AssetSet::find(std::string_view key) const {
  auto files = data_.files;
  auto it = std::lower_bound(files.begin(), files.end(), key,
                             [](const EmbeddedFile& f, std::string_view k) { return f.key < k; });
  if (it == files.end() || it->key != key) return nullptr;
  return &*it;
}

namespace {

std::optional<std::string> decode(const EmbeddedFile& file) {
  std::string out(file.decoded_size, '\0');
  std::size_t size = out.size();
  auto result = BrotliDecoderDecompress(file.stored_size, file.data, &size,
                                        reinterpret_cast<uint8_t*>(out.data()));
  // `size` goes in as the buffer's capacity and comes back as the bytes written. A shorter result
  // is refused too, because the rest of the buffer would still be zeros.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || size != file.decoded_size) return std::nullopt;
  return out;
}

}  // namespace

std::optional<std::string> AssetSet::get(std::string_view key) const {
  const EmbeddedFile* file = find(key);
  if (!file) return std::nullopt;
  return decode(*file);
}

// Goes through the files in table order and skips one that can't be decompressed, so `fn` may be
// called fewer times than keys() has entries.
void AssetSet::for_each(const std::function<void(std::string_view, const std::string&)>& fn) const {
  for (const auto& file : data_.files) {
    if (auto bytes = decode(file)) fn(file.key, *bytes);
  }
}

std::vector<std::string_view> AssetSet::keys() const {
  std::vector<std::string_view> keys;
  for (const auto& file : data_.files) keys.push_back(file.key);
  return keys;
}

// `page` must be the full key with its leading slash, as serve() passes it. A page without an
// entry of its own gets just the global hashes.
std::vector<CspHash> AssetSet::csp_hashes(std::string_view page) const {
  std::vector<CspHash> hashes(data_.global_hashes.begin(), data_.global_hashes.end());
  for (const auto& p : data_.page_hashes) {
    if (p.page == page) hashes.insert(hashes.end(), p.hashes.begin(), p.hashes.end());
  }
  return hashes;
}

std::optional<std::string_view> AssetSet::shell_script(std::string_view name) const {
  for (const auto& s : data_.scripts) {
    if (s.name == name) return s.text;
  }
  return std::nullopt;
}

// For "settings" the keys tried are "/settings", "/settings.html", "/settings/index.html" and
// finally "/index.html". An empty path or bare slashes ask for the index page directly.
std::optional<AssetSet::Served> AssetSet::serve(std::string_view path,
                                                std::string_view connect_src) const {
  while (path.starts_with('/')) path.remove_prefix(1);
  std::string base = "/";
  base += path.empty() ? std::string_view("index.html") : path;
  const std::string candidates[] = {base, base + ".html", base + "/index.html", "/index.html"};
  for (std::size_t i = 0; i < std::size(candidates); ++i) {
    const EmbeddedFile* file = find(candidates[i]);
    if (!file) continue;
    auto bytes = decode(*file);
    // A file that exists but can't be decompressed ends the search, so damage is not hidden behind
    // the index page.
    if (!bytes) return std::nullopt;
    Served served;
    served.key = candidates[i];
    served.bytes = std::move(*bytes);
    served.content_type = content_type(served.key);
    if (served.key.ends_with(".html"))
      served.policy = policy_header(connect_src, csp_hashes(served.key));
    // Tells the caller that the index page stands in for a path that matched no file.
    served.fell_back = i == 3 && base != "/index.html";
    return served;
  }
  return std::nullopt;
}

}  // namespace corvane_app::assets
