// Helpers for the call wrappers of native functions.
#pragma once

#include "lanyx_library/foundations/func.hpp"

// Reads an argument or returns its error from the wrapper.
#define LANYX_TRY_ARG(var, expr)               \
  auto var##_r = (expr);                       \
  if (!var##_r) return diag::fail(std::move(var##_r).error());   \
  auto var = std::move(*var##_r);

// Refuses leftover arguments.
#define LANYX_FINISH(a)                        \
  {                                            \
    auto done_ = ::lanyx_library::foundations::args::finish(a); \
    if (!done_) return diag::fail(std::move(done_).error());     \
  }
