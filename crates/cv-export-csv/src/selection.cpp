/*
 * Sorts a message into in scope, out of scope or undated. The conversation is tested before the
 * date, so an undated message outside the chosen conversations is out of scope. The range includes
 * `from` and excludes `to`.
 */
#include "cv_export_csv/selection.hpp"

#include <algorithm>

namespace cv_export_csv {

Scope scope_of(const cv_model::Message& message, const ExportSelection& selection) {
  if (!message.conversation) return Scope::OutOfScope;
  const auto& chosen = selection.conversations;
  if (!chosen.empty() &&
      std::find(chosen.begin(), chosen.end(), *message.conversation) == chosen.end())
    return Scope::OutOfScope;
  const auto& sent = message.sent.utc;
  if (!sent) {
    return (selection.from || selection.to) ? Scope::Undated : Scope::InScope;
  }
  if (selection.from && *sent < *selection.from) return Scope::OutOfScope;
  if (selection.to && !(*sent < *selection.to)) return Scope::OutOfScope;
  return Scope::InScope;
}

}  // namespace cv_export_csv
