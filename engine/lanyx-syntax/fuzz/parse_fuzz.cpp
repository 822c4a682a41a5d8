// Fuzz entry for the parser: any bytes, in all three modes, must give a tree
// that spells out the input, and a numbered source whose nodes are all
// found again by their numbers. Built with libFuzzer when CORVANE_FUZZ is on
// (scripts/fuzz); in every build, the shared replay main (cmake/fuzz/) feeds
// it the committed corpus under CTest.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string_view>

#include "lanyx_syntax/linked.hpp"
#include "lanyx_syntax/parser.hpp"
#include "lanyx_syntax/path.hpp"
#include "lanyx_syntax/source.hpp"

namespace {

void require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "parse_fuzz: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lanyx_syntax;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  require(parse(text).full_text() == text, "markup tree is not lossless");
  require(parse_code(text).full_text() == text, "code tree is not lossless");
  require(parse_math(text).full_text() == text, "math tree is not lossless");

  static const FileId id = *FileId::make(RootedPath(ProjectRoot{}, *VirtualPath::from_str("/fuzz.lnx")));
  Source source(id, std::string(text));
  LinkedNode root(source.root());
  std::function<void(const LinkedNode&)> walk = [&](const LinkedNode& node) {
    auto found = root.find_number(node->span().number());
    require(found && found->offset() == node.offset() && &found->get() == &node.get(),
            "a node is not found by its number");
    for (const auto& child : node.children()) walk(child);
  };
  walk(root);
  (void)source.root().errors_and_warnings();
  return 0;
}
