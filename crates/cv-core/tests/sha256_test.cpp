/*
 * Checks SHA-256 hashing of strings, split updates and files against known digests, and the error
 * text for a file that cannot be opened.
 */
#include "cv_core/sha256.hpp"

#include <gtest/gtest.h>

#include <fstream>

TEST(Sha256, KnownVectorsAndIncrementalUpdates) {
  EXPECT_EQ(cv_core::sha256_hex(std::string_view("")),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(cv_core::sha256_hex(std::string_view("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Feeding "a" then "bc" must give the digest of "abc", so chunk boundaries cannot affect the
  // result.
  cv_core::Sha256 h;
  h.update(std::string_view("a"));
  h.update(std::string_view("bc"));
  EXPECT_EQ(cv_core::to_hex(h.finish()), cv_core::sha256_hex(std::string_view("abc")));
}

TEST(Sha256, FilesAndMissingFiles) {
  auto path = std::filesystem::temp_directory_path() / ("cv_sha_" + std::to_string(getpid()));
  { std::ofstream(path) << "abc"; }
  auto r = cv_core::sha256_file_hex(path);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, cv_core::sha256_hex(std::string_view("abc")));
  std::filesystem::remove(path);
  // The path was just removed, so the open fails with ENOENT, which is 2.
  auto missing = cv_core::sha256_file_hex(path);
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().display().find("(os error 2)"), std::string::npos);
}
