// Helpers for the call wrappers of native functions.
#pragma once

#include "lanyx_library/foundations/func.hpp"

// Reads an argument or returns its error from the wrapper.
#define LANYX_TRY_ARG(var, expr)               \
  auto var##_r = (expr);                       \
  if (!var##_r) return var##_r.take_error();   \
  auto var = std::move(*var##_r);

// Refuses leftover arguments.
#define LANYX_FINISH(a)                        \
  {                                            \
    auto done_ = ::lanyx_library::foundations::args::finish(a); \
    if (!done_) return done_.take_error();     \
  }
