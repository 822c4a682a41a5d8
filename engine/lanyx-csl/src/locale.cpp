/*
 * Reads CSL locale XML into LocaleData and serves the embedded locales as one shared list. On its
 * first call builtin_locales parses the embedded files and hands their trees to parse_locale_node,
 * which collects options, terms and date formats. Inside the parsing, errors travel as a ParseFail
 * exception; parse_locale_node turns it into a false return and a ParseError.
 */
#include "lanyx_csl/locale.hpp"

#include <mutex>

#include "parse_util.hpp"
#include "style_ast.hpp"
#include "xml.hpp"

// Element i must be the file for element i of kLocaleCodes, as builtin_locales reads both with one
// counter. A new locale changes the 54 here, there and in the loop.
extern "C" const struct {
  const char* data;
  uint64_t size;
} lanyx_csl_locale_files[54];

namespace lanyx_csl {
namespace detail {
namespace {

constexpr const char* kLocaleCodes[54] = {
    "af-ZA", "ar",    "bg-BG", "ca-AD", "cs-CZ", "cy-GB", "da-DK", "de-AT", "de-CH", "de-DE", "el-GR",
    "en-GB", "en-US", "es-CL", "es-ES", "es-MX", "et-EE", "eu",    "fa-IR", "fi-FI", "fr-CA", "fr-FR",
    "he-IL", "hi-IN", "hr-HR", "hu-HU", "id-ID", "is-IS", "it-IT", "ja-JP", "km-KH", "ko-KR", "la",
    "lt-LT", "lv-LV", "mn-MN", "nb-NO", "nl-NL", "nn-NO", "pl-PL", "pt-BR", "pt-PT", "ro-RO", "ru-RU",
    "sk-SK", "sl-SI", "sr-RS", "sv-SE", "th-TH", "tr-TR", "uk-UA", "vi-VN", "zh-CN", "zh-TW"};

void read_term(const XmlNode& node, LocaleData& out) {
  check_attrs(node, {{"name", "form", "gender", "gender-form", "match"}});
  Term t;
  const std::string& name = required(node, "name");
  std::string form = one_of(node, "form", {"long", "short", "verb", "verb-short", "symbol"}).value_or("long");
  if (auto v = one_of(node, "gender", {"masculine", "feminine", "neuter"})) t.gender = *v;
  if (auto v = one_of(node, "gender-form", {"masculine", "feminine", "neuter"})) t.gender_form = *v;
  if (auto v = one_of(node, "match", {"last-digit", "last-two-digits", "whole-number"})) t.match = *v;
  // Without child elements the text serves as both singular and plural. A lone space is kept as a
  // term; a line break with indentation is not.
  if (node.children.empty()) {
    // White space broken over lines is layout of the file, not a term.
    bool layout_only =
        node.text.find('\n') != std::string::npos && node.text.find_first_not_of(" \t\r\n") == std::string::npos;
    if (!layout_only) t.single = t.multiple = node.text;
  } else {
    for (auto& c : node.children) {
      check_attrs(c, {});
      if (c.name == "single")
        t.single = c.text;
      else if (c.name == "multiple") {
        t.multiple = c.text;
        t.has_multiple = true;
      } else
        fail_at(c, "unknown element `" + c.name + "` in `term`");
    }
    // Tests the flag, not the text, so an empty `multiple` stays empty instead of taking the
    // singular.
    if (!t.has_multiple) t.multiple = t.single;
  }
  // The separator byte keeps name and form apart in the key. Gender and match are stored in the
  // term and play no part in the key.
  out.terms.emplace(name + '\x1f' + form, std::move(t));
}

}  // namespace

// On failure `out` keeps what was read before the error, so the caller has to discard it, as
// builtin_locales does.
bool parse_locale_node(const XmlNode& node, LocaleData& out, ParseError& error) {
  try {
    check_attrs(node, {{"xml:lang", "version", "xmlns"}});
    if (auto* v = node.attr("xml:lang")) out.code = *v;
    for (auto& c : node.children) {
      if (c.name == "info") continue;
      if (c.name == "style-options") {
        check_attrs(c, {{"punctuation-in-quote", "limit-day-ordinals-to-day-1", "limit-ordinals-to-day-1"}});
        if (auto v = boolean_attr(c, "punctuation-in-quote")) out.punctuation_in_quote = v;
        if (auto v = boolean_attr(c, "limit-day-ordinals-to-day-1")) out.limit_day_ordinals = v;
      } else if (c.name == "terms") {
        check_attrs(c, {});
        for (auto& t : c.children) {
          if (t.name != "term") fail_at(t, "unknown element `" + t.name + "` in `terms`");
          read_term(t, out);
        }
      } else if (c.name == "date") {
        check_attrs(c, {{"form", "delimiter"}, kFormattingAttrs, kAffixAttrs, {"text-case"}});
        std::string form = required(c, "form");
        // Called for its check alone, as the next line would take a value other than "text" for
        // numeric.
        one_of(c, "form", {"text", "numeric"});
        DateFormat& f = form == "text" ? out.text : out.numeric;
        f.present = true;
        read_common(c, f.common);
        if (auto* d = c.attr("delimiter")) f.delimiter = *d;
        for (auto& p : c.children) {
          if (p.name != "date-part") fail_at(p, "unknown element `" + p.name + "` in `date`");
          f.parts.emplace_back();
          read_date_part(p, f.parts.back(), true);
        }
      } else {
        fail_at(c, "unknown element `" + c.name + "` in `locale`");
      }
    }
    return true;
  } catch (ParseFail& f) {
    error = f.error;
    return false;
  }
}

}  // namespace detail

const std::string& Locale::code() const { return data_->code; }

const std::vector<Locale>& builtin_locales() {
  static std::once_flag once;
  static std::vector<Locale>* locales;
  // Concurrent first callers wait for a single build. If the build throws, the flag stays unset
  // and the next call starts again.
  std::call_once(once, [] {
    // The list is not deleted here, so the returned reference stays usable even while static
    // objects are destroyed at exit.
    locales = new std::vector<Locale>();
    for (size_t i = 0; i < 54; i++) {
      auto data = std::make_shared<detail::LocaleData>();
      detail::XmlError xe;
      std::string_view text(lanyx_csl_locale_files[i].data, lanyx_csl_locale_files[i].size);
      auto root = detail::parse_xml(text, xe);
      ParseError pe;
      // The embedded files are checked by the archive test; one that fails to
      // read still gives a locale with its code, so lookups stay total.
      if (!root || !detail::parse_locale_node(*root, *data, pe)) *data = detail::LocaleData{};
      // Set after parsing, so the table's code wins over xml:lang and survives the reset above.
      data->code = detail::kLocaleCodes[i];
      locales->emplace_back(std::move(data));
    }
  });
  return *locales;
}

}  // namespace lanyx_csl
