// Content boxes, element tables and their generic operations.
#include "lanyx_library/foundations/content.hpp"

#include <fmt/format.h>

#include <vector>

#include "lanyx_library/foundations/content_deep.hpp"
#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/foundations/func.hpp"
#include "lanyx_library/foundations/repr.hpp"
#include "lanyx_library/foundations/sequence.hpp"
#include "lanyx_library/foundations/style.hpp"
#include "lanyx_utils/panic.hpp"

namespace lanyx_library::foundations {

namespace content_detail {

// The copy begins with the same payload, so a digest already computed still holds and is carried
// over. A zero high half means none is cached yet. The acquire load pairs with the release store
// in payload_hash(), which makes the low half readable. The reference count is not copied.
Header::Header(const Header& o) : bits(o.bits) {
  if (uint64_t hi = o.hash_hi.load(std::memory_order_acquire)) {
    hash_lo.store(o.hash_lo.load(std::memory_order_relaxed), std::memory_order_relaxed);
    hash_hi.store(hi, std::memory_order_release);
  }
}

namespace {
struct Pending {
  Header* box;
  const ContentVtable* elem;
};
// Boxes whose last handle went while another box was being destroyed; the
// outermost release drains them, so a deep tree is freed without recursion.
thread_local std::vector<Pending>* pending = nullptr;
}  // namespace

// Called once the last handle to a box is gone. In a chain A, B, C, dropping A releases B, which
// is only queued; the loop then drops B, which queues C. Each drop returns before the next starts,
// so stack use does not grow with depth.
void release_box(Header* box, const ContentVtable* elem) noexcept {
  if (pending) {
    pending->push_back({box, elem});
    return;
  }
  std::vector<Pending> list;
  pending = &list;
  elem->drop(box);
  while (!list.empty()) {
    // Copied out and popped before the drop, because the drop may push onto the list and move its
    // storage.
    Pending p = list.back();
    list.pop_back();
    p.elem->drop(p.box);
  }
  // Has to be cleared before the list goes out of scope, or the next release on this thread would
  // push into a dead vector.
  pending = nullptr;
}

// The word either holds the bits themselves or, with its lowest bit set, a pointer to a heap
// record. The inline form is complete once copied; the heap form needs its own record, since each
// destructor deletes the one it points to.
HighLifecycle::HighLifecycle(const HighLifecycle& o) : w_(o.w_) {
  if (const Spilled* from = o.spilled()) w_ = reinterpret_cast<uintptr_t>(new Spilled(*from)) | 1;
}
HighLifecycle::~HighLifecycle() { delete spilled(); }

// Words for bits from 64 up, counted from zero: bit 70 is bit 6 of the first word. An empty span
// means nothing was spilled.
std::span<const uint64_t> HighLifecycle::overflow() const {
  if (const Spilled* x = spilled()) return x->overflow.words();
  return {};
}
bool HighLifecycle::contains(size_t bit) const {
  if (bit < 64) return (word() >> bit) & 1;
  const Spilled* x = spilled();
  return x && x->overflow.contains(bit - 64);
}
void HighLifecycle::insert(size_t bit) {
  // The low positions belong to the header, and the lowest bit of this word marks the spilled
  // form. Setting it as a lifecycle bit would make plain bits look like a pointer.
  if (bit < Header::kLifecycleBits) lanyx_utils::panic("a lifecycle bit the header holds was given to its prefix");
  if (bit < 64) {
    if (Spilled* x = spilled()) {
      x->word |= uint64_t(1) << bit;
    } else {
      w_ |= uint64_t(1) << bit;
    }
    return;
  }
  // The inline bits move into the new record before the word is overwritten with the tagged
  // pointer, so marks set earlier survive. A later insert below 64 then goes to the record's word.
  if (!spilled()) w_ = reinterpret_cast<uintptr_t>(new Spilled{w_, {}}) | 1;
  spilled()->overflow.insert(bit - 64);
}

void ref_count_overflow(Header* box) {
  // Takes one count back before the panic, so the count does not keep a reference that no handle
  // owns.
  box->refs.fetch_sub(1, std::memory_order_relaxed);
  lanyx_utils::panic("reference count overflow");
}

}  // namespace content_detail

// ---- Handles.

Content::Content() : Content(empty_content()) {}

// Shares the box of an existing handle and adds a reference to it, so the default content needs no
// allocation after the first.
Content::Content(const Content* shared) : box_(shared->box_), elem_(shared->elem_) { retain(); }

const Content* Content::empty_content() {
  // Made once and never freed: a handle that is never dropped keeps it alive.
  static const Content* const shared = new Content(Content::make(SequenceElem{}));
  return shared;
}

std::optional<Label> Content::label() const {
  uint64_t word = label_word();
  if (word == 0) return std::nullopt;
  return Label::from_raw(word);
}
// Zero stands for no label, whether the box lacks the prefix or has one with no label set.
uint64_t Content::label_word() const {
  const content_detail::Extras* x = box_->extras();
  return x ? x->label : 0;
}
void Content::set_label(Label label) { extras_mut().label = label.into_raw(); }
std::optional<Location> Content::location() const {
  // Presence is kept as a header flag rather than a reserved value, so any 128-bit location can be
  // stored. The flag also guarantees the prefix: only set_location() sets it here, after
  // extras_mut() has provided one, which is why x is used without a null check.
  if (!(box_->bits & content_detail::Header::kHasLocation)) return std::nullopt;
  const content_detail::Extras* x = box_->extras();
  return Location{lanyx_utils::make_u128(x->location_lo, x->location_hi)};
}
void Content::set_location(Location loc) {
  // Must come first, as it may replace box_. Setting the flag earlier could mark a box that other
  // handles still share.
  content_detail::Extras& x = extras_mut();
  box_->bits |= content_detail::Header::kHasLocation;
  x.location_lo = lanyx_utils::low64(loc.hash);
  x.location_hi = lanyx_utils::high64(loc.hash);
}

// Marks live in three places by position: the lowest in the header bits, the rest below 64 in the
// prefix word, and those from 64 up in its overflow. Reading never allocates, and a missing prefix
// simply means not set.
bool Content::lifecycle_contains(size_t bit) const {
  if (bit < content_detail::Header::kLifecycleBits) return (box_->bits >> bit) & 1;
  const content_detail::Extras* x = box_->extras();
  return x && x->lifecycle.contains(bit);
}
void Content::lifecycle_insert(size_t bit) {
  if (bit < content_detail::Header::kLifecycleBits) {
    // A header mark needs sole ownership but no prefix, so a box without one stays small.
    make_unique();
    box_->bits |= uint32_t(1) << bit;
  } else {
    extras_mut().lifecycle.insert(bit);
  }
}
std::span<const uint64_t> Content::lifecycle_overflow() const {
  const content_detail::Extras* x = box_->extras();
  if (!x) return {};
  return x->lifecycle.overflow();
}

// Copy on write: each change through a handle passes here or through extras_mut(), so other
// handles keep seeing the old content. Pointers into the box taken before the call may refer to
// the old one afterwards.
void Content::make_unique() {
  if (is_unique()) return;
  content_detail::Header* fresh = elem_->clone(box_, false);
  content_detail::Header* old = std::exchange(box_, fresh);
  // Other threads may have dropped their handles since the uniqueness test, so this one can turn
  // out to be the last and must then free the old box. The release decrement and the acquire that
  // follows order their earlier accesses before the destruction.
  if (old->refs.fetch_sub(1, std::memory_order_release) == 1) {
    lanyx_utils::acquire_last(old->refs);
    content_detail::release_box(old, elem_);
  }
}

// Returns a prefix that this handle alone may write. The reference is good only until box_ is
// replaced again.
content_detail::Extras& Content::extras_mut() {
  if (box_->has_extras()) {
    // Relies on clone keeping an existing prefix even when none is requested, because the result
    // is dereferenced right after.
    make_unique();
    return *box_->extras();
  }
  // A box without the prefix moves into one with it, even when this handle
  // holds it alone.
  content_detail::Header* fresh = elem_->clone(box_, true);
  content_detail::Header* old = std::exchange(box_, fresh);
  if (old->refs.fetch_sub(1, std::memory_order_release) == 1) {
    lanyx_utils::acquire_last(old->refs);
    content_detail::release_box(old, elem_);
  }
  return *box_->extras();
}

// Computes the digest on first use and caches it in the box for all handles. Threads that race
// here each compute it and store the result, so no lock is needed.
lanyx_utils::u128 Content::payload_hash() const {
  if (uint64_t hi = box_->hash_hi.load(std::memory_order_acquire)) {
    return lanyx_utils::make_u128(box_->hash_lo.load(std::memory_order_relaxed), hi);
  }
  content_detail::DeepGuard guard(content_detail::DeepGuard::Op::Hash);
  // Both warming steps have to run before the element's own hash; this one is added only when the
  // guard reports deep nesting.
  if (guard.deep()) content_detail::warm_hashes(*this);
  content_detail::warm_wide(*this);
  lanyx_utils::u128 h = elem_->hash(box_);
  // A digest whose high half is zero cannot be told from an empty cache, so it is returned
  // uncached and computed again next time.
  if (lanyx_utils::high64(h) != 0) {
    box_->hash_lo.store(lanyx_utils::low64(h), std::memory_order_relaxed);
    // Stored last: a reader that sees a nonzero high half is then sure to see the matching low
    // half.
    box_->hash_hi.store(lanyx_utils::high64(h), std::memory_order_release);
  }
  return h;
}

// Feeds label, location and lifecycle marks separately from the payload digest, which the setters
// do not reset. The 1 or 0 before an optional part, and the count before the overflow words, keep
// one part from being read as another.
void Content::hash_dyn(DynSink& h) const {
  // The element is identified by the address of its table, so the outcome is tied to the running
  // process.
  h.write_usize(uint64_t(reinterpret_cast<uintptr_t>(elem_)));
  if (uint64_t label = label_word()) {
    h.write_isize(1);
    h.write_u64(label);
  } else {
    h.write_isize(0);
  }
  if (auto loc = location()) {
    h.write_isize(1);
    h.write_u128(loc->hash);
  } else {
    h.write_isize(0);
  }
  h.write_usize(lifecycle_word());
  auto words = lifecycle_overflow();
  h.write_usize(words.size());
  for (uint64_t w : words) h.write_u64(w);
  h.write_u128(payload_hash());
  h.write_u64(span_.raw());
}

std::string Content::debug(bool pretty) const { return elem_->debug(*this, pretty); }

// ---- Elements.

std::string_view Element::name() const { return v_->name; }
std::string Element::debug() const { return fmt::format("Element({})", v_->name); }

namespace caps {
// Used by identity: capability() compares addresses, so the names serve only as text, and a copy
// of one of these would match nothing.
constinit const Capability Locatable{"Locatable"}, QueryExcluded{"QueryExcluded"}, Taggable{"Taggable"},
    MathMarker{"MathMarker"}, LabelSkipped{"LabelSkipped"}, FigureBodyKind{"FigureBodyKind"}, ShowSet{"ShowSet"},
    Synthesize{"Synthesize"}, PlainText{"PlainText"}, Count{"Count"}, Refable{"Refable"},
    Outlinable{"Outlinable"};
}  // namespace caps

// Ends in a panic that names the element, the field and the stored value, for a block read as
// another type than it was written with.
void block_wrong_type(Element elem, uint8_t id, const std::string& value_debug) {
  lanyx_utils::panic(fmt::format("attempted to read a value of a different type than was written {}.{}: {}",
                                 elem.name(), field_name(elem, id), value_debug));
}

// The id is the position in the field table, so reordering the table changes ids. Positions have
// to stay below 255, which field_name() reads as the label.
std::optional<uint8_t> generic_field_id(const ContentVtable& self, std::string_view name) {
  for (size_t i = 0; i < self.fields.size(); ++i) {
    if (self.fields[i].name == name) return uint8_t(i);
  }
  return std::nullopt;
}

SourceResult<Content> construct_refused(Engine&, Args& args) {
  return diag::Diagnostics{diag::SourceDiagnostic::error(args.span, "cannot be constructed manually")};
}
// Consumes no arguments; any that were given are then refused by the finish step in element_set().
SourceResult<Styles> set_nothing(Engine&, Args&) { return Styles(); }

std::optional<uint8_t> field_id(Element e, std::string_view name) {
  const ContentVtable& v = e.vtable();
  // An element's own lookup replaces the table search completely, with no fallback when it finds
  // nothing.
  return v.field_id ? v.field_id(v, name) : generic_field_id(v, name);
}

std::string_view field_name(Element e, uint8_t id) {
  if (id == 255) return "label";
  if (id < e.vtable().fields.size()) return e.vtable().fields[id].name;
  return "internal";
}

const void* capability(Element e, const Capability& cap) {
  for (const CapabilityEntry& entry : e.vtable().capabilities) {
    // A capability without operations returns its own address, so a non-null result always means
    // that the element has it. Such a pointer must not be used as an operations table.
    if (entry.id == &cap) return entry.ops ? entry.ops : static_cast<const void*>(&cap);
  }
  return nullptr;
}

const Scope& element_scope(Element e) {
  ElementStore& store = *e.vtable().store;
  // Built on first use, once even when several threads ask together. The scope is filled before
  // the pointer is stored, and later calls return the same object.
  std::call_once(store.scope_once, [&] {
    // An element with definitions has a native scope.
    auto* s = new Scope(e.vtable().build_scope ? Scope::new_native() : Scope());
    if (e.vtable().build_scope) e.vtable().build_scope(*s);
    store.scope = s;
  });
  return *store.scope;
}

// The element's set function takes the arguments it knows first; what remains is an error. Only a
// successful style list is trimmed.
SourceResult<Styles> element_set(Element e, Engine& engine, Args& args) {
  auto styles = e.vtable().set(engine, args);
  if (!styles) return styles;
  auto rest = args.take().finish();
  if (!rest) return diag::fail(std::move(rest).error());
  styles::shrink_to_fit(*styles);
  return styles;
}

diag::HintedResult<Element> element_from_value(Value v) {
  // These are the kinds that Cast<Func> accepts. Anything else gets the ordinary "expected"
  // message for a function, built while the value is still intact.
  if (!(v.is(Kind::Func) || v.is(Kind::Symbol) || v.is(Kind::Type))) {
    return CastInfo::type(types::kFunc).error(v);
  }
  auto f = Cast<Func>::from_value(std::move(v));
  if (!f) return std::move(f).error();
  // A plain function gets through the cast but carries no element, so it stops here, before
  // element_info() is read.
  if (f->kind() != Func::Kind::Element) return diag::HintedString("expected element");
  return Element(*f->element_info());
}

std::string field_access_message(FieldAccessError e, Element elem, std::string_view field) {
  if (e == FieldAccessError::NoSuchField) return fmt::format("{} does not have field {}", elem.name(), repr_str(field));
  return fmt::format("field {} in {} is not known at this point", repr_str(field), elem.name());
}
std::string field_access_message_no_default(FieldAccessError e, Element elem, std::string_view field) {
  return field_access_message(e, elem, field) + " and no default was specified";
}

// ---- Field values.

Value into_value(const std::vector<Content>& v) {
  // Keeps the order and wraps each item as a content value; an empty list gives an empty array.
  Array a;
  a.reserve(v.size());
  for (const Content& c : v) a.push_back(Value::content(c));
  return Value::array(std::move(a));
}

std::string debug_text(bool v) { return v ? "true" : "false"; }
std::string debug_text(int64_t v) { return std::to_string(v); }
std::string debug_text(uint64_t v) { return std::to_string(v); }
// Quoted through repr_str, so the text "1" and the integer 1 print differently.
std::string debug_text(const Str& v) { return repr_str(v.view()); }
std::string debug_text(const Content& v) { return v.debug(); }
std::string debug_text(const Value& v) { return v.debug(); }
std::string debug_text(const std::vector<Content>& v) {
  std::string out = "[";
  for (size_t i = 0; i < v.size(); ++i) {
    if (i) out += ", ";
    out += v[i].debug();
  }
  return out + "]";
}

namespace elem_impl {
// Formats a name with its fields in the given order. T with a = 1 and b = 2 gives "T { a: 1, b: 2
// }", or one field per line, each ending in a comma, when pretty. Without fields only the name is
// printed, with no braces.
std::string debug_struct(std::string_view type_name, const std::vector<std::pair<std::string_view, std::string>>& fields,
                         bool pretty) {
  std::string out(type_name);
  if (fields.empty()) return out;
  if (pretty) {
    out += " {\n";
    for (const auto& [name, text] : fields) {
      out += "    ";
      out += name;
      out += ": ";
      out += text;
      out += ",\n";
    }
    return out + "}";
  }
  out += " { ";
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) out += ", ";
    out += fields[i].first;
    out += ": ";
    out += fields[i].second;
  }
  return out + " }";
}
}  // namespace elem_impl

}  // namespace lanyx_library::foundations
