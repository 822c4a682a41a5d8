#include "copy_loop.hpp"

#include <sqlite3.h>

#include <optional>
#include <thread>

namespace cv_contacts::store::detail {

SqlResult<std::monostate> run_copy(PageCopier& copier, const ReadLimits& limits) {
  using Clock = std::chrono::steady_clock;
  auto now = [&] { return limits.now ? limits.now() : Clock::now(); };
  auto pause = [&] {
    if (limits.sleep) {
      limits.sleep(limits.pause);
    } else {
      std::this_thread::sleep_for(limits.pause);
    }
  };

  int restarts = 0;
  std::optional<int> remaining_after_last_step;
  std::optional<Clock::time_point> busy_since;
  for (;;) {
    // A source that keeps changing makes the backup start over; after a few
    // restarts the rest is taken in one step, which holds the source's lock
    // but is sure to end.
    const int pages = restarts < limits.restarts_before_full_copy ? limits.pages_per_step : -1;
    const int rc = copier.step(pages);
    const int primary = rc & 0xff;
    if (rc == SQLITE_DONE) return std::monostate{};
    if (rc == SQLITE_OK) {
      const int remaining = copier.remaining();
      if (remaining_after_last_step && remaining > *remaining_after_last_step) ++restarts;
      remaining_after_last_step = remaining;
      busy_since.reset();
    } else if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
      const auto t = now();
      if (!busy_since) busy_since = t;
      if (t - *busy_since > limits.busy_limit) {
        return cv_core::fail(SqlError{SQLITE_BUSY, SQLITE_BUSY, ""});
      }
    } else {
      return cv_core::fail(copier.error_for(rc));
    }
    pause();
  }
}

}  // namespace cv_contacts::store::detail
