// Symbols: the best-variant rule, modifier application, the constructor's
// checks, the source form and equality.
#include "lanyx_library/foundations/symbol.hpp"

#include <algorithm>
#include <map>

#include "lanyx_library/foundations/repr.hpp"
#include "lanyx_library/foundations/str.hpp"
#include "lanyx_utils/hash.hpp"

namespace lanyx_library::foundations {

// Turns a table entry into owned strings. The table spells "not deprecated" as an empty message,
// which becomes an unset optional here.
OwnedVariant SymbolModified::variant(size_t i) const {
  if (!static_list) return list_owned[i];
  const SymbolVariant& v = list_static[i];
  OwnedVariant o{Str(v.modifiers), Str(v.text), std::nullopt};
  if (!v.deprecation.empty()) o.deprecation = Str(v.deprecation);
  return o;
}

// Keeps a pointer to the text and its length, not a copy, so the text must outlive the symbol and
// its copies, as a string literal does.
Symbol Symbol::single(std::string_view static_text) {
  Symbol s;
  s.kind_ = Repr::Single;
  s.p_ = static_text.data();
  s.n_ = static_text.size();
  return s;
}

// The table is referenced, not copied, and must outlive the symbol in the same way.
Symbol Symbol::list(std::span<const SymbolVariant> variants) {
  Symbol s;
  s.kind_ = Repr::List;
  s.p_ = variants.data();
  s.n_ = variants.size();
  return s;
}

Symbol Symbol::modified(Arc<SymbolModified> rec) {
  Symbol s;
  s.kind_ = Repr::Modified;
  SymbolModified* raw = rec.get();
  // The symbol stores a raw pointer, so it takes a count of its own before `rec` gives up its
  // count on return. The destructor releases it.
  raw->retain();
  s.p_ = raw;
  return s;
}

Symbol Symbol::runtime_char(char32_t c) {
  auto rec = Arc<SymbolModified>::make();
  rec->static_list = false;
  // The only variant has no modifiers, so `get` finds it without any being applied, and adding a
  // modifier to this symbol fails.
  rec->list_owned.push_back(OwnedVariant{Str(), Str(str::encode(c)), std::nullopt});
  return modified(std::move(rec));
}

Symbol::Symbol(const Symbol& o) : kind_(o.kind_), p_(o.p_), n_(o.n_) {
  // Only a modified symbol owns a count. The other two kinds point at data they do not own, so
  // copying the pointer is enough.
  if (kind_ == Repr::Modified) static_cast<const SymbolModified*>(p_)->retain();
}
Symbol::Symbol(Symbol&& o) noexcept : kind_(o.kind_), p_(o.p_), n_(o.n_) {
  // The source becomes an empty single symbol, so its destructor does not release the record that
  // now belongs to this one.
  o.kind_ = Repr::Single;
  o.p_ = nullptr;
  o.n_ = 0;
}
// Swaps with a by-value argument: the old state leaves with `o`, whose destructor releases an old
// record if there was one.
Symbol& Symbol::operator=(Symbol o) noexcept {
  std::swap(kind_, o.kind_);
  std::swap(p_, o.p_);
  std::swap(n_, o.n_);
  return *this;
}
Symbol::~Symbol() {
  if (kind_ == Repr::Modified) static_cast<const SymbolModified*>(p_)->release();
}
// Valid only for a modified symbol, since the pointer is cast without a look at the kind. The
// extra count belongs to the returned handle, so the symbol keeps its own.
Arc<SymbolModified> Symbol::record_handle() const {
  auto* raw = const_cast<SymbolModified*>(static_cast<const SymbolModified*>(p_));
  raw->retain();
  return Arc<SymbolModified>(raw);
}

namespace {

// Calls `f` on every name of a dot-joined set ("" has none); stops when it
// returns false.
template <class F>
void each_name(std::string_view set, F&& f) {
  // Without this check the loop would report one empty name for an empty set. Otherwise "a.b"
  // yields "a" and "b", and "a." yields "a" and an empty name.
  if (set.empty()) return;
  size_t start = 0;
  while (true) {
    size_t dot = set.find('.', start);
    if (!f(set.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start))) return;
    if (dot == std::string_view::npos) return;
    start = dot + 1;
  }
}

// Compares whole names: "bold.l" contains "l" but not "bo". An empty set contains nothing, not
// even the empty name.
bool has_name(std::string_view set, std::string_view name) {
  bool found = false;
  each_name(set, [&](std::string_view n) {
    found = n == name;
    return !found;
  });
  return found;
}

// A view of either kind of variant list.
struct ListView {
  // When set, the record is the source and `table` is ignored.
  const SymbolModified* rec = nullptr;
  std::span<const SymbolVariant> table;
  size_t size() const { return rec ? rec->size() : table.size(); }
  std::string_view modifiers(size_t i) const { return rec ? rec->modifiers_at(i) : table[i].modifiers; }
  std::string_view text(size_t i) const { return rec ? rec->text_at(i) : table[i].text; }
  std::string_view deprecation(size_t i) const { return rec ? rec->deprecation_at(i) : table[i].deprecation; }
};

// Only for symbols with a variant list: a single symbol has neither a table nor a record, so
// callers deal with it first.
ListView view_of(const Symbol& s) {
  if (s.repr_kind() == Symbol::Repr::List) return ListView{nullptr, s.static_list()};
  return ListView{&s.record(), {}};
}

// Picks the variant for the applied modifiers. A variant qualifies if it has all of them; among
// those the most matching names win, then the fewest names overall. With "l" applied to variants
// "", "l" and "l.double", the first does not qualify, the others match one name each, and "l" wins
// with 1 name against 2.
std::optional<size_t> best_variant(const ListView& list, std::string_view applied) {
  std::optional<size_t> best;
  size_t best_matching = 0, best_total = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    std::string_view set = list.modifiers(i);
    bool qualifies = true;
    each_name(applied, [&](std::string_view a) {
      qualifies = has_name(set, a);
      return qualifies;
    });
    if (!qualifies) continue;
    size_t matching = 0, total = 0;
    each_name(set, [&](std::string_view n) {
      ++total;
      if (has_name(applied, n)) ++matching;
      return true;
    });
    // Both comparisons are strict, so on a full tie the variant listed first stays.
    if (!best || matching > best_matching || (matching == best_matching && total < best_total)) {
      best = i;
      best_matching = matching;
      best_total = total;
    }
  }
  return best;
}

