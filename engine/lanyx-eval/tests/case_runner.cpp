/*
 * Evaluates one case and turns its outcome into lines that can be compared with the expectations
 * written in its text. `run_case` prepares the source, fills a fresh test world with the fixtures
 * and the case, evaluates it, and renders the value or the errors, followed by the warnings. The
 * number of lines added in front of the case is passed down to the position helpers, so reported
 * lines match the case file. The library is built once and shared between cases, while world and
 * engine are new for each run.
 */
#include "case_runner.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "lanyx_eval/eval.hpp"
#include "lanyx_library/foundations/leaf_elems.hpp"
#include "lanyx_library/library.hpp"
#include "lanyx_syntax/path.hpp"
#include "lanyx_testing/test_world.hpp"
#include "lanyx_utils/panic.hpp"

namespace lanyx_eval::testing {

namespace fd = lanyx_library::foundations;
using lanyx_library::diag::SourceDiagnostic;
using lanyx_syntax::FileId;
using lanyx_syntax::Source;

namespace {

// Comment text that starts with none of these, such as the mode line, isn't an expectation.
constexpr std::string_view kTags[] = {"expect:", "error:", "warning:", "hint:", "|"};

// A value's repr, its further lines marked as continuations.
void render_value(std::vector<std::string>& out, std::string_view repr) {
  // Only the first line gets the `expect: ` tag. A repr of the three lines `(`, `  1,` and `)`
  // gives `expect: (`, `|   1,` and `| )`.
  std::string tag = "expect: ";
  while (true) {
    size_t nl = repr.find('\n');
    out.push_back(tag + std::string(repr.substr(0, nl)));
    if (nl == std::string_view::npos) break;
    repr.remove_prefix(nl + 1);
    tag = "| ";
  }
}

// The library the cases run against: the standard library as the builder
// makes it, plus the elements markup builds whose own subsystems do not bind
// them yet.
const lanyx_library::Library& case_library() {
  static const lanyx_library::Library library = [] {
    lanyx_library::Library built = lanyx_library::LibraryBuilder(routines()).build();
    auto add = [](fd::Scope& scope, std::string_view name, fd::Value value) {
      // A name the builder already binds is kept, so these additions only fill gaps.
      if (!scope.get(name)) scope.define(name, std::move(value));
    };
    fd::Scope global = built.global.scope();
    add(global, "raw", fd::Value::func(fd::Func::element(&fd::RawElem::VTABLE)));
    fd::Scope math = built.math.scope();
    fd::Module global_module(fd::Str("global"), std::move(global));
    fd::Module math_module(fd::Str("math"), std::move(math));
    // `std` has to refer to the extended global module, not the builder's, and must be made before
    // that module is moved into the library below.
    fd::Binding std_binding = fd::Binding::detached(fd::Value::module(global_module));
    lanyx_library::Library out{std::move(global_module), std::move(math_module), std::move(std_binding), &routines()};
    // The initializer above doesn't cover the rules, so they are carried over separately.
    out.rules = built.rules;
    return out;
  }();
  return library;
}

// Lines and columns are looked up from 0 and printed from 1. With an offset of 1, the first line
// of a wrapped case has index 1 and prints as 1 + 1 - 1 = 1. A span that can't be resolved gives
// `?:?`.
std::string line_col(const Source& source, lanyx_syntax::Span span, size_t line_offset) {
  auto range = source.range(span.number());
  if (!range) return "?:?";
  auto line = source.lines().byte_to_line(range->start);
  auto column = source.lines().byte_to_column(range->start);
  if (!line || !column) return "?:?";
  return std::to_string(*line + 1 - line_offset) + ":" + std::to_string(*column + 1);
}

// "line:column" in the case itself, "path:line:column" in another file (a
// source, or data whose error points at a position in its bytes).
std::string position(const lanyx_testing::TestWorld& world, const Source& source, const lanyx_syntax::DiagSpan& at,
                     size_t line_offset) {
  lanyx_syntax::Span span = at.span;
  if (span.is_detached() || !span.id()) return "?:?";
  if (*span.id() == source.id()) return line_col(source, span, line_offset);
  std::string path = span.id()->path().path.as_str();
  auto other = world.source(*span.id());
  // Only the case itself is wrapped, so other files use an offset of 0. If the file isn't a source
  // or the span has no range in it, the raw bytes are tried below.
  if (other && other->range(span.number())) return path + ":" + line_col(*other, span, 0);
  // The lookup supplies no source for any file, so a range can only come from the diagnostic span
  // itself.
  auto range = lanyx_syntax::resolve_range(at, [](lanyx_syntax::FileId) -> const Source* { return nullptr; });
  auto bytes = world.file(*span.id());
  if (!range || !bytes) return "?:?";
  std::span<const uint8_t> data = bytes->view();
  lanyx_syntax::Lines lines{std::string(reinterpret_cast<const char*>(data.data()), data.size())};
  auto line = lines.byte_to_line(range->start);
  auto column = lines.byte_to_column(range->start);
  if (!line || !column) return "?:?";
  return path + ":" + std::to_string(*line + 1) + ":" + std::to_string(*column + 1);
}

void render(std::vector<std::string>& out, const lanyx_testing::TestWorld& world, const Source& source,
            const SourceDiagnostic& d, size_t line_offset) {
  std::string tag = d.severity == lanyx_library::diag::Severity::Error ? "error: " : "warning: ";
  out.push_back(tag + position(world, source, d.span, line_offset) + ": " + d.message);
  for (const std::string& h : d.hints) out.push_back("hint: " + h);
}

// Every file under `root` enters the world: "@ns/name/1.0.0/..." as the
// files of package @ns/name:1.0.0, everything else at its project path.
void add_fixtures(lanyx_testing::TestWorld& world, const std::string& root) {
  namespace fs = std::filesystem;
  // Without a fixture directory the world simply gets no extra files.
  if (root.empty() || !fs::is_directory(root)) return;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::string rel = fs::relative(entry.path(), root).generic_string();
    FileId id = lanyx_testing::TestWorld::id("/" + rel);
    if (rel.starts_with("@")) {
      std::vector<std::string> parts;
      // Splits off the first three path components. For `@ns/name/1.0.0/src/a.lnx` they are `@ns`,
      // `name` and `1.0.0`; their lengths plus three slashes make 3 + 4 + 5 + 3 = 15, so `rest` is
      // `src/a.lnx` and the package is `@ns/name:1.0.0`. The path must have at least three
      // slashes.
      for (size_t at = 0; parts.size() < 3;) {
        size_t slash = rel.find('/', at);
        parts.push_back(rel.substr(at, slash - at));
        at = slash + 1;
      }
      std::string rest = rel.substr(parts[0].size() + parts[1].size() + parts[2].size() + 3);
      auto spec = lanyx_syntax::PackageSpec::from_str(parts[0] + "/" + parts[1] + ":" + parts[2]);
      id = lanyx_testing::TestWorld::package_id(*spec, "/" + rest);
    }
    // The extension decides whether a fixture can be parsed as source or is only served as bytes.
    if (entry.path().extension() == ".lnx") {
      world.add_source(id, bytes.str());
    } else {
      world.add_file(id, bytes.str());
    }
  }
}

}  // namespace

