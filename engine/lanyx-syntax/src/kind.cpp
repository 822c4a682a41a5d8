/*
 * Expands one list of syntax kinds into two parallel name tables, indexed by a kind's numeric
 * value, and looks up a syntax mode by its exact text.
 */
#include "lanyx_syntax/kind.hpp"

namespace lanyx_syntax {
namespace {

constexpr std::string_view kHumanNames[] = {
#define LANYX_KIND_HUMAN(name, human) human,
    LANYX_SYNTAX_KINDS(LANYX_KIND_HUMAN)
#undef LANYX_KIND_HUMAN
};
constexpr std::string_view kDebugNames[] = {
#define LANYX_KIND_DEBUG(name, human) #name,
    LANYX_SYNTAX_KINDS(LANYX_KIND_DEBUG)
#undef LANYX_KIND_DEBUG
};
static_assert(sizeof(kHumanNames) / sizeof(kHumanNames[0]) == kSyntaxKindCount);
// Pins one numeric value, so adding or removing a kind ahead of it stops the build.
static_assert(static_cast<int>(SyntaxKind::DestructAssignment) == 136);

}  // namespace

std::string_view name(SyntaxKind kind) { return kHumanNames[static_cast<uint8_t>(kind)]; }
std::string_view debug_name(SyntaxKind kind) { return kDebugNames[static_cast<uint8_t>(kind)]; }

std::optional<SyntaxMode> syntax_mode_from_str(std::string_view text) {
  for (const auto& choice : kSyntaxModeChoices)
    if (choice.text == text) return choice.mode;
  return std::nullopt;
}

}  // namespace lanyx_syntax
