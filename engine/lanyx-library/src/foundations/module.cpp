// Modules: construction, copy on write, member access, equality and hashing.
#include "lanyx_library/foundations/module.hpp"

namespace lanyx_library::foundations::module {

// Pairs a name with a reference-counted record of scope, content and file. Setters go through
// make_unique, which clones a shared record before it is changed, so other holders keep their
// view.
Module::Module(Str name, Scope scope)
    : name_(std::move(name)), inner_(Arc<ModuleInner>::make(std::move(scope), Content::empty(), std::nullopt)) {}

Module Module::anonymous(Scope scope) { return Module(Str(), std::move(scope)); }

std::optional<std::string_view> Module::name() const {
  if (name_.empty()) return std::nullopt;
  return name_.view();
}

ModuleInner& Module::make_unique() {
  if (!inner_.is_unique()) {
    inner_ = Arc<ModuleInner>::make(inner_->scope, inner_->content, inner_->file);
  }
  return *inner_.get();
}

void Module::set_content(Content content) { make_unique().content = std::move(content); }
void Module::set_file(lanyx_syntax::FileId file) { make_unique().file = file; }

// Content is moved out when this was the last holder of the record; otherwise it is copied,
// because others still read it.
Content Module::into_content() && {
  Arc<ModuleInner> inner = std::move(inner_);
  if (inner.is_unique()) return std::move(inner.get()->content);
  return inner->content;
}

diag::StrResult<const Value*> Module::member(std::string_view name, const WarnSink& sink) const {
  if (const Binding* b = scope().get(name)) return &b->read_with_warning(sink);
  if (auto n = this->name()) return "module `" + std::string(*n) + "` does not contain `" + std::string(name) + "`";
  return "module does not contain `" + std::string(name) + "`";
}

// Records are compared by address, so two modules built separately from equal parts are unequal.
bool operator==(const Module& a, const Module& b) { return a.name_ == b.name_ && a.inner_.get() == b.inner_.get(); }

void Module::hash(DynSink& h) const {
  // The leading 0 or 1 keeps an absent name or file distinct from a present one in the hashed
  // stream.
  h.write_u8(name_.empty() ? 0 : 1);
  if (!name_.empty()) h.write_str(name_.view());
  inner_->scope.hash(h);
  Value::content(inner_->content).hash(h);
  h.write_u8(inner_->file ? 1 : 0);
  if (inner_->file) h.write_u16(inner_->file->raw());
}

std::string Module::repr() const {
  if (name_.empty()) return "<module>";
  return "<module " + name_.to_string() + ">";
}

}  // namespace lanyx_library::foundations::module
