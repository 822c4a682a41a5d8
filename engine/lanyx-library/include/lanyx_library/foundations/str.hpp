// The methods of script strings, and the Unicode services they rest on.
//
// A script string is a `Str` holding valid UTF-8. Lengths and indices count
// bytes; `first`, `last`, `at`, `clusters` and `rev` work on extended grapheme
// clusters, found with ICU over the UTF-8 bytes directly (no conversion to
// UTF-16), forwards from the start or backwards from the end, so that one
// cluster costs one cluster's worth of work. Every function here is pure and
// may run on any thread; failures are messages for the caller to place.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lanyx_library/diag.hpp"
#include "lanyx_library/foundations/cast.hpp"
#include "lanyx_library/foundations/value.hpp"

namespace lanyx_library::foundations::str {

using diag::HintedResult;
using diag::StrResult;

// ---- Unicode services.

// The byte end of the first extended grapheme cluster (0 for the empty text).
size_t first_cluster_end(std::string_view s);
// The byte start of the last extended grapheme cluster (0 for the empty text).
size_t last_cluster_start(std::string_view s);
// Every cluster, in order.
std::vector<std::string_view> clusters(std::string_view s);
// Whether the text is exactly one extended grapheme cluster.
bool is_one_cluster(std::string_view s);

enum class NormalForm : uint8_t { NFC, NFD, NFKC, NFKD };
std::string normalize(std::string_view s, NormalForm form);

bool is_white_space(char32_t c);
bool is_xid_start(char32_t c);
bool is_xid_continue(char32_t c);
// The identifier rule of the language: XID_Start or `_` first, then
// XID_Continue, `_` or `-`.
bool is_ident(std::string_view s);

// Decodes the code point at `pos` (valid UTF-8 assumed) and advances `pos`.
char32_t next_char(std::string_view s, size_t& pos);
// The byte length of the character starting at `pos`.
size_t char_len_at(std::string_view s, size_t pos);
// A code point as UTF-8.
std::string encode(char32_t c);
// Whether `s` is valid UTF-8.
bool valid_utf8(std::string_view s);

// ---- Index messages.

std::string out_of_bounds(int64_t index, size_t len);
std::string not_a_char_boundary(int64_t index);
std::string no_default_and_out_of_bounds(int64_t index, size_t len);

// Resolves a byte index (negative from the end) to a boundary position 0..=len.
StrResult<size_t> locate(std::string_view s, int64_t index);

// ---- Methods.

StrResult<Value> first(const Str& s, std::optional<Str> default_value);
StrResult<Value> last(const Str& s, std::optional<Str> default_value);
StrResult<Value> at(const Str& s, int64_t index, std::optional<Value> default_value);
// `end` of none counts as not given.
StrResult<Str> slice(const Str& s, int64_t start, std::optional<int64_t> end, std::optional<int64_t> count);
Array clusters_array(const Str& s);
Array codepoints(const Str& s);
StrResult<Str> from_unicode(uint32_t value);
Str rev(const Str& s);
// `count` copies; the size is checked before anything is allocated.
StrResult<Str> repeat(const Str& s, uint64_t count);
// `piece` repeated up to `total` bytes (a whole number of pieces), built by
// doubling: a short piece repeated a billion times costs a few copies of
// the result, not a billion appends.
std::string repeated(std::string_view piece, size_t total);

// The casts of normal forms and single characters.
HintedResult<NormalForm> normal_form_from_value(const Value& v);
CastInfo normal_form_input();
HintedResult<char32_t> char_from_value(const Value& v);

}  // namespace lanyx_library::foundations::str