// Empty for a plain list, for which every variant then qualifies.
std::string_view applied_of(const Symbol& s) {
  return s.repr_kind() == Symbol::Repr::Modified ? s.record().modifiers.view() : std::string_view();
}

}  // namespace

// With nothing applied every variant qualifies, so a plain list gives an empty string only if it
// has no variants. Then the variant with the fewest names is taken, even if none is a default.
Str Symbol::get() const {
  if (kind_ == Repr::Single) return Str(single_text());
  ListView list = view_of(*this);
  auto best = best_variant(list, applied_of(*this));
  return best ? Str(list.text(*best)) : Str();
}

// Builds a new record and leaves this symbol as it was, so other copies of it are not affected. On
// failure the new record is simply dropped.
diag::StrResult<Symbol> Symbol::add_modifier(std::string_view name, const std::function<void(std::string)>& warn) const {
  if (kind_ == Repr::Single) return std::string("unknown symbol modifier");
  auto rec = Arc<SymbolModified>::make();
  if (kind_ == Repr::List) {
    rec->list_static = static_list();
  } else {
    const SymbolModified& old = record();
    // Takes over everything from the old record, including `deprecated`, so that a warning already
    // given is not repeated further along.
    rec->static_list = old.static_list;
    rec->list_static = old.list_static;
    rec->list_owned = old.list_owned;
    rec->modifiers = old.modifiers;
    rec->deprecated = old.deprecated;
  }
  // Joins the names in the order they are applied: "l" followed by "double" becomes "l.double".
  if (!rec->modifiers.empty()) rec->modifiers.push('.');
  rec->modifiers.append(name);
  ListView list{rec.get(), {}};
  auto best = best_variant(list, rec->modifiers.view());
  // Fails when no single variant has all the names applied so far, even if the new name occurs in
  // some variant.
  if (!best) return std::string("unknown symbol modifier");
  std::string_view dep = list.deprecation(*best);
  // Warns at most once along a run of modifiers. The flag is set even without a `warn` callback,
  // so a later step with one stays silent too.
  if (!dep.empty() && !rec->deprecated) {
    rec->deprecated = true;
    if (warn) warn(std::string(dep));
  }
  return modified(std::move(rec));
}

