/*
 * Does exact decimal arithmetic on a sign, a scale and a 96-bit magnitude, the value being
 * magnitude / 10^scale. Addition, multiplication, comparison and remainder widen the operands to
 * 256 bits, work there without loss, and come back to 96 bits; division stays in 128 bits and
 * appends digits step by step. Results are built through `make`, which needs parts already in
 * range, so each operation checks or rounds before calling it. The checked operations report
 * overflow or a zero divisor as an empty optional.
 */
#include "lanyx_library/foundations/decimal.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>

namespace lanyx_library::foundations {
namespace {

using u128 = Decimal::u128;

constexpr u128 kMax = Decimal::kMaxMagnitude;

constexpr u128 pow10_u128(uint32_t k) {
  u128 r = 1;
  for (uint32_t i = 0; i < k; ++i) r *= 10;
  return r;
}

// A 256-bit unsigned integer: exact intermediate sums and products of two
// 96-bit magnitudes scaled by powers of ten (at most about 190 bits).
struct U256 {
  std::array<uint64_t, 4> w{};  // little-endian limbs

  static U256 from(u128 v) {
    U256 r;
    r.w[0] = uint64_t(v);
    r.w[1] = uint64_t(v >> 64);
    return r;
  }
  bool is_zero() const { return (w[0] | w[1] | w[2] | w[3]) == 0; }
  bool fits96() const { return w[3] == 0 && w[2] == 0 && (w[1] >> 32) == 0; }
  u128 low128() const { return (u128(w[1]) << 64) | w[0]; }
  // Schoolbook multiplication by one limb. Limb times `m` plus the carry still fits 128 bits, but
  // a carry out of the top limb is dropped, so callers must stay below 256 bits.
  void mul_small(uint64_t m) {
    u128 carry = 0;
    for (auto& limb : w) {
      u128 p = u128(limb) * m + carry;
      limb = uint64_t(p);
      carry = p >> 64;
    }
  }
  void mul_pow10(uint32_t k) {
    while (k > 0) {
      // 10^19 is the largest power of ten below 2^64, the widest factor `mul_small` takes; k = 28
      // is done as 19, then 9.
      uint32_t step = k > 19 ? 19 : k;
      mul_small(uint64_t(pow10_u128(step)));
      k -= step;
    }
  }
  void add(const U256& o) {
    u128 carry = 0;
    for (size_t i = 0; i < 4; ++i) {
      u128 s = u128(w[i]) + o.w[i] + carry;
      w[i] = uint64_t(s);
      carry = s >> 64;
    }
  }
  void sub(const U256& o) {  // requires *this >= o
    uint64_t borrow = 0;
    for (size_t i = 0; i < 4; ++i) {
      uint64_t a = w[i], b = o.w[i];
      uint64_t d = a - b - borrow;
      // With a == b, an incoming borrow still underflows the limb, so plain a < b would lose the
      // borrow there.
      borrow = (a < b || (a == b && borrow)) ? 1 : 0;
      w[i] = d;
    }
  }
  friend std::strong_ordering operator<=>(const U256& a, const U256& b) {
    for (size_t i = 4; i-- > 0;) {
      if (a.w[i] != b.w[i]) return a.w[i] < b.w[i] ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    return std::strong_ordering::equal;
  }
  friend bool operator==(const U256& a, const U256& b) { return a.w == b.w; }
  int bit_length() const {
    for (size_t i = 4; i-- > 0;) {
      if (w[i]) return int(i * 64) + 64 - std::countl_zero(w[i]);
    }
    return 0;
  }
  bool bit(int i) const { return (w[size_t(i / 64)] >> (i % 64)) & 1; }
  void shl1() {
    // Runs from the top limb down so that each limb reads its lower neighbour's top bit before
    // that neighbour is shifted.
    for (size_t i = 4; i-- > 1;) w[i] = (w[i] << 1) | (w[i - 1] >> 63);
    w[0] <<= 1;
  }
  void set_bit0() { w[0] |= 1; }
};

// Quotient and remainder by binary long division.
void divmod(const U256& a, const U256& b, U256& q, U256& r) {
  q = U256{};
  r = U256{};
  for (int i = a.bit_length() - 1; i >= 0; --i) {
    r.shl1();
    if (a.bit(i)) r.set_bit0();
    q.shl1();
    if (r >= b) {
      r.sub(b);
      q.set_bit0();
    }
  }
}

U256 pow10_wide(uint32_t k) {
  U256 r = U256::from(1);
  r.mul_pow10(k);
  return r;
}

// Rounds the exact magnitude `m` at scale `s` once, half to even, to the
// largest scale t <= min(s, cap) at which it fits 96 bits.
std::optional<std::pair<u128, uint32_t>> fit_half_even(const U256& m, uint32_t s, uint32_t cap) {
  uint32_t start = s < cap ? s : cap;
  // Every attempt divides the original `m` again instead of the previous quotient; rounding an
  // already rounded value could turn a near-tie into a false tie.
  for (int64_t t = start; t >= 0; --t) {
    uint32_t drop = s - uint32_t(t);
    U256 q, r;
    if (drop == 0) {
      q = m;
    } else {
      U256 d = pow10_wide(drop);
      divmod(m, d, q, r);
      U256 twice = r;
      twice.shl1();
      auto c = twice <=> d;
      // Comparing twice the remainder with the divisor finds the half without fractions. Dropping
      // one digit from 25 leaves q = 2, a tie on an even digit, so 2 stays; 35 leaves q = 3, which
      // goes up to 4.
      if (c > 0 || (c == 0 && (q.w[0] & 1))) q.add(U256::from(1));
    }
    // Checked after rounding, since the added one can push a quotient of 2^96 - 1 out of range;
    // the next lower scale is then tried.
    if (q.fits96()) return std::make_pair(q.low128(), uint32_t(t));
  }
  return std::nullopt;
}

// Precondition: scale at most kMaxScale and magnitude at most kMax. The optional is dereferenced
// unchecked, so out-of-range parts are undefined behaviour here; use `from_parts` for unverified
// input.
Decimal make(bool negative, uint32_t scale, u128 magnitude) {
  return *Decimal::from_parts(negative, scale, magnitude);
}

}  // namespace

// Packs the sign into bit 31 and the scale from bit 16 up, so a negative value of scale 2 has
// flags 0x80020000. The magnitude is split into three 32-bit words, and nothing is checked.
void Decimal::set(bool negative, uint32_t scale, u128 magnitude) {
  flags_ = (negative ? 0x80000000u : 0u) | (scale << 16);
  lo_ = uint32_t(magnitude);
  mid_ = uint32_t(magnitude >> 32);
  hi_ = uint32_t(magnitude >> 64);
}

std::optional<Decimal> Decimal::from_parts(bool negative, uint32_t scale, u128 magnitude) {
  if (scale > kMaxScale || magnitude > kMax) return std::nullopt;
  Decimal d;
  d.set(negative, scale, magnitude);
  return d;
}

Decimal Decimal::from_i64(int64_t v) {
  // Negating INT64_MIN directly would overflow. Adding one first gives 2^63 - 1 after negation,
  // and the missing one is added back in 128 bits.
  u128 mag = v < 0 ? u128(-(v + 1)) + 1 : u128(v);
  return make(v < 0, 0, mag);
}

// Accepts an optional ASCII sign, digits, one point, and underscores after the first digit.
// "1_000.50" gives magnitude 100050 at scale 2, so trailing zeros survive. Too many fraction
// digits or too large a magnitude is refused, not rounded, and "-0" loses its sign.
std::optional<Decimal> Decimal::parse(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i >= text.size() || !(text[i] == '.' || (text[i] >= '0' && text[i] <= '9'))) return std::nullopt;
  u128 mag = 0;
  bool seen_digit = false, seen_point = false;
  uint32_t frac = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      seen_digit = true;
      if (seen_point && ++frac > kMaxScale) return std::nullopt;
      mag = mag * 10 + u128(c - '0');
      // Testing after each digit keeps `mag` within 96 bits, so the next multiplication by ten
      // cannot overflow 128 bits.
      if (mag > kMax) return std::nullopt;
    } else if (c == '_' && seen_digit) {
      continue;
    } else if (c == '.' && !seen_point) {
      seen_point = true;
    } else {
      return std::nullopt;
    }
  }
  if (!seen_digit) return std::nullopt;
  return make(negative && mag != 0, frac, mag);
}

