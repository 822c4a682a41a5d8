// The embedded hyphenation dictionaries against libhyphen's own load of the
// pattern files they were compiled from: every pattern's letters, alone, in
// pairs and joined by the characters that forbid hyphenation, must get the
// same points and the same replacements (non-standard patterns) from both.
#include "hyphen_dict.hpp"

#include <gtest/gtest.h>
#include <hyphen.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "hyphen_sources.hpp"

// libhyphen loses a few hundred bytes loading some pattern files (German's)
// and a few hyphenating some compounds; the leak checker of sanitizer builds
// is not to report them.
#if defined(__SANITIZE_ADDRESS__)
#define LANYX_LEAK_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LANYX_LEAK_CHECKS 1
#endif
#endif
#ifdef LANYX_LEAK_CHECKS
#include <sanitizer/lsan_interface.h>
#endif

namespace lanyx_layout::inline_ {
namespace {

struct LibhyphenLeaks {
  LibhyphenLeaks() {
#ifdef LANYX_LEAK_CHECKS
    __lsan_disable();
#endif
  }
  ~LibhyphenLeaks() {
#ifdef LANYX_LEAK_CHECKS
    __lsan_enable();
#endif
  }
};

struct Points {
  int status = 0;
  std::string hyphens;
  std::vector<std::optional<std::string>> rep;
  std::vector<int> pos, cut;
  friend bool operator==(const Points&, const Points&) = default;
};

// As the paragraph layout calls it: left and right minimums of two.
Points points(const HyphenDict* dict, const std::string& word) {
  Points p;
  std::vector<char> hyphens(word.size() + 5);
  char** rep = nullptr;
  int* pos = nullptr;
  int* cut = nullptr;
  p.status = hnj_hyphen_hyphenate3(const_cast<HyphenDict*>(dict), word.data(), int(word.size()), hyphens.data(),
                                   nullptr, &rep, &pos, &cut, 2, 2, 2, 2);
  p.hyphens.assign(hyphens.data(), word.size());
  if (rep) {
    for (size_t i = 0; i < word.size(); ++i) {
      p.rep.push_back(rep[i] ? std::optional<std::string>(rep[i]) : std::nullopt);
      free(rep[i]);
      p.pos.push_back(pos[i]);
      p.cut.push_back(cut[i]);
    }
  }
  free(rep);
  free(pos);
  free(cut);
  return p;
}

// The letters of every pattern line of a pattern file, in the file's own
// charset: digits, dots and the replacement after "/" removed.
std::vector<std::string> pattern_words(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  std::getline(in, line);  // the charset
  std::vector<std::string> words;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '%' || line[0] == '#') continue;
    if (std::isupper(static_cast<unsigned char>(line[0]))) continue;  // a directive
    std::string word;
    for (char c : line) {
      if (c == '/' || c == ' ' || c == '\t') break;
      if ((c >= '0' && c <= '9') || c == '.') continue;
      word.push_back(c);
    }
    if (!word.empty()) words.push_back(word);
  }
  return words;
}

TEST(HyphenDictionaries, EveryEmbeddedLanguageHasItsSourceFile) {
  std::vector<std::string> sources;
  for (const HyphenSource& s : kHyphenSources) sources.emplace_back(s.code);
  EXPECT_EQ(hyphen_languages(), sources);
  // The languages whose patterns exercise compound levels, forbidden
  // sequences and replacements are among them.
  for (const char* code : {"de", "hu", "ca", "en"}) EXPECT_TRUE(has_hyphen_dictionary(code)) << code;
  EXPECT_FALSE(has_hyphen_dictionary("xx"));
  EXPECT_EQ(hyphen_dictionary("xx"), nullptr);
}

TEST(HyphenDictionaries, AgreeWithLibhyphenOnEveryPattern) {
  size_t replaced = 0;
  for (const HyphenSource& source : kHyphenSources) {
    SCOPED_TRACE(source.code);
    const HyphenDict* embedded = hyphen_dictionary(source.code);
    ASSERT_NE(embedded, nullptr);
    LibhyphenLeaks unchecked;
    HyphenDict* reference = hnj_hyphen_load(source.path);
    ASSERT_NE(reference, nullptr) << source.path;
    size_t levels = 0, embedded_levels = 0;
    for (const HyphenDict* d = reference; d; d = d->nextlevel) ++levels;
    for (const HyphenDict* d = embedded; d; d = d->nextlevel) ++embedded_levels;
    EXPECT_EQ(embedded_levels, levels);
    EXPECT_STREQ(embedded->cset, reference->cset);

    std::vector<std::string> letters = pattern_words(source.path);
    ASSERT_GT(letters.size(), 10u);
    std::vector<std::string> words;
    for (size_t i = 0; i < letters.size(); ++i) {
      const std::string& next = letters[(i + 1) % letters.size()];
      words.push_back(letters[i]);
      words.push_back(letters[i] + next);
      if (i % 16 == 0) {
        words.push_back(letters[i] + "-" + next);
        words.push_back(letters[i] + "'" + next);
      }
    }
    size_t mismatches = 0;
    for (const std::string& w : words) {
      Points want = points(reference, w);
      Points got = points(embedded, w);
      for (const auto& r : want.rep) replaced += r.has_value();
      if (got != want && ++mismatches <= 5)
        ADD_FAILURE() << "\"" << w << "\": " << got.hyphens << " against " << want.hyphens;
    }
    EXPECT_EQ(mismatches, 0u) << "of " << words.size() << " words";
    hnj_hyphen_free(reference);
  }
  // The non-standard patterns were reached and agreed.
  EXPECT_GT(replaced, 100u);
}

}  // namespace
}  // namespace lanyx_layout::inline_
