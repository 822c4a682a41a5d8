// A reader of property lists, binary ("bplist00") and XML, for the summary
// info of message rows.
//
// It exists because the packaged library reads integers only as unsigned and
// dates as 32-bit seconds, while the summary info holds negative and 128-bit
// integers and nanosecond-scale dates well past 2038.
//
// Untrusted bytes: the binary reader checks the trailer and the offset table
// before it follows any reference, refuses reference cycles, and stops at
// `kMaxDepth` nested containers and `kMaxValues` values built, so shared
// references cannot blow the work up. The XML reader never loads external
// entities or DTDs and refuses entity references other than the predefined
// five. Every failure is a text saying what was wrong.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "cv_core/result.hpp"

namespace cv_messages::plist {

inline constexpr size_t kMaxDepth = 256;
inline constexpr size_t kMaxValues = 1'000'000;

struct Value {
  struct Entry;
  enum class Kind { Array, Dict, Bool, Data, Date, Real, Integer, String, Uid };
  Kind kind = Kind::String;
  bool boolean = false;
  double real = 0;       // Real; Date: seconds since 2001-01-01T00:00:00Z
  __int128 integer = 0;  // Integer; Uid
  std::string string;    // String, UTF-8
  std::vector<uint8_t> data;
  std::vector<Value> array;
  std::vector<Entry> dict;  // keys in stored order

  // The value stored under `key` (compared exactly), or null.
  const Value* find(std::string_view key) const;
};

struct Value::Entry {
  std::string key;
  Value value;
};

// Bytes beginning with "bplist00" are read as a binary list, anything else as
// XML.
cv_core::Result<Value, std::string> parse(std::span<const uint8_t> bytes);

}  // namespace cv_messages::plist
