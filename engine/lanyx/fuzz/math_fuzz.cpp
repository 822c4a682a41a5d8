// Fuzz entry for math: the bytes drive a generator of equation source (every
// math construct nested at random, alignment points, line breaks,
// attachments, and numbers from zero to huge and negative as arguments),
// which compiles on a small page with a text font and a math font. The
// compile must end with a document or with diagnostics; a crash, or an error
// that says the engine itself faulted, aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lanyx/compile.hpp"
#include "lanyx_testing/test_world.hpp"

namespace {

// Deeper nesting only repeats what the generator already reaches.
constexpr int kMathFuzzMaxDepth = 6;
// Items in one row of a sequence.
constexpr int kMathFuzzMaxItems = 6;

// Builds equation text by recursive descent: `seq` strings items together, `node` picks a
// construct and calls `seq` for its parts, and `atom` ends a branch. They share one read position
// that only moves forward. `seq` calls `node` only while bytes remain, and a node takes at least
// one, so there are never more nodes than input bytes.
class MathSourceGen {
 public:
  // Keeps the pointer without copying, so the bytes must outlive the generator.
  MathSourceGen(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  // The next byte of the input; zero once it is used up, which picks the
  // plainest choice everywhere and so ends the nesting.
  unsigned next() { return pos_ < size_ ? data_[pos_++] : 0; }
  // `n` must not be zero. One byte makes the choice, so an index above 255 could not be reached,
  // and low indexes can come up slightly more often: with 36 choices, 0 to 3 each have eight byte
  // values and the rest seven.
  unsigned pick(unsigned n) { return next() % n; }
  bool more() const { return pos_ < size_; }

  // Arguments go in as code, so that a sign and a unit stay with the number.
  std::string number() { return "#(" + plain_number() + ")"; }

  // The bare digits, without the `#( )` wrapper, so that `length` can put a unit inside the same
  // parentheses.
  std::string plain_number() {
    static constexpr std::string_view kNumbers[] = {"0",      "1",      "-1",         "2.5",         "-0.5",    "1e308",
                                                    "-1e308", "1e-300", "4294967297", "-2147483649", "99999999"};
    return std::string(kNumbers[pick(std::size(kNumbers))]);
  }

  // The unit goes before the closing parenthesis: "-1" and "em" give `#(-1em)`, one code value.
  std::string length() {
    static constexpr std::string_view kUnits[] = {"pt", "em", "%", "mm"};
    return "#(" + plain_number() + std::string(kUnits[pick(std::size(kUnits))]) + ")";
  }

  std::string atom() {
    // Exhausted input picks the first entry, so that one should stay a plain symbol that is valid
    // anywhere.
    static constexpr std::string_view kAtoms[] = {"x",        "y",       "1",    "123456789012345678901234567890",
                                                  "\"text\"", "arrow.r", "sum",  "integral",
                                                  "|",        "||",      "'",    "+",
                                                  "=",        "<=",      "thin", "quad",
                                                  "dots",     "alpha",   "oo",   "lim",
                                                  "#none",    "\"\"",    "ab",   "f(x)"};
    return std::string(kAtoms[pick(std::size(kAtoms))]);
  }

  // An opening and a closing fence, matched or not, that still parse as one
  // argument.
  std::string fenced(const std::string& body) {
    static constexpr std::string_view kFences[][2] = {{"(", ")"}, {"(", "]"},     {"[", ")"},  {"{", "}"},
                                                      {"|", "|"}, {"\\(", "\\}"}, {"[|", "|]"}};
    // One pick chooses the whole row, so the two sides stay a listed pair; picking them apart
    // could make combinations the table leaves out.
    const auto& f = kFences[pick(std::size(kFences))];
    return std::string(f[0]) + " " + body + " " + std::string(f[1]);
  }

  // Makes one to six items, fewer when the bytes run out. The bytes 2, 0, 0 ask for three items,
  // but the first takes both zeros (construct 0, then atom 0), so the result is "x".
  std::string seq(int depth) {
    std::string out;
    int n = 1 + static_cast<int>(pick(kMathFuzzMaxItems));
    for (int i = 0; i < n && more(); ++i) {
      if (i) out += ' ';
      out += node(depth);
    }
    // The byte for the count may have been the last, or there was none. The fallback keeps every
    // argument non-empty, so a construct cut short still reads like `frac(x, x)`.
    return out.empty() ? "x" : out;
  }

  std::string node(int depth) {
    // At the depth limit only atoms come back, which bounds the recursion however long the input
    // is.
    if (depth >= kMathFuzzMaxDepth || !more()) return atom();
    int d = depth + 1;
    // The count covers cases 0 to 34 and one value, 35, for the default. A new case needs a larger
    // count, which also changes the construct that existing inputs select.
    switch (pick(36)) {
      case 0:
        return atom();
      case 1:
        return "(" + seq(d) + ")^(" + seq(d) + ")";
      case 2:
        return "(" + seq(d) + ")_(" + seq(d) + ")";
      case 3:
        return "(" + seq(d) + ")/(" + seq(d) + ")";
      case 4:
        return "frac(" + seq(d) + ", " + seq(d) + ")";
      case 5:
        return "binom(" + seq(d) + ", " + seq(d) + ", " + seq(d) + ")";
      case 6:
        return "sqrt(" + seq(d) + ")";
      case 7:
        return "root(" + seq(d) + ", " + seq(d) + ")";
      case 8:
        return "vec(" + seq(d) + ", " + seq(d) + ", gap: " + length() + ")";
      case 9:
        return "mat(" + seq(d) + ", " + seq(d) + "; " + seq(d) + ", " + seq(d) + ", row-gap: " + length() +
               ", column-gap: " + length() + ")";
      case 10:
        return "mat(delim: \"[\", augment: " + number() + ", " + seq(d) + " & " + seq(d) + "; " + seq(d) + ")";
      case 11:
        return "cases(" + seq(d) + ", " + seq(d) + " & " + seq(d) + ")";
      case 12:
        return "lr(" + fenced(seq(d)) + ", size: " + length() + ")";
      case 13:
        return "abs(" + seq(d) + ")";
      case 14:
        return "norm(" + seq(d) + ")";
      case 15:
        return "floor(" + seq(d) + ") ceil(" + seq(d) + ")";
      case 16:
        return "cancel(" + seq(d) + ", angle: " + number() + "deg, length: " + length() + ")";
      case 17:
        return "cancel(" + seq(d) + ", cross: true, inverted: true)";
      case 18:
        return "accent(" + seq(d) + ", arrow, size: " + length() + ")";
      case 19:
        return "hat(" + seq(d) + ") tilde(" + seq(d) + ")";
      case 20:
        return "overline(" + seq(d) + ") underline(" + seq(d) + ")";
      case 21:
        return "underbrace(" + seq(d) + ", " + seq(d) + ")";
      case 22:
        return "overbracket(" + seq(d) + ", " + seq(d) + ") overparen(" + seq(d) + ")";
      case 23:
        return "op(\"lim\", limits: true)_(" + seq(d) + ")";
      case 24:
        return "limits(" + seq(d) + ")_(" + seq(d) + ")^(" + seq(d) + ")";
      case 25:
        return "scripts(sum)_(" + seq(d) + ")^(" + seq(d) + ")";
      case 26:
        return "attach(" + seq(d) + ", t: " + seq(d) + ", b: " + seq(d) + ", tl: " + seq(d) + ", bl: " + seq(d) +
               ", tr: " + seq(d) + ", br: " + seq(d) + ")";
      case 27:
        // The target is a single atom, while the attachment may nest further.
        return "stretch(" + atom() + ", size: " + length() + ")^(" + seq(d) + ")";
      case 28:
        return "class(\"relation\", " + seq(d) + ")";
      case 29:
        return "primes(" + number() + ")";
      case 30:
        // This and the line break below add no brackets, so the mark lands directly in whichever
        // argument or row encloses it.
        return seq(d) + " & " + seq(d);
      case 31:
        return seq(d) + " \\ " + seq(d);
      case 32:
        return "h(" + length() + ")";
      case 33: {
        static constexpr std::string_view kStyles[] = {"display", "inline", "script", "sscript", "bold",
                                                       "upright", "italic", "bb",     "cal",     "frak",
                                                       "mono",    "sans",   "serif"};
        return std::string(kStyles[pick(std::size(kStyles))]) + "(" + seq(d) + ")";
      }
      case 34:
        // Zero to three primes before the subscript: a byte of 6 gives `x''_(...)`.
        return "x" + std::string(pick(4), '\'') + "_(" + seq(d) + ")";
      default:
        return "mid(|) " + seq(d);
    }
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// Built on the first call and shared by all later inputs, so that an iteration does not pay for
// building it.
const lanyx_library::Library& math_fuzz_library() {
  static const lanyx_library::Library library = lanyx_library::LibraryBuilder(lanyx::ROUTINES()).build();
  return library;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MathSourceGen gen(data, size);
  // Read before the body, as both draw on the same position. The low three bits are independent
  // switches: 5 turns numbering on, leaves the number alignment alone and sets the equation within
  // a line of text.
  unsigned setup = gen.next();
  std::string source =
      "#set page(width: 120pt, height: 120pt, margin: 10pt)\n"
      "#set text(font: \"DejaVu Sans\", size: 10pt)\n"
      "#show math.equation: set text(font: \"round math\")\n";
  if (setup & 1) source += "#set math.equation(numbering: \"(1)\")\n";
  if (setup & 2) source += "#set math.equation(number-align: left)\n";
  std::string body = gen.seq(0);
  source += (setup & 4) ? "Text $" + body + "$ more text.\n" : "$ " + body + " $\n";

  // A new world for each input, so no source file carries over from the one before.
  lanyx_testing::TestWorld world(math_fuzz_library());
  world.add_font_path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  world.add_font_path(LANYX_MATH_TEST_FONT);
  world.add_source("/main.lnx", std::move(source));
  lanyx::Warned<lanyx::PagedDocument> result = lanyx::compile(world);
  if (result.output) return 0;
  // A failure has to say why; one with no diagnostics counts as a broken compile.
  if (result.output.error().empty()) std::abort();
  // `compile` turns a fault inside the engine into an ordinary diagnostic, so it would otherwise
  // pass for a mistake in the source. Only a message that starts with these words matches; if the
  // engine's wording changes, this test must follow.
  for (const auto& error : result.output.error())
    if (error.message.rfind("internal error", 0) == 0) std::abort();
  return 0;
}