// Splits the double into m * 2^e, rewrites that as m * 10^k with m held to 96 bits, then brings k
// into the range a scale allows. Zero keeps its sign.
std::optional<Decimal> Decimal::from_f64(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  bool negative = (bits >> 63) != 0;
  int64_t biased = int64_t((bits >> 52) & 0x7ff);
  uint64_t fraction = bits & ((uint64_t(1) << 52) - 1);
  if (biased == 0 && fraction == 0) return make(negative, 0, 0);
  u128 m;
  int64_t e;
  if (biased == 0) {
    m = fraction;
    e = -1074;
  } else {
    m = fraction | (uint64_t(1) << 52);
    // 1075 is the exponent bias 1023 plus the 52 fraction bits, because `m` is read as an integer.
    // Subnormals have no implicit leading bit and share the fixed exponent -1074.
    e = biased - 1075;
  }
  int64_t k = e;
  if (e < 0) {
    // Each step takes out one factor 2^-1 = 5 * 10^-1: halve when exact (or when
    // times five would not fit, dropping the low bit), else multiply by five.
    for (int64_t n = 0; n < -e; ++n) {
      // For 0.5, m = 2^52 and e = -53: 52 halvings give m = 1 and k = -1, then the last step
      // multiplies by five, giving 5 * 10^-1.
      if ((m & 1) == 0 || m * 5 > kMax) {
        m >>= 1;
        k += 1;
      } else {
        m *= 5;
      }
    }
  } else if (e > 0) {
    for (int64_t i = e; i > 0; --i) {
      // Here 2^e is treated as 10^e / 5^e, and each step removes one division by five. Doubling
      // `m` and lowering k does it exactly; once bit 95 is set, doubling would leave 96 bits, so
      // `m` is divided instead and loses its remainder.
      if ((m >> 95) & 1) {
        if (i < 2 * k) return std::nullopt;
        m /= 5;
      } else {
        m <<= 1;
        k -= 1;
      }
    }
  }
  while (k > 0) {
    m *= 10;
    k -= 1;
    if (m > kMax) return std::nullopt;
  }
  while (k < -int64_t(kMaxScale)) {
    if (m <= 9) return make(false, 0, 0);
    u128 digit = m % 10;
    m /= 10;
    if (digit >= 5) m += 1;
    k += 1;
  }
  return make(negative, uint32_t(-k), m);
}

