// Numbering patterns and numberings (stand-in, see the header).
#include "lanyx_library/model/numbering.hpp"

#include "lanyx_library/foundations/func.hpp"
#include "lanyx_library/foundations/ty.hpp"

namespace lanyx_library::model {

namespace {

bool is_counting(char c) { return c == '1' || c == 'a' || c == 'A' || c == 'i' || c == 'I' || c == '*'; }

std::string letters(uint64_t n, char base) {
  // Bijective base 26: 1 a, 26 z, 27 aa.
  if (n == 0) return "-";
  std::string out;
  while (n > 0) {
    n -= 1;
    out.insert(out.begin(), char(base + n % 26));
    n /= 26;
  }
  return out;
}

std::string roman(uint64_t n, bool upper) {
  if (n == 0) return "N";
  static constexpr std::pair<uint64_t, const char*> kTable[] = {
      {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
      {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
  std::string out;
  for (auto [value, text] : kTable) {
    while (n >= value) {
      out += text;
      n -= value;
    }
  }
  if (upper) {
    for (char& c : out) c = char(c - 'a' + 'A');
  }
  return out;
}

std::string format_one(char32_t symbol, uint64_t n) {
  switch (symbol) {
    case 'a': return letters(n, 'a');
    case 'A': return letters(n, 'A');
    case 'i': return roman(n, false);
    case 'I': return roman(n, true);
    case '*': {
      static constexpr const char* kSymbols[] = {"*", "†", "‡", "§", "¶", "‖"};
      if (n == 0) return "-";
      std::string out;
      uint64_t reps = (n - 1) / 6 + 1;
      for (uint64_t i = 0; i < reps; ++i) out += kSymbols[(n - 1) % 6];
      return out;
    }
    default: return std::to_string(n);
  }
}

}  // namespace

diag::StrResult<NumberingPattern> NumberingPattern::from_str(std::string_view text) {
  NumberingPattern p;
  p.text_ = std::string(text);
  std::string pending;
  for (char c : text) {
    if (is_counting(c)) {
      p.pieces_.push_back({std::move(pending), char32_t(c)});
      pending.clear();
    } else {
      pending += c;
    }
  }
  if (p.pieces_.empty()) return diag::fail_message("invalid numbering pattern");
  p.suffix_ = std::move(pending);
  return p;
}

std::string NumberingPattern::apply(std::span<const uint64_t> numbers) const {
  std::string out;
  for (size_t i = 0; i < numbers.size(); ++i) {
    const Piece& piece = pieces_[std::min(i, pieces_.size() - 1)];
    if (i > 0 || !piece.prefix.empty()) out += piece.prefix;
    out += format_one(piece.symbol, numbers[i]);
  }
  out += suffix_;
  return out;
}

diag::SourceResult<foundations::Value> Numbering::apply(Engine& engine, foundations::TrackedContext context,
                                                        std::span<const uint64_t> numbers) const {
  if (const auto* f = func()) return f->call(engine, context, numbers);
  return foundations::Value::str(lanyx_utils::Str(pattern()->apply(numbers)));
}

foundations::Value Numbering::into_value() const {
  if (const auto* f = func()) return foundations::Value::func(*f);
  return foundations::Value::str(lanyx_utils::Str(pattern()->text()));
}

bool operator==(const Numbering& a, const Numbering& b) {
  if (a.v_.index() != b.v_.index()) return false;
  if (const auto* p = a.pattern()) return *p == *b.pattern();
  return foundations::Value::func(*a.func()) == foundations::Value::func(*b.func());
}

void Numbering::hash_into(lanyx_utils::hash::DynSink& h) const {
  h.write_discriminant(v_.index());
  if (const auto* p = pattern()) {
    p->hash_into(h);
  } else {
    foundations::hash_func(*func(), h);
  }
}

}  // namespace lanyx_library::model

namespace lanyx_library::foundations {
CastInfo Cast<model::Numbering>::input() {
  return CastInfo::union_of({CastInfo::type(types::kStr), CastInfo::type(types::kFunc)});
}
diag::HintedResult<model::Numbering> Cast<model::Numbering>::from_value(Value v) {
  if (v.is(Kind::Str)) {
    auto p = model::NumberingPattern::from_str(v.as_str().view());
    if (!p) return diag::HintedString(std::move(p).error());
    return model::Numbering(std::move(*p));
  }
  if (Cast<Func>::castable(v)) {
    auto f = Cast<Func>::from_value(std::move(v));
    if (!f) return std::move(f).error();
    return model::Numbering(std::move(*f));
  }
  return input().error(v);
}
}  // namespace lanyx_library::foundations
