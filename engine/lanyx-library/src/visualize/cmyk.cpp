// CMYK to sRGB through the built-in CMYK profile and the colour-management
// library's own sRGB profile.
//
// The profile, the sRGB profile and the 8-bit transform between them are
// built once, on the first CMYK conversion, and then shared read-only. The
// transform runs without the library's one-pixel cache, which it would
// otherwise write on every call, so conversions on several threads may run
// at once.
#include <lcms2.h>

#include <cstdlib>

#include "lanyx_library/visualize/color.hpp"

namespace lanyx_library::visualize {
namespace {

const uint8_t kProfile[] = {
#include "cmyk_profile.inc"
};

struct Transform {
  cmsHPROFILE cmyk = nullptr;
  cmsHPROFILE srgb = nullptr;
  cmsHTRANSFORM to_srgb = nullptr;

  Transform() {
    cmyk = cmsOpenProfileFromMem(kProfile, sizeof kProfile);
    srgb = cmsCreate_sRGBProfile();
    if (cmyk && srgb) to_srgb = cmsCreateTransform(cmyk, TYPE_CMYK_8, srgb, TYPE_RGB_8, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
    // Built-in data: a failure here is a defect of the program, not of input.
    if (!to_srgb) std::abort();
  }
};

const Transform& transform() {
  static const Transform t;
  return t;
}

}  // namespace

std::span<const uint8_t> builtin_cmyk_profile() { return kProfile; }

std::array<float, 4> Cmyk::to_rgba() const {
  const unsigned char in[4] = {unit_to_byte(c), unit_to_byte(m), unit_to_byte(y), unit_to_byte(k)};
  unsigned char out[3] = {0, 0, 0};
  cmsDoTransform(transform().to_srgb, in, out, 1);
  return {float(out[0]) / 255.f, float(out[1]) / 255.f, float(out[2]) / 255.f, 1.f};
}

}  // namespace lanyx_library::visualize