// Shows the variants that can still be reached, with the applied names taken out. With "l"
// applied, a variant "l.double" is listed under "double", one named "l" as its bare text, and one
// named "r" is left out.
std::string Symbol::repr() const {
  if (kind_ == Repr::Single) return "symbol(" + repr_str(single_text()) + ")";
  ListView list = view_of(*this);
  std::string_view applied = applied_of(*this);
  std::vector<std::string> items;
  for (size_t i = 0; i < list.size(); ++i) {
    std::string_view set = list.modifiers(i);
    bool reachable = true;
    each_name(applied, [&](std::string_view a) {
      reachable = has_name(set, a);
      return reachable;
    });
    if (!reachable) continue;
    std::vector<std::string_view> remaining;
    each_name(set, [&](std::string_view n) {
      if (!has_name(applied, n)) remaining.push_back(n);
      return true;
    });
    // Also true when no names remain at all, which is the usual case for a bare text.
    bool all_empty = std::all_of(remaining.begin(), remaining.end(), [](std::string_view n) { return n.empty(); });
    std::string rest;
    for (size_t k = 0; k < remaining.size(); ++k) rest += (k ? "." : "") + std::string(remaining[k]);
    if (all_empty) {
      items.push_back(repr_str(list.text(i)));
    } else {
      items.push_back("(" + repr_str(rest) + ", " + repr_str(list.text(i)) + ")");
    }
  }
  return "symbol" + pretty_array_like(items, false);
}

// Symbols of different kinds are unequal even if they show the same text. Lists are compared by
// content, so two separate tables with the same variants in the same order are equal.
bool operator==(const Symbol& a, const Symbol& b) {
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case Symbol::Repr::Single: return a.single_text() == b.single_text();
    case Symbol::Repr::List: {
      auto x = a.static_list(), y = b.static_list();
      if (x.size() != y.size()) return false;
      for (size_t i = 0; i < x.size(); ++i) {
        if (x[i].modifiers != y[i].modifiers || x[i].text != y[i].text || x[i].deprecation != y[i].deprecation) {
          return false;
        }
      }
      return true;
    }
    case Symbol::Repr::Modified: {
      if (a.p_ == b.p_) return true;
      const SymbolModified &x = a.record(), &y = b.record();
      // The cheap fields go first. Equal sizes are also what allows the loop below to index both
      // records with the same `i`.
      if (x.deprecated != y.deprecated || x.static_list != y.static_list || x.size() != y.size()) return false;
      if (x.modifiers != y.modifiers) return false;
      for (size_t i = 0; i < x.size(); ++i) {
        // Whether a message exists is compared apart from its text, so that an owned variant with
        // an empty message differs from one with none.
        bool xd = x.static_list ? !x.list_static[i].deprecation.empty() : x.list_owned[i].deprecation.has_value();
        bool yd = y.static_list ? !y.list_static[i].deprecation.empty() : y.list_owned[i].deprecation.has_value();
        if (x.modifiers_at(i) != y.modifiers_at(i) || x.text_at(i) != y.text_at(i) || xd != yd ||
            x.deprecation_at(i) != y.deprecation_at(i)) {
          return false;
        }
      }
      return true;
    }
  }
  return false;
}

