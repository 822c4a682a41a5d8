// SHA-256 over OpenSSL's EVP interface, with lowercase hex output.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "cv_core/result.hpp"

namespace cv_core {

using Sha256Digest = std::array<uint8_t, 32>;

// Incremental hashing: update any number of times, then finish once.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;

  void update(std::span<const uint8_t> bytes);
  void update(std::string_view text);
  Sha256Digest finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Lowercase hex of any bytes.
std::string to_hex(std::span<const uint8_t> bytes);

Sha256Digest sha256(std::span<const uint8_t> bytes);
std::string sha256_hex(std::span<const uint8_t> bytes);
std::string sha256_hex(std::string_view text);

// Hashes a file's contents; the error names the file and the system error.
Result<std::string> sha256_file_hex(const std::filesystem::path& path);

}  // namespace cv_core
