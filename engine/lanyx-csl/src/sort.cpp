// Sorting: sort values of variables and macros, compared by ICU collation in
// the locale's order, empty values last.
#include <unicode/coll.h>
#include <unicode/locid.h>

#include <algorithm>

#include "render.hpp"

namespace lanyx_csl::detail {

struct Collation::Impl {
  std::unique_ptr<icu::Collator> coll;
};

Collation::Collation(const std::string& lang) : impl_(std::make_unique<Impl>()) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale loc = icu::Locale::forLanguageTag(lang, status);
  if (U_FAILURE(status)) loc = icu::Locale::getRoot();
  status = U_ZERO_ERROR;
  impl_->coll.reset(icu::Collator::createInstance(loc, status));
  if (U_FAILURE(status)) impl_->coll.reset();
  // Punctuation weighs nothing: a quoted or bracketed title sorts by its
  // words.
  if (impl_->coll) {
    status = U_ZERO_ERROR;
    impl_->coll->setAttribute(UCOL_ALTERNATE_HANDLING, UCOL_SHIFTED, status);
  }
}

Collation::~Collation() = default;

namespace {

// Compares `a` and `b` piece by piece, the pieces split at `sep`; a value
// that runs out of pieces first sorts first.
template <class F>
int compare_pieces(std::string_view a, std::string_view b, char sep, F piece) {
  size_t i = 0, j = 0;
  while (true) {
    size_t ei = a.find(sep, i), ej = b.find(sep, j);
    int r = piece(a.substr(i, ei == std::string_view::npos ? std::string_view::npos : ei - i),
                  b.substr(j, ej == std::string_view::npos ? std::string_view::npos : ej - j));
    if (r != 0) return r;
    if (ei == std::string_view::npos || ej == std::string_view::npos) {
      if ((ei == std::string_view::npos) == (ej == std::string_view::npos)) return 0;
      return ei == std::string_view::npos ? -1 : 1;
    }
    i = ei + 1;
    j = ej + 1;
  }
}

}  // namespace

int Collation::compare(const std::string& a, const std::string& b) const {
  if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : a.empty() ? 1 : -1;
  if (!impl_->coll) return a.compare(b);
  // Values made of parts (a name's family and given names) compare part by
  // part, so that "Dale" sorts before "Dalebout" whatever follows; within a
  // part, word by word, so that "A Hansen" sorts before "Ab Delrahman".
  bool failed = false;
  int r = compare_pieces(a, b, '\x1f', [&](std::string_view pa, std::string_view pb) {
    return compare_pieces(pa, pb, ' ', [&](std::string_view wa, std::string_view wb) {
      UErrorCode status = U_ZERO_ERROR;
      auto c = impl_->coll->compareUTF8(icu::StringPiece(wa.data(), int32_t(wa.size())),
                                        icu::StringPiece(wb.data(), int32_t(wb.size())), status);
      if (U_FAILURE(status)) failed = true;
      return c == UCOL_EQUAL ? 0 : c == UCOL_LESS ? -1 : 1;
    });
  });
  return failed ? a.compare(b) : r;
}

void sort_by_keys(std::vector<size_t>& items, const std::vector<std::vector<std::string>>& values,
                  const std::vector<SortKey>& keys, const Collation& coll) {
  std::stable_sort(items.begin(), items.end(), [&](size_t x, size_t y) {
    for (size_t k = 0; k < keys.size(); k++) {
      const std::string& a = values[x][k];
      const std::string& b = values[y][k];
      if (a.empty() || b.empty()) {
        if (a.empty() != b.empty()) return b.empty();
        continue;
      }
      int r = coll.compare(a, b);
      if (r != 0) return keys[k].descending ? r > 0 : r < 0;
    }
    return false;
  });
}

namespace {

std::string padded_number(const std::string& s) {
  std::string d;
  size_t i = 0;
  while (i < s.size() && !(s[i] >= '0' && s[i] <= '9')) i++;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') d += s[i++];
  if (d.empty()) return s;
  while (d.size() > 1 && d[0] == '0') d.erase(0, 1);
  if (d.size() < 24) d = std::string(24 - d.size(), '0') + d;
  return d + s.substr(i);
}

}  // namespace

std::string sort_value_for_key(Cite& item, const SortKey& key) {
  // Each key starts afresh: what one key's substitution used up is not
  // suppressed for the next.
  Cite c = item;
  if (!key.macro.empty()) {
    c.sorting = true;
    c.sort_key = &key;
    c.sort_date_seen = false;
    Track t;
    c.names_seen = true;  // sorting renders never count as the first names output
    Node n = render_elements(c, c.style->macros[key.macro_index], "", t);
    c.sorting = false;
    c.sort_key = nullptr;
    if (t.called > 0 && t.found == 0) return {};
    std::string s = flatten(n);
    // Numbers rendered by a macro sort by value; a date's key is already of
    // fixed width.
    if (!s.empty() && !c.sort_date_seen && s.find_first_not_of("0123456789") == std::string::npos)
      return padded_number(s);
    return s;
  }
  const std::string& var = key.variable;
  switch (variable_kind(var)) {
    case VarKind::Name: {
      std::string out;
      auto* list = c.entry->name_list(var);
      if (!list) return {};
      for (auto& n : *list) {
        if (!out.empty()) out += '\x1f';
        out += name_sort_key(c, n);
      }
      return out;
    }
    case VarKind::Date: {
      const Date* d = c.entry->date(var);
      if (!d) return {};
      std::string s = date_sort_key(*d);
      return s.empty() ? d->literal : s;
    }
    case VarKind::Number: {
      std::string s = variable_text(c, var, TermForm::Long);
      return s.empty() ? s : padded_number(s);
    }
    default: {
      std::string s = variable_text(c, var, TermForm::Long);
      return s;
    }
  }
}

}  // namespace lanyx_csl::detail