namespace symbol {

// Checks the variants in turn and gathers their errors, so one call can report several problems. A
// symbol is built only if there are none.
diag::SourceResult<Symbol> construct(lanyx_syntax::Span call, std::vector<VariantArg> variants) {
  if (variants.empty()) return diag::Diagnostics{diag::SourceDiagnostic::error(call, "expected at least one variant")};
  diag::Diagnostics errors;
  auto error = [&](lanyx_syntax::Span at, std::string msg, std::optional<std::string> hint = std::nullopt) {
    auto d = diag::SourceDiagnostic::error(at, std::move(msg));
    if (hint) d.hints.push_back(std::move(*hint));
    errors.push_back(std::move(d));
  };
  // Sorted name lists seen so far, keyed by their stable hash.
  std::map<std::pair<uint64_t, uint64_t>, size_t> seen;
  for (size_t i = 0; i < variants.size(); ++i) {
    const VariantArg& v = variants[i];
    // Does not skip the rest: the modifiers of a variant with a bad value are still checked, so it
    // can give two errors.
    if (!str::is_one_cluster(v.value)) {
      error(v.span, "invalid variant value: " + repr_str(v.value), "variant value must be exactly one grapheme cluster");
    }
    std::vector<std::string_view> names;
    bool bad = false;
    // An empty string means the default variant, with no names. Splitting it would give one empty
    // name and send that through the identifier check.
    if (!v.modifiers.empty()) {
      std::string_view text = v.modifiers;
      size_t start = 0;
      while (true) {
        size_t dot = text.find('.', start);
        std::string_view n = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (!str::is_ident(n)) {
          error(v.span, "invalid symbol modifier: " + repr_str(n));
          bad = true;
          break;
        }
        names.push_back(n);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
      }
    }
    // The names are incomplete after a bad one, so the duplicate checks would compare the wrong
    // set.
    if (bad) continue;
    // Sorting puts equal names side by side for the check below, and makes "a.b" and "b.a" hash
    // alike.
    std::sort(names.begin(), names.end());
    auto dup = std::adjacent_find(names.begin(), names.end());
    if (dup != names.end()) {
      error(v.span, "duplicate modifier within variant: " + repr_str(*dup),
            "modifiers are not ordered, so each one may appear only once");
      continue;
    }
    lanyx_utils::hash::StableHasher h;
    h.write_usize(names.size());
    for (auto n : names) h.write_str(n);
    auto digest = h.finish128();
    auto key = std::make_pair(uint64_t(digest), uint64_t(digest >> 64));
    // Maps each set of names to the first variant that used it. On a repeat, `it` leads back to
    // that variant, whose spelling decides which message fits.
    auto [it, fresh] = seen.emplace(key, i);
    if (fresh) continue;
    if (v.modifiers.empty()) {
      error(v.span, "duplicate default variant");
    } else if (v.modifiers == variants[it->second].modifiers) {
      error(v.span, "duplicate variant: " + repr_str(v.modifiers));
    } else {
      error(v.span, "duplicate variant: " + repr_str(v.modifiers),
            "variants with the same modifiers are identical, regardless of their order");
    }
  }
  // Has to come before the list is built, since that moves the strings out of `variants`.
  if (!errors.empty()) return errors;
  auto rec = Arc<SymbolModified>::make();
  rec->static_list = false;
  rec->list_owned.reserve(variants.size());
  for (auto& v : variants) rec->list_owned.push_back(OwnedVariant{std::move(v.modifiers), std::move(v.value), std::nullopt});
  return Symbol::modified(std::move(rec));
}

}  // namespace symbol
}  // namespace lanyx_library::foundations
