// Citation styles: casting a style argument, and loading built-in styles and
// CSL files.
#include "lanyx_library/model/csl_style.hpp"

#include <mutex>

#include "lanyx_csl/archive.hpp"
#include "lanyx_library/engine.hpp"
#include "lanyx_library/foundations/repr.hpp"
#include "lanyx_library/loading/codecs.hpp"
#include "lanyx_utils/memo.hpp"

namespace lanyx_library::model::bibliography {

using foundations::Value;

namespace {

// The tags that keep the identity hashes of the two kinds of style apart.
constexpr uint64_t kArchivedTag = 0x6373'6c2d'6172'6368ULL;
constexpr uint64_t kDataTag = 0x6373'6c2d'6461'7461ULL;

struct OldName {
  std::string_view old_name, current;
};
// The lookup compares the whole string with the left column. The right column must hold a name
// that `BuiltinStyle::by_name` knows, or the old name is reported as an unknown style.
constexpr OldName kOldNames[] = {
    {"mla-8", "modern-language-association"},
    {"modern-language-association-8", "modern-language-association"},
    {"vancouver", "nlm-citation-sequence"},
    {"vancouver-superscript", "nlm-citation-sequence-superscript"},
    {"chicago-fullnotes", "chicago-notes"},
    {"council-of-science-editors", "cse-citation-sequence-brackets-8th-edition"},
    {"council-of-science-editors-author-date", "cse-name-year"},
    {"modern-humanities-research-association", "modern-humanities-research-association-notes"},
};

// Whether a style argument names a file: its last path component (trailing
// separators and "." components aside) is an ordinary name with a dot after
// its first character.
bool looks_like_path(std::string_view s) {
  // "styles/a.csl/" ends in the component "a.csl" and counts as a path, while "apa" has no dot and
  // is taken as a style name. Empty strings, "./" and "a/.." give false.
  std::string_view last;
  bool have = false;
  size_t i = 0;
  // `<=` lets the last component be handled even when it is empty. With no separator left, `j`
  // becomes the size and `i` moves one past it, which ends the loop.
  while (i <= s.size()) {
    size_t j = s.find('/', i);
    if (j == std::string_view::npos) j = s.size();
    std::string_view part = s.substr(i, j - i);
    if (!part.empty() && part != ".") {
      last = part;
      have = true;
    }
    i = j + 1;
  }
  if (!have || last == "..") return false;
  // The search starts at the second character, so a leading dot alone does not count: ".hidden" is
  // no path, ".a.csl" is.
  size_t dot = last.find('.', 1);
  return dot != std::string_view::npos;
}

struct StyleKey {
  size_t index;
  template <class H>
  void hash_into(H& h) const {
    h.write_usize(index);
  }
};
// Holds a reference, so a key must not outlive the bytes it was made from. Hashing uses the digest
// of the data, or 0 when there is none.
struct BytesKey {
  const foundations::Bytes& bytes;
  template <class H>
  void hash_into(H& h) const {
    h.write_u128(bytes.data ? bytes.data->digest() : 0);
  }
};

}  // namespace

// Only the index is kept, and the other methods rebuild the library's style object from it.
// Aliases of one style therefore give equal indices.
std::optional<BuiltinStyle> BuiltinStyle::by_name(std::string_view name) {
  auto found = lanyx_csl::BuiltinStyle::by_name(name);
  if (!found) return std::nullopt;
  return BuiltinStyle(found->index());
}

std::vector<std::string_view> BuiltinStyle::names() const {
  auto names = lanyx_csl::BuiltinStyle(index_).names();
  return {names.begin(), names.end()};
}

const std::string& BuiltinStyle::title() const { return lanyx_csl::BuiltinStyle(index_).title(); }

// Sources of different kinds are unequal even if they would load the same style, such as a path
// and the bytes of that file.
bool operator==(const CslSource& a, const CslSource& b) {
  if (a.v.index() != b.v.index()) return false;
  if (a.is_named()) return a.named() == b.named();
  const auto& x = a.data();
  const auto& y = b.data();
  if (x.v.index() != y.v.index()) return false;
  if (x.is_path()) return x.path() == y.path();
  // Bytes count as equal when their hashes match; the contents are not compared directly.
  return lanyx_utils::hash::hash128(BytesKey{x.bytes()}) == lanyx_utils::hash::hash128(BytesKey{y.bytes()});
}

// A built-in style turns into the last of its names, which need not be the one the script wrote.
// The list must not be empty, as `back` is called unchecked.
Value into_value(const CslSource& s) {
  if (!s.is_named()) return s.data().into_value();
  auto names = s.named().style.names();
  return Value::str(lanyx_utils::Str(names.back()));
}

Value into_value(const StyleValue& s) { return into_value(s.source); }

// Cached by index, so repeated calls share one style object. The identity hash covers the tag and
// the index, not the contents of the style.
CslStyle CslStyle::from_archived(BuiltinStyle style) {
  static lanyx_utils::memo::Cache<CslStyle, StyleKey> cache("CslStyle::from_archived");
  return cache.call(
      [](StyleKey k) {
        lanyx_csl::BuiltinStyle s(k.index);
        lanyx_utils::hash::StableHasher h;
        h.write_u64(kArchivedTag);
        h.write_usize(k.index);
        return CslStyle(h.finish128(), std::make_shared<const lanyx_csl::Style>(s.style()));
      },
      StyleKey{style.index()});
}

// The cache holds the whole result, so a failure for given bytes is remembered just like a parsed
// style.
diag::Result<CslStyle, loading::LoadError> CslStyle::from_data(const foundations::Bytes& bytes) {
  using Out = diag::Result<CslStyle, loading::LoadError>;
  static lanyx_utils::memo::Cache<Out, BytesKey> cache("CslStyle::from_data");
  return cache.call(
      [](const BytesKey& k) -> Out {
        auto data = k.bytes.view();
        // Must come before the bytes are viewed as text, since the parser is handed that view
        // directly.
        if (auto bad = loading::utf8_error(data)) return diag::fail(std::move(*bad));
        std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
        auto parsed = lanyx_csl::parse_style(text);
        if (auto* err = std::get_if<lanyx_csl::ParseError>(&parsed)) {
          return diag::fail(
              loading::LoadError{"failed to load CSL style (" + err->display() + ")", loading::TextPos::none(), {}});
        }
        // The identity comes from the raw bytes, not the parsed style: two files that differ only
        // in whitespace get different identities.
        lanyx_utils::hash::StableHasher h;
        h.write_u64(kDataTag);
        h.write_usize(data.size());
        h.write_bytes(data.data(), data.size());
        return CslStyle(h.finish128(),
                        std::make_shared<const lanyx_csl::Style>(std::get<lanyx_csl::Style>(std::move(parsed))));
      },
      BytesKey{bytes});
}

diag::SourceResult<StyleValue> CslStyle::load(Engine& engine, const lanyx_syntax::Spanned<CslSource>& source) {
  const CslSource& s = source.v;
  if (s.is_named()) {
    // A deprecated name only warns and still loads. The warning sits outside the cached
    // `from_archived`, so each load of such a name raises it again.
    if (s.named().deprecation) engine.warn(diag::SourceDiagnostic::warning(source.span, *s.named().deprecation));
    return StyleValue{s, from_archived(s.named().style)};
  }
  auto loaded = loading::load(lanyx_syntax::Spanned<loading::DataSource>{s.data(), source.span}, engine.world);
  if (!loaded) return diag::fail(std::move(loaded).error());
  auto style = from_data(loaded->data);
  // A parse error knows nothing of where the data came from, so `placed` combines it with the
  // loaded source.
  if (!style) return loading::placed(*loaded, std::move(style).error(), false);
  // The source is kept beside the loaded style so that `into_value` can give back a script value.
  return StyleValue{s, std::move(*style)};
}

std::string style_unsuitable(const CslSource& source) {
  if (source.is_named()) {
    return "CSL style \"" + source.named().style.title() + "\" is not suitable for bibliographies";
  }
  return "CSL style is not suitable for bibliographies";
}

const std::vector<std::pair<std::string, std::string>>& archived_style_names() {
  static const auto* names = [] {
    // Allocated once and never freed, so the returned reference stays valid until the program
    // ends.
    auto* out = new std::vector<std::pair<std::string, std::string>>();
    for (const lanyx_csl::BuiltinStyle& s : lanyx_csl::BuiltinStyle::all()) {
      auto list = s.names();
      for (size_t i = 0; i < list.size(); ++i) {
        // The first name carries the title and the later ones point to it: names "x" and "y" give
        // "x" with the title and "y" with "A short alias of `x`".
        out->emplace_back(std::string(list[i]), i == 0 ? s.title() : "A short alias of `" + std::string(list[0]) + "`");
      }
    }
    return out;
  }();
  return *names;
}

}  // namespace lanyx_library::model::bibliography

