#include "cv_contacts/index.hpp"
#include "cv_model/archive.hpp"

namespace cv_contacts {

size_t apply(const ContactsIndex& index, cv_model::Archive& archive) {
  size_t named = 0;
  for (auto& [id, handle] : archive.handles) {
    // Names already there are kept, so a second apply only fills the rest.
    if (handle.name) continue;
    if (auto name = index.name_for_address(handle.address)) {
      handle.name = std::move(*name);
      ++named;
    }
  }
  return named;
}

}  // namespace cv_contacts
