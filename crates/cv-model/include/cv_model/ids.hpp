// Ids of the archive's records. Each wraps one signed 64-bit ROWID of its
// Messages table; ids compare, order and hash as that integer (negative ids sort
// first). An id says nothing about whether its record exists in an archive.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <string>

namespace cv_model {

#define CV_MODEL_DEFINE_ID(Name)                                        \
  struct Name {                                                         \
    int64_t value = 0;                                                  \
    constexpr Name() = default;                                         \
    constexpr explicit Name(int64_t v) : value(v) {}                    \
    friend constexpr auto operator<=>(const Name&, const Name&) = default; \
    std::string to_string() const { return std::to_string(value); }     \
  };

CV_MODEL_DEFINE_ID(ConversationId)  // ROWID of `chat`; the id the front end sees
CV_MODEL_DEFINE_ID(HandleId)        // ROWID of `handle`
CV_MODEL_DEFINE_ID(MessageId)       // ROWID of `message`
CV_MODEL_DEFINE_ID(AttachmentId)    // ROWID of `attachment`

#undef CV_MODEL_DEFINE_ID

}  // namespace cv_model

#define CV_MODEL_HASH_ID(Name)                                        \
  template <>                                                         \
  struct std::hash<cv_model::Name> {                                  \
    size_t operator()(const cv_model::Name& id) const noexcept {      \
      return std::hash<int64_t>{}(id.value);                          \
    }                                                                 \
  };
CV_MODEL_HASH_ID(ConversationId)
CV_MODEL_HASH_ID(HandleId)
CV_MODEL_HASH_ID(MessageId)
CV_MODEL_HASH_ID(AttachmentId)
#undef CV_MODEL_HASH_ID
