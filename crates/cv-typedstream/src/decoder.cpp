/*
 * Decodes a little-endian typedstream into a graph of numbered entries plus root items. Once the
 * header is checked, the input is read as groups, each a type string followed by the values it
 * calls for, and values recurse through objects, classes, arrays and structs. Two tables grow on
 * the way, shared strings and graph entries, and later bytes refer back to both by number, so the
 * order in which slots are reserved is part of the format. Depth and value counters bound the
 * work, and a failure at any level ends the decode without a partial graph.
 */
#include "cv_typedstream/decoder.hpp"

#include <fmt/format.h>

#include <cstring>
#include <unordered_map>

#include "cv_core/utf8.hpp"
#include "cv_typedstream/reader.hpp"
#include "cv_typedstream/types.hpp"

namespace cv_typedstream::decoder {

// Index into the graph's entries for items that point at an object, a C string or a back
// reference. Other kinds, Class items among them, give nullopt.
std::optional<std::size_t> Item::entry() const {
  if (auto* o = get<Object>()) return o->entry;
  if (auto* c = get<CString>()) return c->entry;
  if (auto* r = get<Ref>()) return r->entry;
  return std::nullopt;
}

// Names from the class at `start` up through its superclasses, nearest first. The walk ends
// quietly at a missing superclass, an index out of range or an entry that is not a class, so a
// `start` naming an object gives an empty vector.
std::vector<std::string_view> Graph::class_chain(std::size_t start) const {
  std::vector<std::string_view> names;
  std::optional<std::size_t> at = start;
  // The size test bounds the walk even if superclass links form a loop, which a Graph built by
  // other means than the decoder could hold.
  while (at && *at < entries.size() && names.size() <= entries.size()) {
    const auto* cls = entries[*at].get<Entry::Class>();
    if (!cls) break;
    names.push_back(cls->name_view());
    at = cls->superclass;
  }
  return names;
}

// A null pointer takes the same path as invalid UTF-8 and becomes Bytes, so Text items from here
// hold a non-null, valid string.
Item text_item(SharedBytes bytes) {
  if (bytes && cv_core::utf8::is_valid(*bytes)) return Item{Item::Text{std::move(bytes)}};
  return Item{Item::Bytes{std::move(bytes)}};
}

namespace {

using reader::Cursor;
using reader::kEndOfObject;
using reader::kNew;
using reader::kNil;
using reader::kReferenceBias;
using types::Kind;
using types::TypeList;

template <typename T>
Result<T> malformed(std::size_t at, std::string message) {
  return cv_core::fail(Error::malformed(at, std::move(message)));
}

// The graph owns its data through these copies, so the input span need not outlive it. Items and
// entries that name one shared string hold the same copy.
SharedBytes copy(std::span<const std::uint8_t> bytes) {
  return std::make_shared<const std::string>(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A string of the shared-string table. Whether it is UTF-8 is asked again for
// every class name and selector that names it, so the answer is kept.
struct SharedString {
  SharedBytes bytes;
  mutable std::int8_t utf8 = -1;  // -1 not yet checked

  bool is_utf8() const {
    if (utf8 < 0) utf8 = cv_core::utf8::is_valid(*bytes) ? 1 : 0;
    return utf8 == 1;
  }
};

class Decoder {
 public:
  Decoder(std::span<const std::uint8_t> bytes, const Limits& limits) : cur_(bytes), limits_(limits) {}

  // Good for one call per Decoder, because the finished graph is moved out of the member at the
  // end.
  Result<Graph> run() {
    CV_TRY_VOID(header());
    while (!cur_.at_end()) CV_TRY_VOID(group(graph_.roots));
    return std::move(graph_);
  }

 private:
  Status header() {
    auto b = cur_.bytes();
    if (b.empty()) return cv_core::fail(Error::not_typedstream("empty input"));
    if (b[0] != 0x04)
      return cv_core::fail(
          Error::not_typedstream(fmt::format("version byte 0x{:02x}, expected 0x04", b[0])));
    if (b.size() == 1) return cv_core::fail(Error::truncated(1));
    if (b[1] != 0x0B) return cv_core::fail(Error::not_typedstream("signature length is not 11"));
    // The fixed prefix is 13 bytes: version, signature length and 11 signature characters. With
    // this check done, the signature view below stays inside the input.
    if (b.size() < 13) return cv_core::fail(Error::truncated(b.size()));
    std::string_view signature(reinterpret_cast<const char*>(b.data()) + 2, 11);
    // The signature spells the byte order: the same two words swapped mark the other endianness,
    // which gets its own message.
    if (signature == "typedstream")
      return cv_core::fail(Error::not_typedstream("big-endian (NeXT) typedstream is not supported"));
    if (signature != "streamtyped")
      return cv_core::fail(Error::not_typedstream("missing 'streamtyped' signature"));
    CV_TRY_VOID(cur_.take(13));
    CV_TRY_VOID(cur_.int_value());  // the writer's system version
    return {};
  }

  // A type string and one value for each of its codes, appended to `dest`.
  Status group(std::vector<Item>& dest) {
    std::size_t p = cur_.position();
    CV_TRY(std::size_t number, shared_string());
    // Type strings repeat often, so each is parsed once per string number. The string table only
    // grows, which keeps a number valid as a key.
    auto it = cache_.find(number);
    if (it == cache_.end()) {
      const std::string& text = *strings_[number].bytes;
      if (text.empty()) return malformed<void>(p, "empty type string");
      auto parsed = types::parse(text, limits_.max_depth);
      if (!parsed) return malformed<void>(p, std::move(parsed).error());
      it = cache_.emplace(number, std::move(parsed).value()).first;
    }
    // This reference must survive nested groups that add to the cache while values are read. An
    // unordered_map keeps its elements in place when it rehashes; a container that moves them
    // would leave `list` dangling.
    const TypeList& list = it->second;
    // Steps over whole subtrees, since codes are stored flat with children after their parent. For
    // "i{P=ff}@" the codes are i, struct, f, f, @, and k takes 0, 1 and 4.
    for (std::size_t k = 0; k < list.codes.size(); k += list.span(k)) {
      CV_TRY(Item v, value(list, k));
      dest.push_back(std::move(v));
    }
    return {};
  }

  // Reads the value whose type is the subtree at `node`, leaving the cursor just past it. Each
  // call counts towards the value limit, including elements that consume no input, such as empty
  // structs, so a huge array count cannot loop for long.
  Result<Item> value(const TypeList& list, std::size_t node) {
    CV_TRY_VOID(count_value());
    const types::TypeCode& code = list.codes[node];
    switch (code.kind) {
      case Kind::Integer: {
        // Integers arrive sign-extended: the byte 0xFF reads as -1, and the mask for 'C' turns it
        // into 255. 'Q' has no mask, so values from 2^63 up show as negative.
        CV_TRY(std::int64_t v, cur_.int_value());
        // Unsigned types keep only their own width, as the writer stored them.
        if (code.ch == 'C') v &= 0xFF;
        if (code.ch == 'S') v &= 0xFFFF;
        if (code.ch == 'I' || code.ch == 'L') v &= 0xFFFFFFFF;
        return Item{Item::Int{v}};
      }
      case Kind::Bool: {
        CV_TRY(std::int64_t v, cur_.int_value());
        return Item{Item::Int{v}};
      }
      case Kind::Float:
      case Kind::Double: {
        CV_TRY(double v, cur_.real(code.kind == Kind::Float));
        return Item{Item::Real{v}};
      }
      case Kind::CString: {
        CV_TRY(std::uint8_t b, cur_.look());
        if (b == kNil) return nil();
        if (b == kNew) {
          CV_TRY_VOID(cur_.byte());
          // The entry is reserved before its string is read, so its number follows the order of
          // the new markers in the stream.
          CV_TRY(std::size_t e, reserve());
          CV_TRY(std::size_t s, shared_string());
          graph_.entries[e].value = Entry::CString{strings_[s].bytes, strings_[s].is_utf8()};
          return Item{Item::CString{e}};
        }
        // The kind of the target is not checked here, so whoever follows a Ref has to look at the
        // entry itself.
        CV_TRY(std::size_t e, entry_reference());
        return Item{Item::Ref{e}};
      }
      case Kind::Object: {
        CV_TRY(std::uint8_t b, cur_.look());
        if (b == kNil) return nil();
        if (b == kNew) {
          CV_TRY_VOID(cur_.byte());
          return object();
        }
        CV_TRY(std::size_t e, entry_reference());
        return Item{Item::Ref{e}};
      }
      case Kind::String: {
        CV_TRY(std::size_t n, cur_.length(limits_.max_bytes, "string"));
        CV_TRY(auto bytes, cur_.take(n));
        return text_item(copy(bytes));
      }
      case Kind::Class: {
        CV_TRY(std::uint8_t b, cur_.look());
        // Nil is allowed for a class value but has to be caught here, because klass() rejects it.
        if (b == kNil) return nil();
        CV_TRY(std::size_t e, klass());
        return Item{Item::Class{e}};
      }
      case Kind::Selector:
      case Kind::Atom: {
        CV_TRY(std::uint8_t b, cur_.look());
        if (b == kNil) return nil();
        CV_TRY(std::size_t s, shared_string());
        const SharedString& str = strings_[s];
        if (str.is_utf8()) return Item{Item::Text{str.bytes}};
        return Item{Item::Bytes{str.bytes}};
      }
      case Kind::CharArray: {
        std::uint64_t n = list.count(node);
        // Checked as 64 bits before the cast to size_t, which could otherwise drop high bits on a
        // 32-bit platform.
        if (n > limits_.max_bytes)
          return cv_core::fail(Error::too_large(fmt::format("char array of {} bytes", n)));
        CV_TRY(auto bytes, cur_.take(static_cast<std::size_t>(n)));
        return Item{Item::Bytes{copy(bytes)}};
      }
      case Kind::Array: {
        CV_TRY_VOID(enter());
        Item::List out;
        // The count comes from the input: the elements are appended one by one
        // and stop at the value limit, nothing is set aside for them.
        std::uint64_t n = list.count(node);
        for (std::uint64_t i = 0; i < n; ++i) {
          CV_TRY(Item v, value(list, node + 1));
          out.items.push_back(std::move(v));
        }
        leave();
        return Item{std::move(out)};
      }
      case Kind::Struct: {
        CV_TRY_VOID(enter());
        Item::List out;
        // `aux` is the size of the subtree including the struct node. For "{P=ff}" it is 3, so k
        // visits node + 1 and node + 2; an empty struct has 1 and yields an empty list.
        std::size_t end = node + code.aux;
        for (std::size_t k = node + 1; k < end; k += list.span(k)) {
          CV_TRY(Item v, value(list, k));
          out.items.push_back(std::move(v));
        }
        leave();
        return Item{std::move(out)};
      }
    }
    return Item{};
  }

  // Callers have only looked at the nil byte, so it is consumed here.
  Result<Item> nil() {
    CV_TRY_VOID(cur_.byte());
    return Item{Item::Nil{}};
  }

  // A new object whose 0x84 was consumed: its class, then groups up to 0x86.
  Result<Item> object() {
    CV_TRY_VOID(enter());
    // The object takes its number before its class and fields do. In a stream that opens with a
    // new object of a new class, the object is entry 0 and the class entry 1; reserving later
    // would shift every back reference.
    CV_TRY(std::size_t e, reserve());
    CV_TRY(std::size_t cls, klass());
    std::vector<Item> fields;
    while (true) {
      CV_TRY(std::uint8_t b, cur_.look());
      if (b == kEndOfObject) break;
      CV_TRY_VOID(group(fields));
    }
    CV_TRY_VOID(cur_.byte());
    // Stored by index, because decoding the fields may have grown `entries` and moved its
    // elements.
    graph_.entries[e].value = Entry::Object{cls, std::move(fields)};
    leave();
    return Item{Item::Object{e}};
  }

  // A required class: new, or a reference to a class already complete.
  Result<std::size_t> klass() {
    std::size_t at = cur_.position();
    CV_TRY(std::uint8_t b, cur_.look());
    if (b == kNew) return new_class();
    if (b == kNil) return malformed<std::size_t>(at, "nil class");
    CV_TRY(std::size_t e, entry_reference());
    // A class still being read is only Reserved and fails this test, so a class cannot be its own
    // ancestor.
    if (!graph_.entries[e].get<Entry::Class>())
      return malformed<std::size_t>(at, fmt::format("entry {} is not a class", e));
    return e;
  }

  Result<std::size_t> new_class() {
    CV_TRY_VOID(cur_.byte());
    CV_TRY_VOID(enter());
    CV_TRY(std::size_t e, reserve());
    std::size_t q = cur_.position();
    CV_TRY(std::size_t s, shared_string());
    if (!strings_[s].is_utf8()) return malformed<std::size_t>(q, "class name is not UTF-8");
    CV_TRY_VOID(cur_.int_value());  // the class version
    std::optional<std::size_t> superclass;
    CV_TRY(std::uint8_t b, cur_.look());
    if (b == kNil) {
      CV_TRY_VOID(cur_.byte());
    } else {
      // Recursion climbs one superclass per call, and each level holds one step of the depth limit
      // until its parent is complete.
      CV_TRY(std::size_t super, klass());
      superclass = super;
    }
    graph_.entries[e].value = Entry::Class{strings_[s].bytes, superclass};
    leave();
    return e;
  }

  // A new shared string (appended to the table) or a reference to one; the
  // result is its number in the table.
  Result<std::size_t> shared_string() {
    std::size_t at = cur_.position();
    CV_TRY(std::uint8_t b, cur_.look());
    if (b == kNew) {
      CV_TRY_VOID(cur_.byte());
      CV_TRY(std::size_t n, cur_.length(limits_.max_bytes, "shared string"));
      CV_TRY(auto bytes, cur_.take(n));
      CV_TRY_VOID(count_value());
      strings_.push_back(SharedString{copy(bytes)});
      return strings_.size() - 1;
    }
    // String references and entry references are encoded alike but count in separate tables; the
    // type being read decides which one applies.
    CV_TRY(std::uint64_t number, reference_number(at));
    if (number >= strings_.size())
      return malformed<std::size_t>(
          at, fmt::format("string reference {} but only {} strings", number, strings_.size()));
    return static_cast<std::size_t>(number);
  }

  Result<std::size_t> entry_reference() {
    std::size_t at = cur_.position();
    CV_TRY(std::uint64_t number, reference_number(at));
    // An entry still being decoded may be named: that is how a cycle is written.
    if (number >= graph_.entries.size())
      return malformed<std::size_t>(
          at, fmt::format("reference {} but only {} entries", number, graph_.entries.size()));
    return static_cast<std::size_t>(number);
  }

  // An encoded integer n that stands for the number n + 110.
  Result<std::uint64_t> reference_number(std::size_t at) {
    CV_TRY(std::int64_t n, cur_.int_value());
    if (n < -kReferenceBias) return malformed<std::uint64_t>(at, fmt::format("bad reference {}", n));
    // n + 110 fits an unsigned 64-bit number for every n from -110 up.
    return static_cast<std::uint64_t>(n) + static_cast<std::uint64_t>(kReferenceBias);
  }

  // Adds a placeholder that the caller must replace once the value is complete. Call it right
  // after consuming the new marker: the recorded offset is the cursor minus one, which is that
  // marker's byte.
  Result<std::size_t> reserve() {
    CV_TRY_VOID(count_value());
    graph_.entries.push_back(Entry{Entry::Reserved{}});
    graph_.offsets.push_back(cur_.position() - 1);
    return graph_.entries.size() - 1;
  }

  Status count_value() {
    if (values_ >= limits_.max_values)
      return cv_core::fail(Error::too_large(fmt::format("more than {} values", limits_.max_values)));
    ++values_;
    return {};
  }

  // Pairs with leave() on success only. An error return skips leave(), which is harmless because
  // the whole decode stops there.
  Status enter() {
    if (depth_ >= limits_.max_depth) return cv_core::fail(Error::too_deep());
    ++depth_;
    return {};
  }

  void leave() {
    if (depth_ > 0) --depth_;
  }

  Cursor cur_;
  Limits limits_;
  std::vector<SharedString> strings_;
  std::unordered_map<std::size_t, TypeList> cache_;
  Graph graph_;
  std::uint64_t depth_ = 0;
  // Counts values, entries and new shared strings together and is not lowered again, unlike the
  // depth.
  std::uint64_t values_ = 0;
};

}  // namespace

Result<Graph> decode_graph(std::span<const std::uint8_t> bytes, const Limits& limits) {
  return Decoder(bytes, limits).run();
}

}  // namespace cv_typedstream::decoder
