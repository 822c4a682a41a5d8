// Native function records: their once-built parts and the native call.
#include <cctype>

#include "lanyx_library/foundations/native.hpp"
#include "lanyx_utils/panic.hpp"

namespace lanyx_library::foundations {

namespace native_detail {
void bad_default(std::string_view param) {
  lanyx_utils::panic("the default of parameter `" + std::string(param) + "` does not cast to its type");
}
}  // namespace native_detail

namespace {
// The source name of a parameter: script names are kebab-case, and `self`
// is a keyword of the language the records were first described in.
std::string source_name(std::string_view name) {
  if (name == "self") return "self_";
  std::string out(name);
  for (char& c : out) {
    if (c == '-') c = '_';
  }
  return out;
}
}  // namespace

// Built parts live as long as the record, which is the whole process.
const Scope& NativeFuncData::scope() const {
  std::call_once(cells.scope_once, [this] {
    // A function with members has a native scope; the others an empty plain one.
    auto* s = new Scope(build_scope ? Scope::new_native() : Scope());
    if (build_scope) build_scope(*s);
    cells.scope = s;
  });
  return *cells.scope;
}

const std::vector<NativeParamInfo>& NativeFuncData::params() const {
  std::call_once(cells.params_once, [this] {
    auto* list = new std::vector<NativeParamInfo>();
    std::string_view owner = qualified_name.empty() ? name : qualified_name;
    for (size_t i = 0; i < param_table.size(); ++i) {
      const NativeParam& p = param_table[i];
      list->push_back(NativeParamInfo{p.name, p.docs, file, std::string(owner) + "::" + source_name(p.name),
                                      param_input ? param_input(i) : CastInfo::any(), p.default_value, p.positional,
                                      p.named, p.variadic, p.required, p.settable});
    }
    cells.params = list;
  });
  return *cells.params;
}

const CastInfo& NativeFuncData::returns() const {
  std::call_once(cells.returns_once, [this] { cells.returns = new CastInfo(build_returns ? build_returns() : CastInfo::any()); });
  return *cells.returns;
}

SourceResult<Value> call_native(Engine& engine, const NativeFuncData& f, TrackedContext context, Args args) {
  auto out = f.function(engine, context, args);
  if (!out) return out;
  auto done = std::move(args).finish();
  if (!done) return diag::fail(std::move(done).error());
  return out;
}

}  // namespace lanyx_library::foundations
