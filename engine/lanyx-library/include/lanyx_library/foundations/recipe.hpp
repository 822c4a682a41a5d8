// Show-rule recipes and the map of built-in show rules.
//
// A `Recipe` is what a show rule leaves in a style list: an optional
// selector and the `Transformation` that replaces matched content (content,
// a function called with it, or styles applied to it). `NativeRuleMap` holds
// each element's built-in show rule per output target; it is built once with
// the library and then only read, from any thread, without a lock.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "lanyx_library/foundations/selector.hpp"
#include "lanyx_library/foundations/style.hpp"
#include "lanyx_library/foundations/target.hpp"
#include "lanyx_utils/memo.hpp"

namespace lanyx_library::foundations {

class Context;
using TrackedContext = lanyx_utils::memo::Tracked<Context>;

class Transformation {
 public:
  enum class Kind : uint8_t { Content, Func, Style };
  static Transformation content(Content c) { return Transformation(std::move(c)); }
  static Transformation func(Func f) { return Transformation(std::move(f)); }
  static Transformation style(Styles s) { return Transformation(std::move(s)); }
  // none, symbols, strings and content become content; functions and types
  // a function; anything else is the cast error.
  static diag::HintedResult<Transformation> from_value(Value v);

  Kind kind() const { return Kind(v_.index()); }
  const Content& the_content() const { return std::get<0>(v_); }
  const Func& the_func() const { return std::get<1>(v_); }
  const Styles& the_styles() const { return std::get<2>(v_); }
  std::string debug() const;
  void hash_into(DynSink& h) const;

 private:
  explicit Transformation(Content c) : v_(std::move(c)) {}
  explicit Transformation(Func f) : v_(std::move(f)) {}
  explicit Transformation(Styles s) : v_(std::move(s)) {}
  std::variant<Content, Func, Styles> v_;
};

class Recipe {
 public:
  Recipe(std::optional<Selector> selector, Transformation transform, Span span)
      : selector_(std::move(selector)), transform_(std::move(transform)), span_(span) {}

  const std::optional<Selector>& selector() const { return selector_; }
  const Transformation& transform() const { return transform_; }
  Span span() const { return span_; }
  bool at_root() const { return at_root_; }
  void mark_at_root() { at_root_ = true; }

  // The content the rule puts in place of `content`; a failing show function's
  // errors come back unchanged in number and order.
  SourceResult<Content> apply(Engine& engine, TrackedContext context, Content content) const;
  std::string debug() const;
  void hash_into(DynSink& h) const;

 private:
  std::optional<Selector> selector_;
  Transformation transform_;
  Span span_;
  bool at_root_ = false;
};

struct NativeShowRule {
  using Fn = SourceResult<Content> (*)(const Content& elem, Engine& engine, const StyleChain& styles);
  Element elem;
  Fn fn;
};

class NativeRuleMap {
 public:
  // The rules of the foundations and introspection elements.
  static NativeRuleMap make();
  // A second rule for one element and target is an internal error.
  void add(Target target, Element elem, NativeShowRule::Fn fn);
  std::optional<NativeShowRule> get(Target target, const Content& content) const;
  std::optional<NativeShowRule> get(Target target, Element elem) const;
  size_t size() const { return order_.size(); }
  // Each rule with its target, in the order the rules were added.
  std::vector<std::pair<Target, NativeShowRule>> entries() const {
    std::vector<Target> targets(order_.size());
    for (const auto& [key, i] : index_) targets[i] = key.target;
    std::vector<std::pair<Target, NativeShowRule>> out;
    for (size_t i = 0; i < order_.size(); ++i) out.emplace_back(targets[i], order_[i]);
    return out;
  }

 private:
  struct Key {
    const void* elem;
    Target target;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const noexcept {
      return std::hash<const void*>()(k.elem) * 31 + size_t(k.target);
    }
  };
  std::unordered_map<Key, size_t, KeyHash> index_;
  std::vector<NativeShowRule> order_;  // insertion order
};

// The built-in show rule of `ContextElem`: calls the delayed function with a
// context knowing the element's location and the styles.
SourceResult<Content> context_rule(const Content& elem, Engine& engine, const StyleChain& styles);
// The rule of elements that show as nothing.
SourceResult<Content> empty_rule(const Content& elem, Engine& engine, const StyleChain& styles);

}  // namespace lanyx_library::foundations