Decimal Decimal::neg() const {
  Decimal d = *this;
  d.flags_ ^= 0x80000000u;
  return d;
}

Decimal Decimal::abs() const {
  Decimal d = *this;
  d.flags_ &= 0x7fffffffu;
  return d;
}

// Orders by value, not by representation: 1.0 and 1.00 are both scaled to 100 and compare equal. A
// zero may carry a sign bit, for example after `neg`, so signs count only for non-zero values.
std::strong_ordering Decimal::cmp(const Decimal& o) const {
  if (flags_ == o.flags_ && lo_ == o.lo_ && mid_ == o.mid_ && hi_ == o.hi_) return std::strong_ordering::equal;
  bool za = is_zero(), zb = o.is_zero();
  if (za && zb) return std::strong_ordering::equal;
  bool na = is_negative() && !za, nb = o.is_negative() && !zb;
  if (na != nb) return na ? std::strong_ordering::less : std::strong_ordering::greater;
  uint32_t s = scale() > o.scale() ? scale() : o.scale();
  U256 a = U256::from(magnitude()), b = U256::from(o.magnitude());
  a.mul_pow10(s - scale());
  b.mul_pow10(s - o.scale());
  auto c = a <=> b;
  // For two negatives the larger magnitude is the smaller number, so the ordering is reversed.
  if (na) return 0 <=> c;
  return c;
}

