// Attachment previews: what the transcript shows for each attachment.
//
// `preview` turns a list of attachment ids into one entry per id: an image
// entry (a thumbnail kept among the preview files, shown with a caption) or a
// line of text that names the attachment and says why no picture is shown.
// The texts here are plain; the builder runs every one of them through the
// glyph preflight before it stores them in the view model.
//
// Thumbnails are small JPEG (no alpha) or PNG (with alpha) copies made in
// memory and numbered over the whole transcript ("/att/0.jpg", "/att/1.png",
// ...); failures take no number. Pictures in the HEIF container (recognised by
// their bytes) are first converted to JPEG by the conversion tool, a child
// process bounded by a time limit. Nothing here fails the transcript: every
// problem becomes a line entry and, where it matters, a warning.
//
// Everything runs on the calling thread; nothing is shared with others.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "cv_core/owned_folder.hpp"
#include "cv_core/result.hpp"
#include "cv_model/archive.hpp"

namespace cv_export_pdf::attachments {

// Fixed bounds of the preview maker.
inline constexpr size_t kMaxPreviewFiles = 20000;
inline constexpr uint64_t kMaxFileBytes = 67108864;  // 64 MiB
inline constexpr uint32_t kMaxDecodedSide = 30000;   // pixels
inline constexpr int kJpegQuality = 82;
inline constexpr std::chrono::seconds kConversionTimeLimit{30};
inline constexpr std::chrono::milliseconds kConversionPoll{20};

// One preview file served to the template under its virtual path.
struct PreviewFile {
  std::string path;  // "/att/{n}.jpg" or "/att/{n}.png"
  std::vector<uint8_t> bytes;
};

// A thumbnail shown at `w` x `h` points with its caption.
struct ImageEntry {
  std::string path;
  float w = 0, h = 0;
  std::string caption;
  std::string alt;  // its kind and file name: "Photo IMG_0412.HEIC"
};
// An attachment shown as a line of text.
struct LineEntry {
  std::string text;
};
using Entry = std::variant<ImageEntry, LineEntry>;

// What one transcript's previews share: the requested thumbnail size, the
// preview files made so far and the warnings, both in order.
struct Previews {
  explicit Previews(float requested_size) : thumbnail_size(clamp_thumbnail_size(requested_size)) {}
  // 24 to 480 points; 180 when the request is not a finite number above 0.
  static float clamp_thumbnail_size(float requested);

  float thumbnail_size;
  std::vector<PreviewFile> files;
  std::vector<std::string> warnings;
  // The conversion tool and its time limit; tests point them elsewhere.
  std::filesystem::path converter;
  std::chrono::milliseconds time_limit = kConversionTimeLimit;
};

// One entry per id, in order; appends to the preview files and warnings.
std::vector<Entry> preview(const cv_model::Archive& archive, std::span<const cv_model::AttachmentId> ids,
                           Previews& previews);

// "1.2 KB", "3.4 MB" or "size unknown".
std::string size_text(std::optional<uint64_t> bytes);

// Decoded samples, rows top to bottom, channels interleaved; 16-bit samples
// big-endian.
struct DecodedImage {
  enum class Layout : uint8_t { Luma8, LumaA8, Rgb8, Rgba8, Luma16, LumaA16, Rgb16, Rgba16 };
  Layout layout = Layout::Rgb8;
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> samples;
  uint32_t channels() const;
  uint32_t bytes_per_sample() const;
  bool has_alpha() const;
};

// PNG, JPEG, GIF (first frame) or WebP recognised by content, decoded under
// the decoding limits and turned upright by its EXIF orientation.
cv_core::Result<DecodedImage, std::string> decode(std::span<const uint8_t> bytes);

// Converts the HEIF picture at `path` (absolute) to JPEG with the conversion
// tool, asking for at most `px` pixels on the longer side; the JPEG's bytes.
cv_core::Result<std::vector<uint8_t>, std::string> heif_to_jpeg(const std::filesystem::path& path, uint32_t px);
cv_core::Result<std::vector<uint8_t>, std::string> heif_to_jpeg(const std::filesystem::path& tool,
                                                                const std::filesystem::path& path, uint32_t px,
                                                                std::chrono::milliseconds time_limit);

// Removes the folders of conversions in the temporary folder that a process
// killed during a conversion left, with the converted picture in them: only
// folders of that naming that carry Corvane's mark, belong to this user and
// are held by no live process (cv_core/owned_folder.hpp).
cv_core::Sweep remove_abandoned_preview_folders();

// The conversion tool of this platform: the program that takes the calling
// contract of macOS's "/usr/bin/sips" (`-s format jpeg -Z px in --out out`).
// Elsewhere it ships with the program: beside the running executable, or in
// the libexec folder of its installation. When none is found the path names
// the place beside the executable, and every conversion fails with the
// preview's usual status and warning.
std::filesystem::path converter_path();
// The tool for a program at `program`: beside it, or in "../libexec" or
// "../libexec/corvane" from its folder; else `fallback` when that is an
// executable file; else none.
std::optional<std::filesystem::path> find_converter(const std::filesystem::path& program,
                                                    const std::filesystem::path& fallback = {});
// Where test programs, which do not live beside the tool, find it.
void set_converter_fallback(std::filesystem::path path);

// None when the error means that the file does not exist; "permission
// denied"; otherwise "read failed: {}" with the system's text.
std::optional<std::string> io_error(const std::error_code& error);

}  // namespace cv_export_pdf::attachments
