#include "body.hpp"

#include "cv_messages/observe.hpp"
#include "cv_model/text.hpp"

namespace cv_messages::detail {

namespace {

// `Decoded` is const when the decoded body must stay as it is (it is copied)
// and plain when it is taken over (its text and runs are moved).
template <typename Decoded>
cv_model::Body make(std::optional<std::string_view> column, Decoded* decoded,
                    cv_model::Observations& obs) {
  using cv_model::BodySource;
  using cv_model::DecodeStatus;
  cv_model::Body body;
  // The text column as the body's text, with the given status.
  auto from_column = [&](std::optional<DecodeStatus> status) {
    if (column) {
      body.text = std::string(*column);
      body.source = BodySource::TextColumn;
    }
    body.status = std::move(status);
    return body;
  };

  if (!decoded) return from_column(column ? std::optional(DecodeStatus::ok()) : std::nullopt);

  if (!decoded->ok()) {
    observe::count(obs.decode_errors, decoded->error().variant);
    return from_column(DecodeStatus::failed("attributedBody: " + decoded->error().display));
  }
  auto& d = decoded->value();
  for (const auto& [key, n] : d.attribute_key_counts)
    obs.attribute_keys[observe::guarded(key)] += n;

  if (d.text.empty()) {
    if (!column) return from_column(std::nullopt);
    return from_column(
        DecodeStatus::warning("attributedBody decoded to empty text; text column used"));
  }
  using cv_model::text::trim;
  body.source = BodySource::AttributedBody;
  body.status =
      (!column || trim(*column) == trim(d.text))
          ? DecodeStatus::ok()
          : DecodeStatus::warning("text column and attributedBody disagree; attributedBody kept");
  body.text = std::move(d.text);
  body.runs = std::move(d.runs);
  return body;
}

}  // namespace

cv_model::Body make_body(std::optional<std::string_view> column, const BodyDecode* decoded,
                         cv_model::Observations& obs) {
  return make(column, decoded, obs);
}

cv_model::Body take_body(std::optional<std::string_view> column, BodyDecode& decoded,
                         cv_model::Observations& obs) {
  return make(column, &decoded, obs);
}

}  // namespace cv_messages::detail