std::optional<Decimal> Decimal::checked_add(const Decimal& o) const {
  if (is_zero()) return o;
  if (o.is_zero()) return *this;
  uint32_t s = scale() > o.scale() ? scale() : o.scale();
  U256 a = U256::from(magnitude()), b = U256::from(o.magnitude());
  a.mul_pow10(s - scale());
  b.mul_pow10(s - o.scale());
  bool negative;
  U256 m;
  if (is_negative() == o.is_negative()) {
    m = a;
    m.add(b);
    negative = is_negative();
  } else if (a >= b) {
    m = a;
    m.sub(b);
    negative = is_negative() && !(a == b);
  } else {
    m = b;
    m.sub(a);
    negative = o.is_negative();
  }
  auto fit = fit_half_even(m, s, s);
  if (!fit) return std::nullopt;
  return make(negative && fit->first != 0, fit->second, fit->first);
}

std::optional<Decimal> Decimal::checked_sub(const Decimal& o) const { return checked_add(o.neg()); }

std::optional<Decimal> Decimal::checked_mul(const Decimal& o) const {
  if (is_zero() || o.is_zero()) return make(false, 0, 0);
  U256 m = U256::from(magnitude());
  // The second factor has at most 96 bits: multiply by its three 32-bit words.
  U256 acc;
  // Goes from the high word to the low one, shifting the running sum by 32 bits before each
  // partial product is added.
  for (int word = 2; word >= 0; --word) {
    acc.mul_small(uint64_t(1) << 32);
    uint32_t part = word == 0 ? o.lo_ : word == 1 ? o.mid_ : o.hi_;
    U256 t = m;
    t.mul_small(part);
    acc.add(t);
  }
  uint32_t s = scale() + o.scale();
  auto fit = fit_half_even(acc, s, kMaxScale);
  if (!fit) return std::nullopt;
  return make(is_negative() != o.is_negative(), fit->second, fit->first);
}

// Long division that keeps an integer quotient `q` and remainder `r` at scale `scale_now`,
// appending up to nine digits per round until the remainder is gone or no digit fits. For 1 / 8
// the first round gives 125000000 at scale 9, which the zero stripping below reduces to 125 at
// scale 3.
std::optional<Decimal> Decimal::checked_div(const Decimal& o) const {
  if (o.is_zero()) return std::nullopt;
  if (is_zero()) return make(false, 0, 0);
  const u128 mb = o.magnitude();
  int64_t scale_now = int64_t(scale()) - int64_t(o.scale());
  u128 q = magnitude() / mb;
  u128 r = magnitude() % mb;
  bool ran = false;
  while (r != 0 || scale_now < 0) {
    ran = true;
    // Nine digits is the most that keeps q * 10^k and r * 10^k inside 128 bits, as both start
    // below 2^96 and 10^9 is below 2^30.
    int64_t kmax = 9;
    if (int64_t(kMaxScale) - scale_now < kmax) kmax = int64_t(kMaxScale) - scale_now;
    // An exact quotient needs only enough zeros to lift a negative scale to 0: 6 / 0.02 starts as
    // 3 at scale -2 and ends as 300.
    if (r == 0 && scale_now < 0 && -scale_now < kmax) kmax = -scale_now;
    int64_t k = kmax;
    u128 next_q = 0, next_r = 0;
    for (; k > 0; --k) {
      u128 p = pow10_u128(uint32_t(k));
      u128 shifted = q * p;
      if (shifted > kMax) continue;
      u128 rr = r * p;
      u128 candidate = shifted + rr / mb;
      if (candidate > kMax) continue;
      next_q = candidate;
      next_r = rr % mb;
      break;
    }
    if (k <= 0) {
      if (r == 0) return std::nullopt;  // a negative scale that cannot be raised
      u128 twice = r * 2;
      // No further digit fits, so the remaining fraction r / mb decides the last one, half to
      // even.
      if (twice > mb || (twice == mb && (q & 1))) q += 1;
      if (q > kMax || scale_now < 0) return std::nullopt;
      break;
    }
    q = next_q;
    r = next_r;
    scale_now += k;
  }
  // Only appended digits can leave surplus zeros. A division exact from the start keeps its scale,
  // so 4.00 / 2 stays 2.00.
  if (ran) {
    const u128 e8 = pow10_u128(8);
    while ((q & 0xffffffffu) == 0 && scale_now >= 8 && q % e8 == 0) {
      q /= e8;
      scale_now -= 8;
    }
    for (uint32_t exp : {4u, 2u, 1u}) {
      u128 p = pow10_u128(exp);
      if (scale_now >= int64_t(exp) && q % p == 0) {
        q /= p;
        scale_now -= exp;
      }
    }
  }
  bool negative = q != 0 && is_negative() != o.is_negative();
  return make(negative, uint32_t(scale_now), q);
}

