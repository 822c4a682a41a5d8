// The capabilities of the model's numbered, outlinable elements (headings
// and figures): located, tagged, synthesized, styled by a show-set rule,
// counted, and read by references and outlines through one table.
#pragma once

#include <array>

#include "lanyx_library/foundations/element.hpp"

namespace lanyx_library::model {

constexpr std::array<foundations::CapabilityEntry, 7> outlinable_caps(const foundations::SynthesizeOps& synthesize,
                                                                      const foundations::ShowSetOps& show_set,
                                                                      const foundations::CountOps& count,
                                                                      const foundations::OutlinableOps& outlinable) {
  namespace caps = foundations::caps;
  return {{{&caps::Locatable, nullptr},
           {&caps::Taggable, nullptr},
           {&caps::Synthesize, &synthesize},
           {&caps::ShowSet, &show_set},
           {&caps::Count, &count},
           {&caps::Refable, &outlinable.refable},
           {&caps::Outlinable, &outlinable}}};
}

}  // namespace lanyx_library::model
