// The typed element functions: one native function record per vocabulary
// element, and the `html` module that binds them.
#include <array>
#include <cctype>
#include <string>
#include <utility>

#include "lanyx_html/elem.hpp"
#include "lanyx_html/html.hpp"
#include "lanyx_html/typed.hpp"
#include "lanyx_library/foundations/context.hpp"
#include "lanyx_library/foundations/func.hpp"
#include "lanyx_library/foundations/str.hpp"
#include "lanyx_library/text/elem.hpp"

namespace lanyx_html::typed {

using namespace lanyx_library::foundations;
using lanyx_assets::html::ElemInfo;
using lanyx_library::Engine;
using lanyx_library::diag::Diagnostics;
using lanyx_library::diag::SourceDiagnostic;

namespace {

constexpr std::string_view kVoid[] = {"area",  "base", "br",   "col",    "embed", "hr", "img",
                                      "input", "link", "meta", "source", "track", "wbr"};
// `call` and `params_of` both decide through this test whether an element has a body, so the
// declared parameters match what is read.
bool is_void(std::string_view name) { return std::find(std::begin(kVoid), std::end(kVoid), name) != std::end(kVoid); }
// HTML parsers read the content of these two as plain text up to the closing tag, so their body is
// a string rather than content.
bool is_raw_text(std::string_view name) { return name == "script" || name == "style"; }

// Whether `text` holds `</name`, ASCII letters compared without case.
bool contains_closing_tag(std::string_view text, std::string_view name) {
  // Only `text` is lowercased, so `name` must already be lowercase. No ">" is required: "</SCRIPT"
  // matches for `script`, and so does "</scripts".
  std::string needle = "</" + std::string(name);
  if (text.size() < needle.size()) return false;
  for (size_t i = 0; i + needle.size() <= text.size(); ++i) {
    bool hit = true;
    for (size_t k = 0; k < needle.size() && hit; ++k) {
      // `std::tolower` is undefined for negative values, which bytes above 0x7F would be where
      // `char` is signed.
      hit = std::tolower(static_cast<unsigned char>(text[i + k])) == needle[k];
    }
    if (hit) return true;
  }
  return false;
}

// Makes the element in two passes. The first takes out the named arguments that are attributes of
// this element and casts them; the second reads the body from what is left. Arguments that fit
// neither, such as an unknown name or a body given to `br`, stay in `args` and are not reported
// here.
SourceResult<Value> call(const ElemInfo& info, Engine&, TrackedContext, Args& args) {
  HtmlElem elem = HtmlElem::make(dom::HtmlTag::constant(info.name));
  dom::HtmlAttrs attrs;
  Diagnostics errors;
  std::vector<Arg> rest;
  for (const Arg& arg : args.items) {
    const lanyx_assets::html::AttrInfo* attr = arg.name ? info.get_attr(arg.name->view()) : nullptr;
    if (!attr) {
      rest.push_back(arg);
      continue;
    }
    auto text = typed::cast(attr->ty, arg.value);
    if (!text) {
      // Errors are gathered rather than returned at once, so one call reports every bad attribute,
      // each at the span of its value.
      errors.push_back(lanyx_library::diag::at(arg.value_span, text.error()).front());
      continue;
    }
    // A successful cast may still yield no text, as for a presence attribute given false; the
    // attribute is then left out.
    if (*text) attrs.push(dom::HtmlAttr::constant(attr->name), Str(**text));
  }
  if (!errors.empty()) return lanyx_library::diag::fail(std::move(errors));
  // Must come before the body is read, or the attributes just handled would still be among the
  // arguments.
  args.items = lanyx_utils::CowVec<Arg>(std::move(rest));

  if (is_raw_text(info.name)) {
    auto body = args.eat<Spanned<Str>>();
    if (!body) return lanyx_library::diag::fail(std::move(body).error());
    if (*body) {
      const Spanned<Str>& s = **body;
      // Such text would end the element early when the HTML is parsed, and escaping cannot help,
      // since character references are not decoded inside `script` and `style`.
      if (contains_closing_tag(s.v.view(), info.name)) {
        std::string name(info.name);
        return lanyx_library::diag::fail(Diagnostics{
            SourceDiagnostic::error(s.span, "the body of `" + name + "` may not contain `</" + name + "`")});
      }
      // The text element takes the span of the string argument, so later messages can point at it.
      elem.body.set(lanyx_library::text::TextElem::packed(s.v).spanned(s.span));
    } else {
      elem.body.set(std::nullopt);
    }
  } else if (!is_void(info.name)) {
    auto body = args.eat<Content>();
    if (!body) return lanyx_library::diag::fail(std::move(body).error());
    elem.body.set(std::move(*body));
  }
  // Without attributes the field stays unset instead of being set to an empty list.
  if (!attrs.empty()) elem.attrs.set(std::move(attrs));
  return Value::content(std::move(elem).pack());
}

CastInfo content_type() { return CastInfo::type(types::kContent); }

// The parameters of element `info`: its own attributes, the globals, then the
// body unless it is void.
std::vector<NativeParam> params_of(const ElemInfo& info) {
  std::vector<NativeParam> out;
  auto attr_param = [](const lanyx_assets::html::AttrInfo& a) {
    return NativeParam{a.name, a.docs, ParamRead::Named, nullptr, nullptr, false, true, false, false, false};
  };
  // `own` stores positions in the shared attribute table, not the attributes themselves.
  for (uint8_t i : info.own) out.push_back(attr_param(lanyx_assets::html::attrs()[i]));
  for (const auto& a : lanyx_assets::html::global_attrs()) out.push_back(attr_param(a));
  if (!is_void(info.name)) {
    std::string_view docs =
        is_raw_text(info.name) ? "The text content of the HTML element." : "The contents of the HTML element.";
    out.push_back(NativeParam{"body", docs, ParamRead::Eat, nullptr, nullptr, true, false, false, false, false});
  }
  return out;
}

// Index `i` counts in the order `params_of` builds: own attributes, globals, body. With 3 own
// attributes, 2 is the last of them, 3 the first global and 3 + `kGlobalCount` the body. A change
// of order in one function needs the same change in the other.
CastInfo param_input(const ElemInfo& info, size_t i) {
  size_t own = info.own.size(), globals = lanyx_assets::html::kGlobalCount;
  if (i < own) return typed::input(lanyx_assets::html::attrs()[info.own[i]].ty);
  if (i < own + globals) return typed::input(lanyx_assets::html::global_attrs()[i - own].ty);
  return CastInfo::type(is_raw_text(info.name) ? types::kStr : types::kContent);
}

constexpr std::string_view kKeywords[] = {"typed-html"};
// Sizes every array below and bounds the indexes into `elems()`, so it has to equal the number of
// vocabulary elements: a larger value would read past the table, and a smaller one would leave
// elements without a function.
constexpr size_t kCount = 112;

// A native record names no data of its own, so each element gets its own
// body and input thunks.
template <size_t I>
SourceResult<Value> body_of(Engine& engine, TrackedContext context, Args& args) {
  return call(lanyx_assets::html::elems()[I], engine, context, args);
}
template <size_t I>
CastInfo input_of(size_t i) {
  return param_input(lanyx_assets::html::elems()[I], i);
}
template <size_t... I>
constexpr std::array<NativeFuncData::Body, kCount> bodies(std::index_sequence<I...>) {
  return {&body_of<I>...};
}
template <size_t... I>
constexpr std::array<CastInfo (*)(size_t), kCount> inputs(std::index_sequence<I...>) {
  return {&input_of<I>...};
}

// Owns the records together with the parameter lists and titles they are built from. `ptrs` points
// into `data` of the same object, so a copied or moved instance would still point at the old one.
struct Records {
  std::array<NativeFuncData, kCount> data;
  std::array<std::vector<NativeParam>, kCount> params;
  std::array<std::string, kCount> titles;
  std::array<const NativeFuncData*, kCount> ptrs;