// Truncated remainder, with the sign of the dividend and the larger of the two scales: 5.5 rem 2
// works on 55 and 20 and gives 15 at scale 1, which is 1.5.
std::optional<Decimal> Decimal::checked_rem(const Decimal& o) const {
  if (o.is_zero()) return std::nullopt;
  uint32_t s = scale() > o.scale() ? scale() : o.scale();
  U256 a = U256::from(magnitude()), b = U256::from(o.magnitude());
  a.mul_pow10(s - scale());
  b.mul_pow10(s - o.scale());
  U256 q, r;
  divmod(a, b, q, r);
  // The remainder is below both scaled operands, so below the unscaled one.
  u128 m = r.low128();
  return make(is_negative() && m != 0, s, m);
}

std::optional<Decimal> Decimal::checked_div_euclid(const Decimal& o) const {
  auto q = checked_div(o);
  if (!q) return std::nullopt;
  Decimal t = q->trunc();
  auto r = checked_rem(o);
  if (!r) return std::nullopt;
  // A negative remainder means truncation went the wrong way for a remainder that must be at least
  // zero. -7 by 3 truncates to -2 with remainder -1, so the quotient becomes -3; -7 by -3 goes
  // from 2 to 3.
  if (r->is_negative() && !r->is_zero()) {
    return o.is_negative() ? t.checked_add(from_i64(1)) : t.checked_sub(from_i64(1));
  }
  return t;
}

std::optional<Decimal> Decimal::checked_rem_euclid(const Decimal& o) const {
  auto r = checked_rem(o);
  if (!r) return std::nullopt;
  if (r->is_negative() && !r->is_zero()) return r->checked_add(o.abs());
  return r;
}

// Square-and-multiply over the bits of n: for 5 it combines the base with its fourth power. A
// negative n inverts the positive power, so a zero base fails in `checked_div`, and INT64_MIN is
// refused because it cannot be negated.
std::optional<Decimal> Decimal::checked_powi(int64_t n) const {
  if (n < 0) {
    if (n == INT64_MIN) return std::nullopt;
    auto p = checked_powi(-n);
    if (!p) return std::nullopt;
    return from_i64(1).checked_div(*p);
  }
  Decimal result = from_i64(1);
  Decimal base = *this;
  bool first = true;
  while (n > 0) {
    if (n & 1) {
      if (first) {
        result = base;
        first = false;
      } else {
        auto m = result.checked_mul(base);
        if (!m) return std::nullopt;
        result = *m;
      }
    }
    n >>= 1;
    // Squaring once more after the last bit could overflow and fail a power whose result is
    // already complete.
    if (n > 0) {
      auto sq = base.checked_mul(base);
      if (!sq) return std::nullopt;
      base = *sq;
    }
  }
  return result;
}

