// The project-wide error values under the archive libraries' namespace.
//
// `Result`, `Error` and `fail` live in `lanyx_base`, shared with the engine;
// these declarations let archive code keep writing `cv_core::Result`. They are
// the same types, not copies.
#pragma once

#include "lanyx_base/result.hpp"

namespace cv_core {

using lanyx_base::Error;
using lanyx_base::fail;
using lanyx_base::Result;
using lanyx_base::Status;
using lanyx_base::Unexpected;

}  // namespace cv_core
