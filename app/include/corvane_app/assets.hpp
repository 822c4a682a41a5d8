// The embedded front end: the built files of the page, compiled into the
// program as one table of Brotli streams, and the content-security policy
// they are served under.
//
// The table is generated at build time by `corvane_pack_assets` from a folder
// of built files (any folder: the placeholder pages or the front end's build
// output), so it is constant data that lives as long as the program. Keys are
// the file's path inside that folder with a leading "/" ("/index.html",
// "/assets/app.js"), sorted bytewise so that a lookup is a binary search on
// the exact key. Nothing is cached: every `get` decodes its stream again.
//
// Beside the files the table holds the content-security hashes: the global
// list (the digests of the shell's own scripts, which the policy must allow
// on every page) and one list per HTML page (empty: our pages carry no inline
// script). All of this is immutable; any thread may read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane_app::assets {

struct EmbeddedFile {
  std::string_view key;
  const unsigned char* data;  // one Brotli stream
  std::size_t stored_size;
  std::size_t decoded_size;
};

enum class HashKind { Script, Style };

// A source expression "'sha256-<44 Base64 characters>'" (53 characters).
struct CspHash {
  HashKind kind;
  std::string_view source;
};

struct PageHashes {
  std::string_view page;
  std::span<const CspHash> hashes;
};

// A script of the shell that runs in every page, embedded as it is.
struct ShellScript {
  std::string_view name;
  std::string_view text;
};

// What the generator writes.
struct TableData {
  std::span<const EmbeddedFile> files;  // sorted by key
  std::span<const CspHash> global_hashes;
  std::span<const PageHashes> page_hashes;  // sorted by page
  std::span<const ShellScript> scripts;
};

// The content type of a key, by its extension; "application/octet-stream"
// for one we do not know.
std::string_view content_type(std::string_view key);

// The page's policy: the ten directives, with `connect_src` as the command
// transport's sources and each hash added to the script or style sources.
std::string policy_header(std::string_view connect_src, std::span<const CspHash> hashes);

// The sources of the window's command transport.
inline constexpr std::string_view kShellConnectSrc = "ipc: http://ipc.localhost";

// "'sha256-...'" for the SHA-256 digest of `text`.
std::string sha256_source(std::string_view text);

class AssetSet {
 public:
  explicit AssetSet(const TableData& data) : data_(data) {}

  // The decoded bytes of one asset; nothing when the key is not in the table
  // (or its stream is damaged, which the generator never writes).
  std::optional<std::string> get(std::string_view key) const;
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  // Every key with its decoded bytes, in key order.
  void for_each(
      const std::function<void(std::string_view key, const std::string& bytes)>& fn) const;
  std::vector<std::string_view> keys() const;
  // The global hashes followed by the page's own.
  std::vector<CspHash> csp_hashes(std::string_view page) const;
  std::optional<std::string_view> shell_script(std::string_view name) const;

  const EmbeddedFile* find(std::string_view key) const;

  // A request's answer. `fell_back` is true when the path was answered with
  // the page "/index.html" because nothing else matched; the caller notes it
  // in its debug log.
  struct Served {
    std::string key;
    std::string bytes;
    std::string_view content_type;
    std::optional<std::string> policy;  // for HTML pages
    bool fell_back = false;
  };
  // Answers a request path ("/", "/assets/app.js"): the exact key, then with
  // ".html", then with "/index.html" appended, then "/index.html" itself.
  // Nothing when even that is missing.
  std::optional<Served> serve(std::string_view path, std::string_view connect_src) const;

 private:
  const TableData& data_;
};

}  // namespace corvane_app::assets
