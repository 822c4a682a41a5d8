// Writes the built-in CMYK characterisation profile as a C++ byte table.
//
//   build/engine/lanyx-library/lanyx_cmyk_profile_gen > engine/lanyx-library/src/visualize/cmyk_profile.inc
//
// An ICC 2.1 input profile (CMYK to CIELAB) with one lut16 table (A2B0):
// 48-entry input curves per ink, an identity matrix, a 6x6x6x6 grid and
// linear two-entry output curves. The grid holds, exactly as far as the
// 16-bit encoding allows, the measured anchors below; every other node
// follows one simple model:
//
//   * with no black, the trilinear blend (in Lab) of the eight CMY corners;
//   * at black 40%, that blend with L, a and b scaled by 0.6797 (the
//     lightness of black 40% on paper) plus the a, b tint of black 40%;
//   * at full black, the black ink's Lab scaled by 1 - c*m*y (so all four
//     inks give Lab 0, 0, 0);
//   * between these three layers, linear in black.
//
// The header date is zeroed so that the output depends on nothing but this
// file.
#include <lcms2.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

namespace {

using Lab = std::array<double, 3>;

// Corners of the CMY cube without black, indexed by c + 2m + 4y.
const Lab kCorners[8] = {
    {100, 0, 0},               // paper
    {62.35, -44.17, -50.17},   // cyan
    {52.04, 80.62, -7.05},     // magenta
    {25.33, 25.27, -55.33},    // cyan + magenta
    {94.97, -6.45, 95.52},     // yellow
    {57.33, -73.94, 29.70},    // cyan + yellow
    {51.66, 74.07, 53.77},     // magenta + yellow
    {22.77, 0.66, -1.85},      // cyan + magenta + yellow
};
const Lab kBlack40 = {67.97, -0.41, -1.66};
const Lab kBlack = {12.31, 1.99, 0.11};

Lab cmy_blend(double c, double m, double y) {
  Lab out{0, 0, 0};
  for (int i = 0; i < 8; ++i) {
    double w = (i & 1 ? c : 1 - c) * (i & 2 ? m : 1 - m) * (i & 4 ? y : 1 - y);
    for (int j = 0; j < 3; ++j) out[j] += w * kCorners[i][j];
  }
  return out;
}

Lab model(double c, double m, double y, double k) {
  Lab base = cmy_blend(c, m, y);
  double f = kBlack40[0] / 100.0;
  Lab mid = {base[0] * f, base[1] * f + kBlack40[1], base[2] * f + kBlack40[2]};
  double s = 1 - c * m * y;
  Lab full = {kBlack[0] * s, kBlack[1] * s, kBlack[2] * s};
  Lab out;
  for (int j = 0; j < 3; ++j) {
    out[j] = k <= 0.4 ? base[j] + (mid[j] - base[j]) * (k / 0.4) : mid[j] + (full[j] - mid[j]) * ((k - 0.4) / 0.6);
  }
  return out;
}

uint16_t enc(double v, double scale, double offset) {
  double x = std::round((v + offset) * scale);
  return uint16_t(x < 0 ? 0 : x > 65535 ? 65535 : x);
}

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kUsage = "usage: lanyx_cmyk_profile_gen > cmyk_profile.inc\n";
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc != 1) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  cmsContext ctx = cmsCreateContext(nullptr, nullptr);
  cmsHPROFILE h = cmsCreateProfilePlaceholder(ctx);
  cmsSetProfileVersion(h, 2.1);
  cmsSetDeviceClass(h, cmsSigInputClass);
  cmsSetColorSpace(h, cmsSigCmykData);
  cmsSetPCS(h, cmsSigLabData);
  cmsSetHeaderRenderingIntent(h, INTENT_PERCEPTUAL);

  cmsMLU* desc = cmsMLUalloc(ctx, 1);
  cmsMLUsetASCII(desc, "en", "US", "Lanyx CMYK");
  cmsWriteTag(h, cmsSigProfileDescriptionTag, desc);
  cmsMLU* cprt = cmsMLUalloc(ctx, 1);
  cmsMLUsetASCII(cprt, "en", "US", "No copyright, use freely");
  cmsWriteTag(h, cmsSigCopyrightTag, cprt);
  cmsWriteTag(h, cmsSigMediaWhitePointTag, cmsD50_XYZ());

  // Input curves: x^g per ink, with g chosen so that entry 24 of 47 stands
  // at 0.565 (cyan), 0.517 (magenta), 0.514 (yellow) and 0.486 (black).
  const double mid[4] = {0.565, 0.517, 0.514, 0.486};
  cmsToneCurve* in[4];
  for (int ch = 0; ch < 4; ++ch) {
    double g = std::log(mid[ch]) / std::log(24.0 / 47.0);
    uint16_t t[48];
    for (int i = 0; i < 48; ++i) t[i] = uint16_t(std::round(65535.0 * std::pow(i / 47.0, g)));
    in[ch] = cmsBuildTabulatedToneCurve16(ctx, 48, t);
  }
  const uint16_t lin[2] = {0, 65535};
  cmsToneCurve* out[3];
  for (auto& o : out) o = cmsBuildTabulatedToneCurve16(ctx, 2, lin);

  std::vector<uint16_t> grid;
  grid.reserve(6 * 6 * 6 * 6 * 3);
  for (int c = 0; c < 6; ++c)
    for (int m = 0; m < 6; ++m)
      for (int y = 0; y < 6; ++y)
        for (int k = 0; k < 6; ++k) {
          Lab v = model(c / 5.0, m / 5.0, y / 5.0, k / 5.0);
          // Version 2 Lab encoding: L * 652.8, (a + 128) * 256.
          grid.push_back(enc(v[0], 65280.0 / 100.0, 0));
          grid.push_back(enc(v[1], 256.0, 128));
          grid.push_back(enc(v[2], 256.0, 128));
        }

  cmsPipeline* lut = cmsPipelineAlloc(ctx, 4, 3);
  cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(ctx, 4, in));
  cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocCLut16bit(ctx, 6, 4, 3, grid.data()));
  cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(ctx, 3, out));
  cmsWriteTag(h, cmsSigAToB0Tag, lut);

  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(h, nullptr, &size);
  std::vector<unsigned char> bytes(size);
  cmsSaveProfileToMem(h, bytes.data(), &size);
  for (int i = 24; i < 36; ++i) bytes[i] = 0;  // creation date

  std::printf("// Generated by tools/cmyk_profile_gen.cpp; do not edit.\n");
  for (size_t i = 0; i < bytes.size(); ++i) std::printf("%s0x%02x,", i % 16 ? " " : i ? "\n" : "", bytes[i]);
  std::printf("\n");
  return 0;
}
