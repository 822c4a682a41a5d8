// The generated symbol tables, in constant data.
#include "lanyx_library/foundations/symbol_table.hpp"

namespace lanyx_library::foundations {

namespace {
#include "symbol_table.inc"
}  // namespace

std::span<const SymbolEntry> sym_table() { return kSymEntries; }
std::span<const SymbolEntry> emoji_table() { return kEmojiEntries; }

}  // namespace lanyx_library::foundations
