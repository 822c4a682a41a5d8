// Attributed strings: a message body's text and its attribute runs.
//
// `decode_attributed_body` is the one entry point for the message reader: it
// decodes an `attributedBody` value into an object graph, finds the archived
// NSAttributedString in it and returns its text with the runs that carry
// attributes. The attributes Messages uses for styling, links, mentions, text
// effects, attachments and message parts fill the model's `TextRun` fields;
// every other attribute is kept as a JSON value, so nothing in a body is lost.
//
// Run offsets count UTF-16 code units, as the archived NSString does: a
// character above U+FFFF counts two. Whoever slices `text` converts.
//
// Rendering attributes as JSON runs under a value budget (one unit per value
// converted) and a byte budget (the string bytes copied into the result), so
// a dictionary shared by many runs, or an object graph full of back
// references, costs bounded time and memory; a cycle stops at its first
// repeated object. A failure returns only the `Error`, never part of a result.
//
// Pure functions; any thread may call them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cv_model/archive.hpp"
#include "cv_typedstream/decoder.hpp"
#include "cv_typedstream/error.hpp"

namespace cv_typedstream::attributed {

struct AttributedString {
  std::string text;                   // the archived NSString, valid UTF-8
  std::vector<cv_model::TextRun> runs;  // runs with at least one attribute, in stream order
  // By position in `runs`: that run's unrecognised attributes as one JSON object.
  std::map<std::size_t, cv_model::Json> extra_attributes;
  // Every key of every run's dictionary, recognised or not, also of runs left
  // out of `runs`: how many runs had it.
  std::map<std::string, std::uint64_t, std::less<>> attribute_key_counts;
};

// The limits of the interpretation of every body: nesting of JSON values, the
// count of values converted to JSON, and the string bytes they may copy.
inline constexpr std::uint64_t kDepthLimit = 64;
inline constexpr std::uint64_t kValueBudget = 1'000'000;
inline constexpr std::uint64_t kByteBudget = 64ull << 20;

// Decodes one `attributedBody` value under the body limits.
Result<AttributedString> decode_attributed_body(std::span<const std::uint8_t> bytes);

// Interprets a decoded graph. `byte_budget` bounds the bytes of attribute keys,
// recognised strings and JSON strings copied into the result.
Result<AttributedString> interpret(const decoder::Graph& graph, std::uint64_t depth_limit,
                                   std::uint64_t value_budget,
                                   std::uint64_t byte_budget = kByteBudget);

// The entry to interpret: the first root, else the first entry, that is an
// object of a class descending from NSAttributedString or
// NSMutableAttributedString.
std::optional<std::size_t> find_root(const decoder::Graph& graph);

}  // namespace cv_typedstream::attributed

namespace cv_typedstream {
using attributed::AttributedString;
using attributed::decode_attributed_body;
}  // namespace cv_typedstream