namespace lanyx_library::foundations {

namespace bib = model::bibliography;

CastInfo Cast<bib::CslSource>::input() {
  // Built on the first call and kept, as it lists every built-in name; callers get a copy.
  static const CastInfo* info = [] {
    CastInfo out = CastInfo::type(types::kPath) + CastInfo::type(types::kStr) + CastInfo::type(types::kBytes);
    std::vector<CastInfo> list{out};
    for (const auto& [name, docs] : bib::archived_style_names()) {
      list.push_back(CastInfo::value(Value::str(Str(name)), docs));
    }
    return new CastInfo(CastInfo::union_of(std::move(list)));
  }();
  return *info;
}

bool Cast<bib::CslSource>::castable(const Value& v) {
  return Cast<Str>::castable(v) || Cast<loading::DataSource>::castable(v);
}

HintedResult<bib::CslSource> Cast<bib::CslSource>::from_value(Value v) {
  // Strings are tried first because one may be either a style name or a path. A string that looks
  // like a path leaves this block and is cast as a data source below, which is why `v` is not
  // moved here.
  if (Cast<Str>::castable(v)) {
    auto s = Cast<Str>::from_value(v);
    if (!s) return diag::fail(std::move(s).error());
    std::string_view text = s->view();
    if (!bib::looks_like_path(text)) {
      std::optional<std::string> message;
      // "vancouver" is looked up as "nlm-citation-sequence" and the message travels with the
      // source, to be raised in `CslStyle::load`, where an engine and a span are at hand.
      std::string_view name = text;
      for (const auto& old : bib::kOldNames) {
        if (old.old_name == text) {
          message =
              "style `" + repr_str(old.old_name) + "` has been deprecated in favor of `" + repr_str(old.current) + "`";
          name = old.current;
          break;
        }
      }
      auto style = bib::BuiltinStyle::by_name(name);
      // Quotes the string as written, not the name that replaced it.
      if (!style) return diag::fail(HintedString("unknown style: " + std::string(text)));
      return bib::CslSource{bib::CslSource::Named{*style, std::move(message)}};
    }
  }
  if (!castable(v)) return input().error(v);
  auto data = Cast<loading::DataSource>::from_value(std::move(v));
  if (!data) return diag::fail(std::move(data).error());
  return bib::CslSource{std::move(*data)};
}

HintedResult<bib::StyleValue> Cast<bib::StyleValue>::from_value(Value v) {
  auto source = Cast<bib::CslSource>::from_value(std::move(v));
  if (!source) return diag::fail(std::move(source).error());
  if (source->is_named()) return bib::StyleValue{*source, bib::CslStyle::from_archived(source->named().style)};
  // This cast has no engine to read files with, so only built-in names and raw bytes can become a
  // style here; paths have to go through `CslStyle::load`.
  if (source->data().is_path()) return diag::fail(HintedString("a path must be loaded where it is written"));
  auto style = bib::CslStyle::from_data(source->data().bytes());
  if (!style) return diag::fail(HintedString(std::move(style).error().message));
  return bib::StyleValue{std::move(*source), std::move(*style)};
}

std::string debug_text(const bib::CslSource& s) {
  if (s.is_named()) {
    const auto& n = s.named();
    // Shows the first name, whereas `into_value` gives the last.
    return "Named(" + std::string(n.style.names()[0]) + ", " +
           (n.deprecation ? "Some(" + repr_str(*n.deprecation) + ")" : std::string("None")) + ")";
  }
  return "Normal(" + s.data().debug() + ")";
}

std::string debug_text(const bib::CslStyle& s) { return "CslStyle(" + std::string(s.style().title()) + ")"; }

std::string debug_text(const bib::StyleValue& s) { return debug_derived(debug_text(s.source), debug_text(s.derived)); }

}  // namespace lanyx_library::foundations