std::optional<Decimal> Decimal::round(int32_t digits) const {
  if (digits >= 0) {
    if (uint32_t(digits) >= scale()) return *this;
    u128 p = pow10_u128(scale() - uint32_t(digits));
    u128 q = magnitude() / p, r = magnitude() % p;
    // Ties go away from zero, unlike the half-to-even rounding of the arithmetic: 2.345 to two
    // digits has q = 234 and r = 5, giving 2.35.
    if (r * 2 >= p) q += 1;
    if (is_zero()) return make(is_negative(), uint32_t(digits), 0);
    return make(is_negative() && q != 0, uint32_t(digits), q);
  }
  int64_t k = -int64_t(digits);
  if (int64_t(scale()) + k > int64_t(kMaxScale) || k > 28) return make(is_negative(), 0, 0);
  // Raising the scale by k divides by 10^k without touching the digits. 1250 at -2 digits becomes
  // 12.50, rounds to 13 and is multiplied back to 1300; that last product may overflow.
  Decimal shifted = make(is_negative(), scale() + uint32_t(k), magnitude());
  auto whole = shifted.round(0);
  return whole->checked_mul(make(false, 0, pow10_u128(uint32_t(k))));
}

Decimal Decimal::trunc() const {
  u128 p = pow10_u128(scale());
  return make(is_negative(), 0, magnitude() / p);
}

Decimal Decimal::floor() const {
  u128 p = pow10_u128(scale());
  u128 q = magnitude() / p;
  // Rounding towards minus infinity enlarges a negative magnitude, so -2.5 becomes -3. The
  // increment cannot exceed kMax: a non-zero remainder needs a scale of at least 1, which makes
  // `q` at most a tenth of it.
  if (is_negative() && magnitude() % p != 0) q += 1;
  return make(is_negative(), 0, q);
}

Decimal Decimal::ceil() const {
  u128 p = pow10_u128(scale());
  u128 q = magnitude() / p;
  if (!is_negative() && magnitude() % p != 0) q += 1;
  return make(is_negative(), 0, q);
}

Decimal Decimal::fract() const {
  u128 p = pow10_u128(scale());
  return make(is_negative(), scale(), magnitude() % p);
}

double Decimal::to_f64() const {
  u128 m = magnitude();
  double sign = is_negative() ? -1.0 : 1.0;
  if (scale() == 0) return sign * double(m);
  u128 p = pow10_u128(scale());
  u128 integral = m / p, frac = m % p;
  double f = double(frac) / double(p);
  if (f == 0.0) return sign * double(integral);
  double pw = 1.0, base = 10.0;
  for (uint32_t e = scale(); e > 0; e >>= 1) {
    if (e & 1) pw *= base;
    base *= base;
  }
  double v = (double(integral) + f) * pw;
  // Snaps the scaled value back to the nearest integer before the final division. The constant is
  // the largest double below one half; adding 0.5 itself could round values just under a half up
  // to the next integer.
  v = std::trunc(v + std::copysign(0.49999999999999994, v));
  return sign * (v / pw);
}

std::optional<int64_t> Decimal::trunc_to_i64() const {
  u128 m = trunc().magnitude();
  if (is_negative()) {
    // The negative side reaches one further than the positive one. A magnitude of 2^63 is returned
    // as INT64_MIN directly, since int64_t cannot hold it before negation.
    if (m > (u128(1) << 63)) return std::nullopt;
    return m == (u128(1) << 63) ? INT64_MIN : -int64_t(m);
  }
  if (m > u128(INT64_MAX)) return std::nullopt;
  return int64_t(m);
}

// Collects digits lowest first, pads with zeros until one digit stands before the point, then
// writes them in reverse. Magnitude 5 at scale 2 is padded to three digits and gives "0.05"; at
// scale 0 no point is written.
std::string Decimal::digits() const {
  std::string ds;
  u128 m = magnitude();
  do {
    ds.push_back(char('0' + int(m % 10)));
    m /= 10;
  } while (m != 0);
  while (ds.size() < scale() + 1) ds.push_back('0');
  std::string out;
  if (is_negative()) out.push_back('-');
  for (size_t i = ds.size(); i-- > 0;) {
    out.push_back(ds[i]);
    if (i == scale() && i != 0) out.push_back('.');
  }
  return out;
}

// Swaps the ASCII hyphen for the Unicode minus sign. `parse` does not accept that sign, so text
// from here must have it replaced before being read again.
std::string Decimal::display() const {
  std::string d = digits();
  if (is_negative()) return "\u2212" + d.substr(1);
  return d;
}

}  // namespace lanyx_library::foundations