  Records() {
    static constexpr auto kBodies = bodies(std::make_index_sequence<kCount>());
    static constexpr auto kInputs = inputs(std::make_index_sequence<kCount>());
    auto elems = lanyx_assets::html::elems();
    for (size_t i = 0; i < kCount; ++i) {
      const ElemInfo& e = elems[i];
      params[i] = params_of(e);
      titles[i] = std::string(e.name);
      // Capitalises the title before the record takes it: "div" becomes "Div" and "h1" becomes
      // "H1".
      if (titles[i][0] >= 'a' && titles[i][0] <= 'z') titles[i][0] = char(titles[i][0] - 'a' + 'A');
      NativeFuncData& d = data[i];
      d.function = kBodies[i];
      d.param_table = params[i];
      d.param_input = kInputs[i];
      d.file = __FILE__;
      d.name = e.name;
      d.title = titles[i];
      d.docs = e.docs;
      d.keywords = kKeywords;
      d.build_returns = &content_type;
      ptrs[i] = &d;
    }
  }
};

}  // namespace

std::span<const NativeFuncData* const> funcs() {
  // Built on the first call; initialisation of a local static is thread-safe. The object is never
  // freed, so the pointers handed out remain valid until the process ends, even while other
  // statics are being destroyed.
  static const Records* records = new Records();
  return records->ptrs;
}

}  // namespace lanyx_html::typed

namespace lanyx_html {

// Each call builds a new scope, but the typed functions in it refer to the shared records.
lanyx_library::foundations::Module module() {
  using namespace lanyx_library::foundations;
  Scope s = Scope::new_native();
  s.define("elem", Value::func(Func::element(&HtmlElem::VTABLE)));
  s.define("frame", Value::func(Func::element(&FrameElem::VTABLE)));
  for (const NativeFuncData* f : typed::funcs()) s.define(f);
  return Module(Str("html"), std::move(s));
}

}  // namespace lanyx_html
