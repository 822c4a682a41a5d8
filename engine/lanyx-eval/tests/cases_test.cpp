// Every case under tests/cases: its text's expectation lines must equal what
// evaluating it gives (see case_runner.hpp for the format).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "case_runner.hpp"

namespace lanyx_eval::testing {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> case_files() {
  std::vector<fs::path> out;
  for (const auto& entry : fs::recursive_directory_iterator(LANYX_EVAL_CASES)) {
    if (entry.is_regular_file() && entry.path().extension() == ".lnx") out.push_back(entry.path());
  }
  // Directory iteration has no specified order, so sorting keeps the order of the tests stable.
  std::sort(out.begin(), out.end());
  return out;
}

// GoogleTest accepts only letters, digits and underscores here, so `set/show-rule.lnx` becomes
// `set_show_rule`. Names must also be unique: `a-b.lnx` and `a_b.lnx` would clash.
std::string test_name(const fs::path& p) {
  std::string name = fs::relative(p, LANYX_EVAL_CASES).replace_extension().string();
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

class Case : public ::testing::TestWithParam<fs::path> {};

TEST_P(Case, GivesItsExpectations) {
  std::ifstream in(GetParam());
  std::stringstream text;
  text << in.rdbuf();
  std::string name = fs::relative(GetParam(), LANYX_EVAL_CASES).string();
  std::vector<std::string> expected = expectations(text.str());
  // A case without expectations stops here, before it is evaluated. Otherwise the whole lists are
  // compared, so order and extra lines count too.
  ASSERT_FALSE(expected.empty()) << name << " states no expectation";
  EXPECT_EQ(run_case(name, text.str(), LANYX_EVAL_FIXTURES), expected) << name;
}

// The directory is listed when the test program starts, so a new case file becomes a test without
// any change here.
INSTANTIATE_TEST_SUITE_P(Cases, Case, ::testing::ValuesIn(case_files()),
                         [](const ::testing::TestParamInfo<fs::path>& info) { return test_name(info.param); });

}  // namespace
}  // namespace lanyx_eval::testing
