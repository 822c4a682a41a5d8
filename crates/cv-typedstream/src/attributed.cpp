/*
 * Turns a decoded object graph into text plus attribute runs. The bytes go through the decoder
 * first; then the root object is found, its string is taken, and its remaining fields are walked
 * as a sequence of runs. Class questions go to one ClassIndex, values are converted by one
 * Resolver, and a RunReader sorts each dictionary pair into a run field or into JSON. All runs
 * draw on the same Resolver budgets, so the cost limit holds for the whole body, and any failure
 * ends the interpretation.
 */
#include "cv_typedstream/attributed.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <unordered_map>

#include "cv_core/utf8.hpp"

namespace cv_typedstream::attributed {

namespace {

using cv_model::Json;
using decoder::Entry;
using decoder::Graph;
using decoder::Item;

// What the interpretation asks of a class chain, summarised once per class.
enum ClassFlag : std::uint16_t {
  // The bits are joined along the superclass chain, so an object of a subclass also carries the
  // flags of its ancestors.
  kAttributedString = 1 << 0,  // NSAttributedString or NSMutableAttributedString
  kNSString = 1 << 1,
  kNSNumber = 1 << 2,
  kNSURL = 1 << 3,
  kNSData = 1 << 4,
  kNSNull = 1 << 5,
  kNSArray = 1 << 6,  // NSArray or NSMutableArray
  kDictionary = 1 << 7,  // a name containing "Dictionary"
};

// Looks at this one name alone; ClassIndex adds what the superclasses contribute.
std::uint16_t own_flags(std::string_view name) {
  std::uint16_t f = 0;
  if (name == "NSAttributedString" || name == "NSMutableAttributedString") f |= kAttributedString;
  if (name == "NSString") f |= kNSString;
  if (name == "NSNumber") f |= kNSNumber;
  if (name == "NSURL") f |= kNSURL;
  if (name == "NSData") f |= kNSData;
  if (name == "NSNull") f |= kNSNull;
  if (name == "NSArray" || name == "NSMutableArray") f |= kNSArray;
  // A substring match covers NSDictionary and NSMutableDictionary alike, even when the stream
  // gives no superclass link between them.
  if (name.find("Dictionary") != std::string_view::npos) f |= kDictionary;
  return f;
}

// Which names a class chain contains, per class entry. Asking the chain again
// for every run and value would cost its length each time, and a stream can
// link hundreds of thousands of classes into one chain; the summary of a class
// is its own names joined with its superclass's, so each class is walked once.
// A chain holds at most entries + 1 names, so it always reaches every class
// above its start: a cycle (possible only in a graph not made by the decoder)
// gives every class on it the union of the cycle.
class ClassIndex {
 public:
  // The table is sized here, so the graph must not gain entries while the index is in use, and it
  // must outlive the index.
  explicit ClassIndex(const Graph& graph) : graph_(graph), flags_(graph.entries.size(), kUnknown) {}

  // The flags of the chain that starts at `entry`; 0 when it is not a class.
  std::uint16_t flags(std::size_t entry) {
    if (!class_at(entry)) return 0;
    // The on-path mark cannot be met here: each walk replaces all the marks it set before it
    // returns.
    if (flags_[entry] != kUnknown) return static_cast<std::uint16_t>(flags_[entry]);
    // The walk goes up the chain collecting classes without a summary, then comes back down
    // filling them in. A loop is used instead of recursion so that a very long chain cannot
    // exhaust the call stack.
    std::vector<std::size_t> path;
    std::uint16_t base = 0;
    std::optional<std::size_t> at = entry;
    while (at) {
      const Entry::Class* cls = class_at(*at);
      if (!cls) break;
      // The chain has returned to a class of this same walk. For A, B, C with C leading back to B,
      // the path is A, B, C: B and C both get the union of their own flags and leave the path, and
      // A then adds its own flags to that union below.
      if (flags_[*at] == kOnPath) {
        auto loop = std::find(path.begin(), path.end(), *at);
        std::uint16_t all = 0;
        for (auto it = loop; it != path.end(); ++it) all |= own_flags(class_at(*it)->name_view());
        for (auto it = loop; it != path.end(); ++it) flags_[*it] = all;
        path.erase(loop, path.end());
        base = all;
        break;
      }
      // An earlier walk already summarised this class and everything above it, so the climb can
      // stop here.
      if (flags_[*at] != kUnknown) {
        base = static_cast<std::uint16_t>(flags_[*at]);
        break;
      }
      flags_[*at] = kOnPath;
      path.push_back(*at);
      at = cls->superclass;
    }
    // Runs from the topmost class down, so each class finds its superclass's flags in base. With
    // NSMutableAttributedString below NSAttributedString below NSObject, the values stored are 0
    // for NSObject, then 1, then 1.
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
      base = static_cast<std::uint16_t>(base | own_flags(class_at(*it)->name_view()));
      flags_[*it] = base;
    }
    return static_cast<std::uint16_t>(flags_[entry]);
  }

