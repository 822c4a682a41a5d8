// Builds typedstream bytes by structure, for the tests of the body decoder.
//
// The writer emits what NSArchiver writes for attributed strings: the header,
// groups (a type string, then its values), objects closed by the end marker,
// classes with their superclass chains, C strings, and references. It keeps
// the two numberings itself: shared strings (type strings, class names, C
// string texts) are written in full the first time and as references after,
// and classes, objects and C strings take entry numbers in the order their
// 0x84 bytes are written. Integers use the one-byte form only for -110..127.
//
// Nothing is checked: a test can write any sequence, also a broken one, and
// `raw` adds bytes the structured calls would never produce.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace cv_testkit {

class TypedstreamWriter {
 public:
  // A stream with the little-endian header and the given system version.
  explicit TypedstreamWriter(std::int64_t system_version = 1000);
  // A writer with no header at all, for building fragments.
  static TypedstreamWriter fragment();

  // The type string of a group, followed by the caller's values.
  TypedstreamWriter& group(std::string_view types) { return shared(types); }

  // Values.
  TypedstreamWriter& integer(std::int64_t value);
  TypedstreamWriter& real4(float value);  // 0x83 and the 4-byte float
  TypedstreamWriter& real8(double value);  // 0x83 and the 8-byte float
  TypedstreamWriter& nil();
  TypedstreamWriter& string(std::string_view bytes);  // type +: length and bytes
  TypedstreamWriter& cstring(std::string_view text);  // type *: a new C string entry
  TypedstreamWriter& shared(std::string_view bytes);  // a shared string, new or by reference
  TypedstreamWriter& ref(std::size_t entry);          // a reference to an entry
  TypedstreamWriter& string_ref(std::size_t number);  // a reference to a shared string
  TypedstreamWriter& raw(std::initializer_list<std::uint8_t> bytes);
  TypedstreamWriter& raw(std::string_view bytes);

  // A class value: the chain's names nearest first; names written before are
  // referred to, the others written new, the last one without superclass.
  TypedstreamWriter& klass(const std::vector<std::string>& chain);
  // 0x84, the object's entry number (returned), then its class.
  std::size_t begin_object(const std::vector<std::string>& chain);
  TypedstreamWriter& end_object();

  // Objects as Foundation archives them (one object value, without the group).
  TypedstreamWriter& ns_string(std::string_view text);
  TypedstreamWriter& ns_number(std::int64_t value);
  // An NSDictionary with its count written; the caller writes the key and
  // value groups and then `end_object()`.
  std::size_t begin_dictionary(std::int64_t count);
  // The group "@" and an NSAttributedString (or the given chain) with its
  // NSString field; the caller adds runs and then `end_object()`. Returns the
  // object's entry number.
  std::size_t begin_attributed_string(
      std::string_view text,
      const std::vector<std::string>& chain = {"NSAttributedString", "NSObject"});
  // A run's ordinal and length, as the group "ii".
  TypedstreamWriter& run(std::int64_t ordinal, std::int64_t length);

  std::size_t next_entry() const { return next_entry_; }
  std::size_t size() const { return bytes_.size(); }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  struct NoHeader {};
  explicit TypedstreamWriter(NoHeader) {}

  std::vector<std::uint8_t> bytes_;
  std::map<std::string, std::size_t, std::less<>> strings_;
  std::map<std::string, std::size_t, std::less<>> classes_;
  std::size_t next_string_ = 0;
  std::size_t next_entry_ = 0;
};

}  // namespace cv_testkit
