// The online-backup loop that copies a live Contacts database into memory.
//
// Split from the reader so that its timing rules (restart counting, the step
// size switch, the busy limit) can be driven by a scripted page copier and a
// fake clock.
#pragma once

#include "cv_contacts/store.hpp"

namespace cv_contacts::store::detail {

// What the loop needs of an online backup: one step, the pages left, and the
// error to report for a failed step's result code.
class PageCopier {
 public:
  virtual ~PageCopier() = default;
  virtual int step(int pages) = 0;
  virtual int remaining() = 0;
  virtual SqlError error_for(int result_code) = 0;
};

// Steps until done. Fails with the copier's error for an unexpected result,
// or with SQLITE_BUSY and no message once the source stayed busy or locked
// for longer than the busy limit. Does not finish the backup.
SqlResult<std::monostate> run_copy(PageCopier& copier, const ReadLimits& limits);

}  // namespace cv_contacts::store::detail
