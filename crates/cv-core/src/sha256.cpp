/*
 * Computes SHA-256 through OpenSSL's EVP interface and renders digests as lowercase hex. Bytes go
 * in through update in one or more pieces, finish yields the digest, and the one-shot and file
 * helpers run that same path on a local hasher.
 */
#include "cv_core/sha256.hpp"

#include <openssl/evp.h>

#include <cerrno>
#include <cstdio>

#include "cv_core/os_error.hpp"

namespace cv_core {

struct Sha256::Impl {
  EVP_MD_CTX* ctx = nullptr;
  Impl() {
    ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
  }
  ~Impl() { EVP_MD_CTX_free(ctx); }
};

Sha256::Sha256() : impl_(std::make_unique<Impl>()) {}
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::span<const uint8_t> bytes) {
  EVP_DigestUpdate(impl_->ctx, bytes.data(), bytes.size());
}

void Sha256::update(std::string_view text) {
  EVP_DigestUpdate(impl_->ctx, text.data(), text.size());
}

Sha256Digest Sha256::finish() {
  Sha256Digest out{};
  unsigned int len = 0;
  EVP_DigestFinal_ex(impl_->ctx, out.data(), &len);
  // Starts the context afresh, so the same object can hash a new message right after finish.
  EVP_DigestInit_ex(impl_->ctx, EVP_sha256(), nullptr);
  return out;
}

std::string to_hex(std::span<const uint8_t> bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    // The high nibble comes first: 0xAF gives b >> 4 = 10, 'a', then b & 15 = 15, 'f'.
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

Sha256Digest sha256(std::span<const uint8_t> bytes) {
  Sha256 h;
  h.update(bytes);
  return h.finish();
}

std::string sha256_hex(std::span<const uint8_t> bytes) { return to_hex(sha256(bytes)); }

std::string sha256_hex(std::string_view text) {
  Sha256 h;
  h.update(text);
  return to_hex(h.finish());
}

Result<std::string> sha256_file_hex(const std::filesystem::path& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return fail(Error(os_error_text(errno)).context("reading " + path.string()));
  Sha256 h;
  std::array<uint8_t, 1 << 16> buf;
  for (;;) {
    size_t n = std::fread(buf.data(), 1, buf.size(), f);
    if (n > 0) h.update(std::span<const uint8_t>(buf.data(), n));
    // A short read means end of file or an error, and ferror tells them apart. A file of exactly
    // 65536 bytes takes a second read, which returns 0.
    if (n < buf.size()) {
      if (std::ferror(f)) {
        // Saved first, because fclose may overwrite errno.
        int err = errno;
        std::fclose(f);
        return fail(Error(os_error_text(err)).context("reading " + path.string()));
      }
      break;
    }
  }
  std::fclose(f);
  return to_hex(h.finish());
}

}  // namespace cv_core
