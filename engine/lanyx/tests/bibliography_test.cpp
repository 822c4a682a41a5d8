// Citations and bibliographies compiled end to end.
#include <gtest/gtest.h>

#include "describe.hpp"
#include "documents.hpp"

namespace lanyx {
namespace {

constexpr const char* kBib =
    "#let src = bytes(\"@book{a, title = {Alpha}, author = {Doe, Jane}, year = {2001}}\\n"
    "@book{b, title = {Beta}, author = {Roe, Rick}, year = {2002}}\\n\")\n";

TEST(Bib, Explore) {
  auto r = test_support::compile_body("width: 200pt, height: auto, margin: 10pt",
                                      std::string(kBib) + "See @a and @b.\n#bibliography(src)\n");
  auto out = test_support::print(r, [](const PagedDocument& d) { return test_support::page_runs(d); });
  std::cout << out.pages << "\n";
  for (auto& e : out.errors) std::cout << "E " << e << "\n";
  for (auto& e : out.warnings) std::cout << "W " << e << "\n";
  auto r2 = test_support::compile_body("width: 200pt, height: auto, margin: 10pt",
                                      std::string(kBib) + "See @a and @b.\n#bibliography(src, style: \"apa\")\n");
  auto out2 = test_support::print(r2, [](const PagedDocument& d) { return lanyx_layout::testing::describe(d); });
  std::cout << out2.pages << "\n";
  for (auto& e : out2.errors) std::cout << "E " << e << "\n";
  for (auto& e : out2.warnings) std::cout << "W " << e << "\n";
}

}  // namespace
}  // namespace lanyx