// An expectation may follow code on the same line, since the first `// ` is searched for anywhere
// in it. No tag is a prefix of another, so a line is added at most once.
std::vector<std::string> expectations(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    size_t at = line.find("// ");
    if (at == std::string::npos) continue;
    std::string rest = line.substr(at + 3);
    for (std::string_view tag : kTags) {
      if (rest.rfind(tag, 0) == 0) out.push_back(rest);
    }
  }
  return out;
}

std::vector<std::string> run_case(const std::string& name, const std::string& text, const std::string& fixtures) {
  bool markup = text.find("// mode: markup") != std::string::npos;
  size_t line_offset = markup ? 0 : 1;
  // The opening adds exactly one line, which `line_offset` takes away again, and leaves columns
  // untouched. The closing brace needs its own line, or a line comment at the end of the case
  // would swallow it.
  std::string source_text = markup ? text : "#let result = {\n" + text + "\n}";
  FileId id = lanyx_testing::TestWorld::id("/" + name);
  Source source(id, source_text);

  lanyx_testing::TestWorld world(case_library());
  add_fixtures(world, fixtures);
  // Uses the same id and text as `source`. It comes after the fixtures, which are added under ids
  // from their own relative paths.
  world.add_source(id, source_text);
  lanyx_library::Engine engine = world.engine();
  std::vector<std::string> out;
  try {
    auto module = eval(engine, **engine.library, source);
    if (module) {
      if (markup) {
        render_value(out, module->content().repr().view());
      } else {
        const fd::Binding* result = module->scope().get("result");
        render_value(out, result ? result->read().repr().view() : "<no result>");
      }
    } else {
      // A failed evaluation can yield several errors, rendered in the order they were returned.
      for (const SourceDiagnostic& d : module.error()) render(out, world, source, d, line_offset);
    }
  } catch (const lanyx_utils::InternalError& e) {
    out.push_back(std::string("internal error: ") + e.what());
  }
  // Warnings come last whether evaluation succeeded or not, so a case file must state them after
  // its value or errors.
  for (const SourceDiagnostic& w : engine.warnings()) render(out, world, source, w, line_offset);
  return out;
}

}  // namespace lanyx_eval::testing
