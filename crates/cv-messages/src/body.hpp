// The body of a message from its text column and its attributed body.
#pragma once

#include <optional>
#include <string_view>

#include "cv_messages/messages.hpp"
#include "cv_model/archive.hpp"
#include "typedstream_seam.hpp"

namespace cv_messages::detail {

// `column` is the text column when it holds at least one byte; `decoded` is
// the result of decoding a non-empty attributed body, or null when there is
// none. Counts attribute keys or the decode error in `obs`.
cv_model::Body make_body(std::optional<std::string_view> column, const BodyDecode* decoded,
                         cv_model::Observations& obs);
// The same, taking the decoded text and runs over instead of copying them.
cv_model::Body take_body(std::optional<std::string_view> column, BodyDecode& decoded,
                         cv_model::Observations& obs);

// Points each run's mention at a handle of the archive (exact address in the
// conversation, then anywhere, then both again ignoring ASCII case).
void resolve_mentions(cv_model::Message& m, const messages::ReadContext& ctx);

}  // namespace cv_messages::detail
