/*
 * Writes typedstream bytes by chained calls, from the header through strings, classes and objects.
 * Two counters number what was written: one for C strings, classes and objects, the other for
 * shared strings; a repeated class or shared string goes out as its number minus kBias. The order
 * of writing therefore decides what later references mean. A begin call leaves its object open
 * until the caller writes end_object.
 */
#include "cv_testkit/typedstream_writer.hpp"

#include <cstring>

namespace cv_testkit {

namespace {

constexpr std::uint8_t kNew = 0x84;
constexpr std::uint8_t kNil = 0x85;
constexpr std::uint8_t kEnd = 0x86;
constexpr std::int64_t kBias = 110;

void little_endian(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

TypedstreamWriter::TypedstreamWriter(std::int64_t system_version) {
  raw({0x04, 0x0B});
  raw("streamtyped");
  integer(system_version);
}

TypedstreamWriter TypedstreamWriter::fragment() { return TypedstreamWriter(NoHeader{}); }

TypedstreamWriter& TypedstreamWriter::integer(std::int64_t v) {
  // One byte holds -110 to 127, because the byte values just below that, 0x81 to 0x91, are kept
  // for markers. 200 becomes 81 C8 00.
  if (v >= -110 && v <= 127) {
    bytes_.push_back(static_cast<std::uint8_t>(v));
  } else if (v >= INT16_MIN && v <= INT16_MAX) {
    bytes_.push_back(0x81);
    little_endian(bytes_, static_cast<std::uint64_t>(v), 2);
  } else if (v >= INT32_MIN && v <= INT32_MAX) {
    bytes_.push_back(0x82);
    little_endian(bytes_, static_cast<std::uint64_t>(v), 4);
  } else {
    bytes_.push_back(0x87);
    little_endian(bytes_, static_cast<std::uint64_t>(v), 8);
  }
  return *this;
}

TypedstreamWriter& TypedstreamWriter::real4(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  // Both float widths use the same marker, so the reader needs the type to know how many bytes
  // follow.
  bytes_.push_back(0x83);
  little_endian(bytes_, bits, 4);
  return *this;
}

TypedstreamWriter& TypedstreamWriter::real8(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  bytes_.push_back(0x83);
  little_endian(bytes_, bits, 8);
  return *this;
}

TypedstreamWriter& TypedstreamWriter::nil() {
  bytes_.push_back(kNil);
  return *this;
}

TypedstreamWriter& TypedstreamWriter::string(std::string_view bytes) {
  integer(static_cast<std::int64_t>(bytes.size()));
  return raw(bytes);
}

TypedstreamWriter& TypedstreamWriter::cstring(std::string_view text) {
  bytes_.push_back(kNew);
  // The C string takes an entry number of its own even when its characters were written before.
  ++next_entry_;
  return shared(text);
}

TypedstreamWriter& TypedstreamWriter::shared(std::string_view bytes) {
  // The first use writes marker, length and bytes; a repeat writes only the number less 110, so
  // string 0 is the byte 0x92.
  if (auto it = strings_.find(bytes); it != strings_.end()) return string_ref(it->second);
  strings_.emplace(std::string(bytes), next_string_++);
  bytes_.push_back(kNew);
  return string(bytes);
}

TypedstreamWriter& TypedstreamWriter::ref(std::size_t entry) {
  return integer(static_cast<std::int64_t>(entry) - kBias);
}

TypedstreamWriter& TypedstreamWriter::string_ref(std::size_t number) {
  return integer(static_cast<std::int64_t>(number) - kBias);
}

TypedstreamWriter& TypedstreamWriter::raw(std::initializer_list<std::uint8_t> bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

TypedstreamWriter& TypedstreamWriter::raw(std::string_view bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

TypedstreamWriter& TypedstreamWriter::klass(const std::vector<std::string>& chain) {
  // The chain runs from a class up to its root. A known class ends it, as its ancestors were
  // written with it; otherwise nil does. After an NSString, an NSNumber writes NSNumber and
  // NSValue, then a reference to NSObject.
  std::size_t i = 0;
  for (; i < chain.size(); ++i) {
    if (auto it = classes_.find(chain[i]); it != classes_.end()) return ref(it->second);
    bytes_.push_back(kNew);
    classes_.emplace(chain[i], next_entry_++);
    shared(chain[i]);
    integer(0);  // class version
  }
  return nil();
}

std::size_t TypedstreamWriter::begin_object(const std::vector<std::string>& chain) {
  bytes_.push_back(kNew);
  // The object takes its number before its classes take theirs.
  std::size_t entry = next_entry_++;
  klass(chain);
  return entry;
}

TypedstreamWriter& TypedstreamWriter::end_object() {
  bytes_.push_back(kEnd);
  return *this;
}

TypedstreamWriter& TypedstreamWriter::ns_string(std::string_view text) {
  begin_object({"NSString", "NSObject"});
  group("+").string(text);
  return end_object();
}

TypedstreamWriter& TypedstreamWriter::ns_number(std::int64_t value) {
  begin_object({"NSNumber", "NSValue", "NSObject"});
  group("*").cstring("q");
  group("q").integer(value);
  return end_object();
}

std::size_t TypedstreamWriter::begin_dictionary(std::int64_t count) {
  std::size_t entry = begin_object({"NSDictionary", "NSObject"});
  // Must equal the number of key and value pairs the caller then writes.
  group("i").integer(count);
  return entry;
}

std::size_t TypedstreamWriter::begin_attributed_string(std::string_view text,
                                                       const std::vector<std::string>& chain) {
  group("@");
  std::size_t entry = begin_object(chain);
  group("@").ns_string(text);
  return entry;
}

TypedstreamWriter& TypedstreamWriter::run(std::int64_t ordinal, std::int64_t length) {
  return group("ii").integer(ordinal).integer(length);
}

}  // namespace cv_testkit
