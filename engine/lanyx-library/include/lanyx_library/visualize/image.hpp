// Images as frames hold them.
//
// stand-in: the least that frame items need of an image, its 128-bit hash;
// the image subsystem replaces it with the decoded image record.
#pragma once

#include "lanyx_library/foundations/shared.hpp"

namespace lanyx_library::visualize {

using u128 = unsigned __int128;

// A decoded image, shared; frames read only its 128-bit hash.
class ImageRecord : public foundations::Shared {
 public:
  explicit ImageRecord(u128 hash) : hash_(hash) {}
  u128 hash() const { return hash_; }

 private:
  u128 hash_;
};
struct Image {
  foundations::Arc<ImageRecord> rec;
  u128 hash() const { return rec->hash(); }
};

}  // namespace lanyx_library::visualize