  // Gives null for a number out of range as well as for an entry of another kind, so callers need
  // one check for both.
  const Entry::Class* class_at(std::size_t entry) const {
    return entry < graph_.entries.size() ? graph_.entries[entry].get<Entry::Class>() : nullptr;
  }

 private:
  // Both markers are negative, and the table is wider than the 16-bit flags, so no flag set,
  // including the empty one, can be mistaken for a marker.
  static constexpr std::int32_t kUnknown = -1;
  static constexpr std::int32_t kOnPath = -2;

  const Graph& graph_;
  std::vector<std::int32_t> flags_;
};

// An object item seen through its class: the chain's summary, its own class
// name and its fields.
struct ObjectView {
  std::uint16_t flags = 0;
  std::string_view name;
  // Points into the graph, not to a copy. It is null in a default view, but Resolver::object sets
  // it in every view it returns.
  const std::vector<Item>* fields = nullptr;

  bool has(std::uint16_t flag) const { return (flags & flag) != 0; }
};

// Takes the caller's index so that the summaries made during the search serve the interpretation
// afterwards.
std::optional<std::size_t> find_root_with(const Graph& graph, ClassIndex& classes) {
  auto qualifies = [&](std::size_t e) {
    if (e >= graph.entries.size()) return false;
    const auto* obj = graph.entries[e].get<Entry::Object>();
    return obj && (classes.flags(obj->class_entry) & kAttributedString);
  };
  // A top-level value may define the object or refer back to it, so both forms are tried. A root
  // that does not qualify is passed over, and the scan of all entries below starts once no root
  // has matched.
  for (const Item& root : graph.roots) {
    const std::size_t* e = nullptr;
    if (auto* o = root.get<Item::Object>()) e = &o->entry;
    if (auto* r = root.get<Item::Ref>()) e = &r->entry;
    if (e && qualifies(*e)) return *e;
  }
  for (std::size_t e = 0; e < graph.entries.size(); ++e)
    if (qualifies(e)) return e;
  return std::nullopt;
}

std::string hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // The bytes are read as unsigned char because a negative char would give a negative digit index.
  // The high half comes first: 0x4F becomes "4f".
  for (unsigned char b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0xF]);
  }
  return out;
}

Json tagged(const char* key, std::string value) {
  Json out = Json::object();
  out[key] = std::move(value);
  return out;
}

// Casting a double outside the int64 range is undefined, so such values are clamped: 1e19 gives
// the maximum. The bound is 2^63 because the int64 maximum itself has no exact double. NaN passes
// both comparisons, so the caller must exclude it first.
std::int64_t saturate(double r) {
  if (r >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (r <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

// Compact JSON text; every string in our values is valid UTF-8 already, and
// `replace` keeps a graph made by hand from throwing.
std::string compact(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Reads graph values in two ways. The lookups (object, string, int_value) borrow from the graph
// and cost nothing; the conversions and copies spend from the value and byte budgets, which only
// shrink. One instance must therefore serve all runs of a body, or each run would start with a
// fresh allowance.
class Resolver {
 public:
  Resolver(const Graph& graph, ClassIndex& classes, std::uint64_t depth_limit,
           std::uint64_t value_budget, std::uint64_t byte_budget)
      : graph_(graph), classes_(classes), depth_limit_(depth_limit),
        values_left_(value_budget), bytes_left_(byte_budget) {}

  // Follows a definition or a back reference to its entry. A C string, a class or an unfinished
  // entry gives none, because the entry must hold an object.
  std::optional<ObjectView> object(const Item& item) const {
    auto e = item.entry();
    if (!e || *e >= graph_.entries.size()) return std::nullopt;
    const auto* obj = graph_.entries[*e].get<Entry::Object>();
    if (!obj) return std::nullopt;
    ObjectView view;
    view.flags = classes_.flags(obj->class_entry);
    if (const auto* cls = classes_.class_at(obj->class_entry)) view.name = cls->name_view();
    view.fields = &obj->items;
    return view;
  }

  // Accepts inline text, an object of an NSString class whose first field is text, or a UTF-8 C
  // string. The view borrows the graph's bytes; nothing is charged until copy is called.
  std::optional<std::string_view> plain_string(const Item& item) const {
    if (auto* t = item.get<Item::Text>()) return t->view();
    auto e = item.entry();
    if (!e || *e >= graph_.entries.size()) return std::nullopt;
    const Entry& entry = graph_.entries[*e];
    if (const auto* obj = entry.get<Entry::Object>()) {
      if (!(classes_.flags(obj->class_entry) & kNSString) || obj->items.empty()) return std::nullopt;
      if (auto* t = obj->items[0].get<Item::Text>()) return t->view();
      return std::nullopt;
    }
    if (const auto* c = entry.get<Entry::CString>()) {
      if (c->utf8) return c->view();
    }
    return std::nullopt;
  }

  // Also sees through an NSURL with the two fields 0 and a string, so a link archived as a URL
  // reads like one archived as a string. The inner field goes to plain_string, so a URL inside a
  // URL is not unwrapped and no recursion can arise.
  std::optional<std::string_view> string(const Item& item) const {
    if (auto s = plain_string(item)) return s;
    auto view = object(item);
    if (!view || !view->has(kNSURL) || view->fields->size() != 2) return std::nullopt;
    auto* zero = (*view->fields)[0].get<Item::Int>();
    if (!zero || zero->value != 0) return std::nullopt;
    return plain_string((*view->fields)[1]);
  }

  // An NSNumber holds its value in the second field; the first is not looked at.
  std::optional<std::int64_t> int_value(const Item& item) const {
    if (auto v = plain_int(item)) return v;
    auto view = object(item);
    if (!view || !view->has(kNSNumber) || view->fields->size() < 2) return std::nullopt;
    return plain_int((*view->fields)[1]);
  }

  // A string copied into the result, counted against the byte budget.
  Result<std::string> copy(std::string_view s) {
    // The charge comes before the copy, so a string over the budget is never allocated.
    CV_TRY_VOID(spend_bytes(s.size()));
    return std::string(s);
  }

  Result<Json> json(const Item& item, std::uint64_t depth) {
    // Each call costs one unit, whatever the value is, so nulls and repeated references also count
    // towards the limit.
    if (values_left_ == 0)
      return cv_core::fail(Error::too_large("attribute values expand beyond the value limit"));
    --values_left_;
    // The outermost value has depth 0 and a depth equal to the limit still passes, so a limit of
    // 64 allows 65 levels.
    if (depth > depth_limit_) return cv_core::fail(Error::too_deep());
    const auto& v = item.value;
    if (std::holds_alternative<Item::Nil>(v)) return Json(nullptr);
    if (auto* i = item.get<Item::Int>()) return Json(i->value);
    if (auto* r = item.get<Item::Real>()) {
      // JSON has no number for NaN or the infinities, so they are written as strings.
      if (std::isnan(r->value)) return Json("NaN");
      if (std::isinf(r->value)) return Json(r->value > 0 ? "inf" : "-inf");
      return Json(r->value);
    }
    if (auto* t = item.get<Item::Text>()) {
      CV_TRY(std::string s, copy(t->view()));
      return Json(std::move(s));
    }
    if (auto* b = item.get<Item::Bytes>()) return hex_object("$bytes_hex", b->view());
    if (auto* l = item.get<Item::List>()) return json_list(l->items, 0, depth);
    if (auto* c = item.get<Item::Class>()) {
      const auto* cls = classes_.class_at(c->entry);
      return class_object(cls ? cls->name_view() : std::string_view());
    }
    // The kinds left are Object, CString and Ref, and each of them names an entry, so the optional
    // holds a value.
    return entry_json(*item.entry(), depth);
  }

  // The items from `from` on as a JSON array, each one level deeper.
  Result<Json> json_list(const std::vector<Item>& items, std::size_t from, std::uint64_t depth) {
    Json out = Json::array();
    for (std::size_t i = from; i < items.size(); ++i) {
      CV_TRY(Json j, json(items[i], depth + 1));
      out.push_back(std::move(j));
    }
    return out;
  }

  // Key, value, key, value... from `from` on as a JSON object; none when a
  // key has no value.
  Result<std::optional<Json>> dictionary_json(const std::vector<Item>& items, std::size_t from,
                                              std::uint64_t depth) {
    // The subtraction is unsigned, so from must not exceed the item count; the caller has already
    // ruled out an empty field list. With a count, a key, a value and a lone key, 4 - 1 = 3 is odd
    // and nothing has been spent yet when none is returned.
    if ((items.size() - from) % 2 != 0) return std::optional<Json>();
    Json out = Json::object();
    for (std::size_t i = from; i + 1 < items.size(); i += 2) {
      CV_TRY(std::string key, key_text(items[i], depth + 1));
      CV_TRY(Json value, json(items[i + 1], depth + 1));
      // A repeated key overwrites the earlier value.
      out[key] = std::move(value);
    }
    return std::optional<Json>(std::move(out));
  }

  // A dictionary key: its string, or else the compact text of its JSON.
  Result<std::string> key_text(const Item& key, std::uint64_t depth) {
    // A string key is charged by its bytes and takes nothing from the value budget.
    if (auto s = string(key)) return copy(*s);
    // A key that is not a string goes through the normal conversion, so the number 5 becomes the
    // key "5". The length of the text is known only once it is built, so its charge follows.
    CV_TRY(Json j, json(key, depth));
    std::string text = compact(j);
    CV_TRY_VOID(spend_bytes(text.size()));
    return text;
  }

 private:
  static std::optional<std::int64_t> plain_int(const Item& item) {
    if (auto* i = item.get<Item::Int>()) return i->value;
    if (auto* r = item.get<Item::Real>()) {
      // Whole reals count as integers: 3.0 gives 3, while 2.5 gives none. The finite test also
      // keeps NaN away from saturate.
      if (std::isfinite(r->value) && std::trunc(r->value) == r->value) return saturate(r->value);
    }
    return std::nullopt;
  }

  cv_typedstream::Status spend_bytes(std::size_t n) {
    // Comparing before subtracting keeps the unsigned budget from wrapping round to a huge
    // allowance.
    if (n > bytes_left_)
      return cv_core::fail(Error::too_large("attribute values expand beyond the byte limit"));
    bytes_left_ -= n;
    return {};
  }

  Result<Json> hex_object(const char* key, std::string_view bytes) {
    // Each byte becomes two hex digits, so the charge is for the output's size.
    CV_TRY_VOID(spend_bytes(bytes.size() * 2));
    return tagged(key, hex(bytes));
  }

  Result<Json> class_object(std::string_view name) {
    CV_TRY(std::string s, copy(name));
    return tagged("$class", std::move(s));
  }

  // Stands in for an entry that cannot be expanded: one already being converted, one out of range
  // or one still reserved.
  static Json ref_object(std::size_t entry) {
    Json out = Json::object();
    out["$ref"] = entry;
    return out;
  }

  Result<Json> entry_json(std::size_t e, std::uint64_t depth) {
    // Only objects now being converted are on the stack, so a cycle becomes a reference, while an
    // object used twice side by side is written out and paid for twice. The linear search stays
    // short because every nested object lies at least one level deeper, which the depth limit
    // bounds.
    if (std::find(stack_.begin(), stack_.end(), e) != stack_.end()) return ref_object(e);
    if (e >= graph_.entries.size()) return ref_object(e);
    const Entry& entry = graph_.entries[e];
    if (entry.get<Entry::Reserved>()) return ref_object(e);
    if (const auto* cls = entry.get<Entry::Class>()) return class_object(cls->name_view());
    if (const auto* c = entry.get<Entry::CString>()) {
      if (c->utf8) {
        CV_TRY(std::string s, copy(c->view()));
        return Json(std::move(s));
      }
      return hex_object("$bytes_hex", c->view());
    }
    stack_.push_back(e);
    // The other three entry kinds have returned above, so this is an object. The result is held
    // until after the pop so that a failed conversion also leaves the stack balanced.
    auto out = object_json(*entry.get<Entry::Object>(), depth);
    stack_.pop_back();
    return out;
  }

  Result<Json> object_json(const Entry::Object& obj, std::uint64_t depth) {
    std::uint16_t flags = classes_.flags(obj.class_entry);
    const auto& f = obj.items;
    auto has = [&](std::uint16_t flag) { return (flags & flag) != 0; };
    // Handled first because the checks below read field 0.
    if (f.empty()) {
      if (has(kNSNull)) return Json(nullptr);
      return generic(obj, depth);
    }
    if (f[0].is<Item::Text>() && has(kNSString)) {
      CV_TRY(std::string s, copy(f[0].get<Item::Text>()->view()));
      return Json(std::move(s));
    }
    // The number is replaced by its value field, which costs one more value and one more level.
    if (f.size() == 2 && has(kNSNumber)) return json(f[1], depth + 1);
    // The remaining known forms start with an integer. For arrays and dictionaries it is skipped
    // without being compared with the number of items: the fields 2, a, b give [a, b].
    const auto* first = f[0].get<Item::Int>();
    if (!first) return generic(obj, depth);
    if (has(kNSArray)) return json_list(f, 1, depth);
    if (has(kDictionary)) {
      CV_TRY(std::optional<Json> dict, dictionary_json(f, 1, depth));
      // When the keys and values do not pair up, the generic form keeps every field instead.
      if (dict) return std::move(*dict);
      return generic(obj, depth);
    }
    if (f.size() == 2) {
      if (auto* bytes = f[1].get<Item::Bytes>(); bytes && has(kNSData))
        return hex_object("$data_hex", bytes->view());
      // A URL with another first number, or whose second field yields no string, falls through to
      // the generic form.
      if (first->value == 0 && has(kNSURL)) {
        if (auto s = string(f[1])) {
          CV_TRY(std::string url, copy(*s));
          return tagged("$url", std::move(url));
        }
      }
    }
    return generic(obj, depth);
  }

  // {"$class": name, "fields": [...]}: an object of a class we do not know.
  Result<Json> generic(const Entry::Object& obj, std::uint64_t depth) {
    const auto* cls = classes_.class_at(obj.class_entry);
    CV_TRY(Json out, class_object(cls ? cls->name_view() : std::string_view()));
    // Starts at field 0, so a leading count or marker is kept too.
    CV_TRY(Json fields, json_list(obj.items, 0, depth));
    out["fields"] = std::move(fields);
    return out;
  }

  const Graph& graph_;
  ClassIndex& classes_;
  std::uint64_t depth_limit_;
  std::uint64_t values_left_;
  std::uint64_t bytes_left_;
  std::vector<std::size_t> stack_;  // objects whose conversion is in progress
};

// The attributes of one run, read from its dictionary field into `run`.
class RunReader {
 public:
  RunReader(Resolver& resolver, std::size_t at, AttributedString& out)
      : r_(resolver), at_(at), out_(out) {}

  // The position is the one given to the constructor, the root object's, so every attribute error
  // of a body names the same byte.
  Error malformed(std::string_view message) const {
    return Error::malformed(at_, fmt::format("attributed string: {}", message));
  }

  cv_typedstream::Status read(const Item& field, cv_model::TextRun& run) {
    // A nil dictionary field means a run without attributes, not an error.
    if (field.is<Item::Nil>()) return {};
    auto dict = r_.object(field);
    if (!dict) return cv_core::fail(malformed("run attributes are not an object"));
    if (!dict->has(kDictionary)) return cv_core::fail(malformed("run attributes are not a dictionary"));
    const auto& f = *dict->fields;
    // Field 0 is the count, which the pairs that follow make redundant.
    // A dictionary shared by many runs is read again for each of them; every
    // pair costs a JSON value or the copy of its key against the byte budget,
    // so runs times pairs stays bounded.
    for (std::size_t i = 1; i < f.size(); i += 2) {
      // Stricter than the nested dictionaries, which fall back to the generic form: a lone key
      // here fails the whole body.
      if (i + 1 >= f.size()) return cv_core::fail(malformed("dictionary has a key without a value"));
      CV_TRY(std::string key, r_.key_text(f[i], 0));
      auto counted = out_.attribute_key_counts.find(key);
      if (counted == out_.attribute_key_counts.end())
        counted = out_.attribute_key_counts.emplace(key, 0).first;
      ++counted->second;
      CV_TRY_VOID(apply(key, f[i + 1], run));
    }
    return {};
  }

 private:
  // A known key fills its run field only if the value has a usable form. Otherwise it goes to
  // keep, so an NSLink holding a plain number, for example, survives as JSON.
  cv_typedstream::Status apply(const std::string& key, const Item& value, cv_model::TextRun& run) {
    auto set_string = [&](std::optional<std::string>& slot) -> cv_typedstream::Status {
      if (auto s = r_.string(value)) {
        CV_TRY(std::string copy, r_.copy(*s));
        slot = std::move(copy);
        return {};
      }
      return keep(key, value, run);
    };
    auto set_flag = [&](bool& flag) -> cv_typedstream::Status {
      auto v = r_.int_value(value);
      if (!v) return keep(key, value, run);
      // A zero leaves the flag as it is, so it does not undo a style that another attribute of the
      // same run has set.
      if (*v != 0) flag = true;
      return {};
    };
    if (key == "__kIMTextEffectAttributeName") {
      if (auto s = r_.string(value)) {
        CV_TRY(std::string copy, r_.copy(*s));
        run.text_effect = std::move(copy);
        return {};
      }
      // Effects are archived as names or as their numbers.
      if (auto v = r_.int_value(value)) {
        run.text_effect = std::to_string(*v);
        return {};
      }
      return keep(key, value, run);
    }
    // Both keys write the same field, so when a run has both, the later one in the dictionary
    // wins.
    if (key == "NSLink" || key == "__kIMLinkAttributeName") return set_string(run.link);
    if (key == "__kIMMentionConfirmedMention") return set_string(run.mention);
    if (key == "__kIMFileTransferGUIDAttributeName") return set_string(run.file_transfer_guid);
    if (key == "__kIMMessagePartAttributeName") {
      auto v = r_.int_value(value);
      // The range is checked before the cast because 4294967296 would wrap to part 0; values
      // outside it are kept as JSON.
      if (v && *v >= 0 && *v <= 4294967295) {
        run.message_part = static_cast<std::uint32_t>(*v);
        return {};
      }
      return keep(key, value, run);
    }
    if (key == "__kIMTextBoldAttributeName") return set_flag(run.bold);
    if (key == "__kIMTextItalicAttributeName") return set_flag(run.italic);
    if (key == "NSUnderline") return set_flag(run.underline);
    if (key == "NSStrikethrough") return set_flag(run.strikethrough);
    if (key == "NSInlinePresentationIntent") {
      auto v = r_.int_value(value);
      if (!v) return keep(key, value, run);
      // Bits 0, 1 and 5 are emphasis, strong emphasis and strikethrough; the
      // other intents (code, headers...) have no field and are kept as JSON.
      if (*v & 1) run.italic = true;
      if (*v & 2) run.bold = true;
      if (*v & 32) run.strikethrough = true;
      // An intent of 35 (32 + 2 + 1) sets three flags and is then finished. An intent of 6 (4 + 2)
      // sets bold, and because bit 4 has no field the whole value 6 is kept as well.
      if (*v & ~std::int64_t{1 | 2 | 32}) return keep(key, value, run);
      return {};
    }
    return keep(key, value, run);
  }

  // Keeps an attribute we do not interpret as JSON; a later duplicate replaces it.
  cv_typedstream::Status keep(const std::string& key, const Item& value, cv_model::TextRun& run) {
    CV_TRY(Json j, r_.json(value, 0));
    auto it = run.attributes.find(key);
    if (it == run.attributes.end()) {
      // The key's second copy is charged only when it is new to the run; the converted value is
      // paid for every time.
      CV_TRY(std::string copy, r_.copy(key));
      run.attributes.emplace(std::move(copy), std::move(j));
    } else {
      it->second = std::move(j);
    }
    return {};
  }

  Resolver& r_;
  std::size_t at_;
  AttributedString& out_;
};

// A run whose single attribute is bold with value 0 has no flag set and nothing kept, so it is
// dropped.
bool kept(const cv_model::TextRun& run) {
  return run.bold || run.italic || run.underline || run.strikethrough || run.text_effect ||
         run.link || run.mention || run.file_transfer_guid || run.message_part ||
         !run.attributes.empty();
}

}  // namespace

// Builds an index for this one search; interpret calls the inner function directly to go on using
// its own.
std::optional<std::size_t> find_root(const Graph& graph) {
  ClassIndex classes(graph);
  return find_root_with(graph, classes);
}

Result<AttributedString> interpret(const Graph& graph, std::uint64_t depth_limit,
                                   std::uint64_t value_budget, std::uint64_t byte_budget) {
  ClassIndex classes(graph);
  auto root = find_root_with(graph, classes);
  if (!root) return cv_core::fail(Error::no_attributed_string());
  Resolver r(graph, classes, depth_limit, value_budget, byte_budget);
  AttributedString out;
  // Indexing offsets by the root requires one offset per entry, which a graph built by hand must
  // also provide.
  RunReader runs(r, graph.offsets[*root], out);
  auto fail = [&](std::string_view message) { return cv_core::fail(runs.malformed(message)); };

  // The search returns only entries that hold an object, so the pointer is not null. Field 0 is
  // the string and the run groups start at field 1.
  const auto& f = graph.entries[*root].get<Entry::Object>()->items;
  if (f.empty()) return fail("no string field");
  auto string_object = r.object(f[0]);
  if (!string_object) return fail("string field is not an object");
  if (!string_object->has(kNSString)) return fail("first field is not an NSString");
  const auto& sf = *string_object->fields;
  if (sf.empty()) return fail("NSString has no text");
  if (sf[0].is<Item::Bytes>()) return fail("text is not valid UTF-8");
  const auto* text = sf[0].get<Item::Text>();
  if (!text) return fail("NSString has no text");
  out.text = std::string(text->view());
  // Run lengths count UTF-16 units, so they must be clipped against this and not the byte size:
  // "a" followed by one emoji above U+FFFF is 5 bytes but 3 units.
  const std::uint64_t units = cv_core::utf8::utf16_length(out.text);

  // Checks the index itself, so the loop can ask for the field after an ordinal without testing
  // the end first.
  auto int_field = [&](std::size_t i, std::string_view name) -> Result<std::int64_t> {
    if (i >= f.size()) return cv_core::fail(runs.malformed(fmt::format("{} missing", name)));
    if (auto* v = f[i].get<Item::Int>()) return v->value;
    return cv_core::fail(runs.malformed(fmt::format("{} is not an integer", name)));
  };

  // A run names its attributes by ordinal; the dictionary follows only the
  // first time an ordinal appears.
  std::unordered_map<std::int64_t, std::size_t> dictionaries;
  std::uint64_t position = 0;
  // With the fields string, 1, 5, A, 2, 3, B, 1, 4 the index goes 1, 4, 7, 9. The runs cover 0 to
  // 5 with A, 5 to 8 with B, and 8 to 12 with A again, because ordinal 1 is already known.
  for (std::size_t i = 1; i < f.size();) {
    CV_TRY(std::int64_t ordinal, int_field(i, "run ordinal"));
    CV_TRY(std::int64_t length, int_field(i + 1, "run length"));
    std::size_t dictionary;
    if (auto seen = dictionaries.find(ordinal); seen != dictionaries.end()) {
      dictionary = seen->second;
      i += 2;
    } else {
      if (i + 2 >= f.size()) return fail("new run ordinal without a dictionary");
      dictionary = i + 2;
      dictionaries.emplace(ordinal, dictionary);
      i += 3;
    }
    // Must come before the cast to unsigned below, which would turn a negative length into a huge
    // one.
    if (length < 0) return fail("negative run length");
    cv_model::TextRun run;
    // Ranges are clipped to the text: a run past its end has length 0.
    run.start = std::min(position, units);
    std::uint64_t len = static_cast<std::uint64_t>(length);
    // The sum stops at the maximum instead of wrapping, since a wrapped position would place later
    // runs back inside the text.
    position = len > std::numeric_limits<std::uint64_t>::max() - position
                   ? std::numeric_limits<std::uint64_t>::max()
                   : position + len;
    // With 10 units of text, a run of 5 starting at 8 gets length 10 - 8 = 2, and the next one
    // starts at 10 with length 0.
    run.length = std::min(position, units) - run.start;
    CV_TRY_VOID(runs.read(f[dictionary], run));
    // The position has already moved on, so leaving this run out does not shift the ones after it.
    if (!kept(run)) continue;
    if (!run.attributes.empty()) {
      Json extra = Json::object();
      for (const auto& [key, value] : run.attributes) extra[key] = value;
      // The size before the push is the index this run is about to get, so this line has to stay
      // ahead of the push.
      out.extra_attributes.emplace(out.runs.size(), std::move(extra));
    }
    out.runs.push_back(std::move(run));
  }
  return out;
}

Result<AttributedString> decode_attributed_body(std::span<const std::uint8_t> bytes) {
  CV_TRY(decoder::Graph graph, decoder::decode_graph(bytes, decoder::kBodyLimits));
  // The byte budget is left to its default, kByteBudget.
  return interpret(graph, kDepthLimit, kValueBudget);
}

}  // namespace cv_typedstream::attributed
