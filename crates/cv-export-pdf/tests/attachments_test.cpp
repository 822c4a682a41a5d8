// Attachment previews: entries, warnings and thumbnails for every file status,
// the picture decision, the read limits, HEIF conversion and its time limit.
#include "cv_export_pdf/attachments.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <libheif/heif.h>
#include <png.h>

#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <thread>

#include "cv_testkit/child_process.hpp"
#include "cv_testkit/mac_home.hpp"
#include "cv_testkit/temp_dir.hpp"

namespace cv_export_pdf::attachments {
namespace {

namespace fs = std::filesystem;
using cv_model::AttachmentId;
using cv_model::FileStatus;

// Test programs do not live beside the conversion tool; the build tree's is
// their fallback.
const bool kConverterFallback = (set_converter_fallback(CV_SIPS_PATH), true);

// A line as it reads: without the isolates around the file name.
std::string shown(std::string s) {
  // Each mark is three bytes in UTF-8, and mark.size() counts bytes, so the whole character goes.
  for (std::string_view mark : {"\u2068", "\u2069"}) {
    for (size_t at; (at = s.find(mark)) != std::string::npos;) s.erase(at, mark.size());
  }
  return s;
}
// The file name as a line holds it.
std::string iso(std::string_view name) { return fmt::format("\u2068{}\u2069", name); }

// Encodes a w by h RGB picture in memory. The pixels follow a repeating byte pattern (0, 7, 14,
// ... wrapping at 256), so the same size gives the same input each time.
std::vector<uint8_t> make_jpeg(uint32_t w, uint32_t h) {
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 7);
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  // With a null buffer and size 0, libjpeg allocates the output itself and updates buf and size as
  // it grows; they are final only after jpeg_finish_compress.
  jpeg_mem_dest(&c, &buf, &size);
  c.image_width = w;
  c.image_height = h;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_start_compress(&c, TRUE);
  // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
  while (c.next_scanline < h) {
    JSAMPROW row = rgb.data() + size_t(c.next_scanline) * w * 3;
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<uint8_t> out(buf, buf + size);
  jpeg_destroy_compress(&c);
  // Destroying the compressor does not free the output buffer; that is left to the caller, after
  // the copy into out.
  free(buf);
  return out;
}

// Encodes a picture with 0x80 in every channel, alpha included, so it is half transparent and the
// alpha has to survive the thumbnail.
std::vector<uint8_t> make_png_rgba(uint32_t w, uint32_t h) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(size_t(w) * h * 4, 0x80);
  png_alloc_size_t size = 0;
  // A null buffer makes libpng only report the size needed; the second call does the writing.
  png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
  std::vector<uint8_t> out(size);
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr));
  // The second call sets size to the bytes really written, so anything beyond that is cut off.
  out.resize(size);
  return out;
}

void write(const fs::path& p, const std::vector<uint8_t>& bytes) {
  // The temporary stream is closed at the end of the statement, so the file is complete when the
  // code under test opens it.
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// An executable shell script standing in for the conversion tool.
fs::path script(const fs::path& p, const std::string& body) {
  std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
  // A new file has no execute permission, and without it the script could not be started.
  fs::permissions(p, fs::perms::owner_all);
  return p;
}

// The leading bytes of a HEIF file with the given major brand.
std::vector<uint8_t> heif_header(const char* brand) {
  std::vector<uint8_t> b(24, 0);
  // The length 8 is given because the literal starts with zero bytes; read as a C string it would
  // be empty.
  std::string head = std::string("\0\0\0\030ftyp", 8) + std::string(brand, 4);
  for (size_t i = 0; i < head.size(); ++i) b[i] = uint8_t(head[i]);
  return b;
}

// Gives each test its own folder, an empty archive and ids counted from 1. Tests rely on that
// order: the second attachment added is the "attachment 2" of the warnings.
struct AttachmentPreviews : ::testing::Test {
  cv_testkit::TempDir dir{"cv-previews"};
  cv_model::Archive archive;
  int64_t next = 1;

  // Takes a copy and overwrites its id, so one prepared attachment can be changed and added again
  // as a new one.
  AttachmentId add(cv_model::Attachment a) {
    a.id = AttachmentId(next++);
    archive.attachments[a.id] = a;
    return a.id;
  }
  // Writes the bytes to disk and adds a matching Present attachment. total_bytes is fixed here: a
  // test that resizes the file later still sees the old size in the line.
  AttachmentId file(const std::string& name, const std::vector<uint8_t>& bytes, std::optional<std::string> mime = {}) {
    cv_model::Attachment a;
    a.transfer_name = name;
    a.mime_type = mime;
    a.total_bytes = bytes.size();
    a.status = FileStatus::Present;
    a.path = (dir / name).string();
    write(*a.path, bytes);
    return add(a);
  }
  // Entries come back in the order of ids; thumbnails and warnings gather in p.
  std::vector<Entry> run(Previews& p, std::vector<AttachmentId> ids) { return preview(archive, ids, p); }
};

// std::get throws if the entry is of the other kind, so a test that expects a line fails on a
// picture, and the reverse for image().
const LineEntry& line(const Entry& e) { return std::get<LineEntry>(e); }
const ImageEntry& image(const Entry& e) { return std::get<ImageEntry>(e); }

TEST(SizeText, KilobytesUpToJustBelowOneMegabyte) {
  struct Case {
    std::optional<uint64_t> bytes;
    // A kilobyte is 1000 bytes here. 999949 is 999.949 KB and rounds down to 999.9, while 999950
    // would round to "1000.0 KB" and so moves on to megabytes.
    const char* text;
  } cases[] = {{0, "0.0 KB"},      {1234, "1.2 KB"},    {999949, "999.9 KB"},
               {999950, "1.0 MB"}, {2500000, "2.5 MB"}, {std::nullopt, "size unknown"}};
  for (const auto& c : cases) EXPECT_EQ(size_text(c.bytes), c.text);
}

// A file that is not there yields nullopt rather than a text, which lets it be told apart from a
// real read failure; ReadFailuresAndLimits shows it listed as missing.
TEST(IoError, NotFoundIsNoMessage) {
  EXPECT_EQ(io_error(std::make_error_code(std::errc::no_such_file_or_directory)), std::nullopt);
  EXPECT_EQ(io_error(std::make_error_code(std::errc::permission_denied)), "permission denied");
  auto other = io_error(std::make_error_code(std::errc::io_error));
  ASSERT_TRUE(other);
  EXPECT_EQ(other->rfind("read failed: ", 0), 0u) << *other;
}

// Values outside the range move to the nearer end, 24 or 480, but 0 and NaN count as not set and
// give the default of 180.
TEST(ThumbnailSize, ClampedAndDefaulted) {
  EXPECT_EQ(Previews::clamp_thumbnail_size(144), 144.0f);
  EXPECT_EQ(Previews::clamp_thumbnail_size(2), 24.0f);
  EXPECT_EQ(Previews::clamp_thumbnail_size(9000), 480.0f);
  EXPECT_EQ(Previews::clamp_thumbnail_size(0), 180.0f);
  EXPECT_EQ(Previews::clamp_thumbnail_size(std::nanf("")), 180.0f);
}

// The photo is shrunk to fit 144 points: the height becomes 144 * 3024 / 4032 = 108. Its pixels
// are stored at twice that, 288 by 216. The icon already fits, so it is not enlarged, and its
// alpha keeps it a PNG.
TEST_F(AttachmentPreviews, PhotoBecomesBoundedJpegAndTransparentPngKeepsItsSize) {
  auto photo = file("IMG_0001.jpg", make_jpeg(4032, 3024));
  auto icon = file("icon.png", make_png_rgba(100, 50));
  Previews p(144);
  auto entries = run(p, {photo, icon});
  ASSERT_EQ(entries.size(), 2u);
  const auto& first = image(entries[0]);
  // The number in the path is the position of the thumbnail in p.files.
  EXPECT_EQ(first.path, "/att/0.jpg");
  EXPECT_FLOAT_EQ(first.w, 144);
  EXPECT_FLOAT_EQ(first.h, 108);
  EXPECT_EQ(first.caption,
            fmt::format("{} · {}", iso("IMG_0001.jpg"), size_text(archive.attachments[photo].total_bytes)));
  EXPECT_EQ(first.alt, "Photo IMG_0001.jpg");
  auto thumb = decode(p.files[0].bytes);
  ASSERT_TRUE(thumb) << thumb.error();
  EXPECT_EQ(thumb->width, 288u);
  EXPECT_EQ(thumb->height, 216u);
  EXPECT_EQ(p.files[0].bytes[0], 0xFF);  // JPEG

  const auto& second = image(entries[1]);
  EXPECT_EQ(second.path, "/att/1.png");
  EXPECT_EQ(second.alt, "Image icon.png");
  EXPECT_FLOAT_EQ(second.w, 100);
  EXPECT_FLOAT_EQ(second.h, 50);
  auto png = decode(p.files[1].bytes);
  ASSERT_TRUE(png);
  EXPECT_EQ(png->width, 100u);
  EXPECT_TRUE(png->has_alpha());
  EXPECT_TRUE(p.warnings.empty());
}

TEST_F(AttachmentPreviews, EveryStatusHasItsLine) {
  cv_model::Attachment base;
  base.transfer_name = "doc.pdf";
  base.total_bytes = 1234;
  // All seven start without a path or a status of their own choosing; each line below changes only
  // what its case needs.
  auto missing = base, hidden = base, later = base, unknown = base, present = base, upper = base, nopath = base;
  missing.status = FileStatus::Missing;
  hidden.status = FileStatus::Missing;
  hidden.hidden = true;
  later.status = FileStatus::NotDownloaded;
  unknown.status = FileStatus::Unknown;
  present.status = FileStatus::Present;
  present.hidden = true;
  // No file is written at this path. A PDF is not a picture, so it is listed without being opened,
  // and the absent file causes no warning.
  present.path = (dir / "doc.pdf").string();
  upper.transfer_name = "scan.PDF";
  upper.status = FileStatus::Present;
  upper.path = (dir / "scan.PDF").string();
  // Named like a picture and marked Present, but with no path to read, so it gets a plain line
  // with neither a failure nor a warning.
  nopath.transfer_name = "photo.jpg";
  nopath.status = FileStatus::Present;
  nopath.total_bytes.reset();
  // The added attachments take ids 1 to 7; 999 is in no archive entry, so its line can only name
  // the id.
  std::vector ids = {add(missing), add(hidden), add(later),  add(unknown),
                     add(present), add(upper),  add(nopath), AttachmentId(999)};
  Previews p(144);
  auto entries = run(p, ids);
  std::vector<std::string> texts;
  for (const auto& e : entries) texts.push_back(line(e).text);
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "[attachment missing: " + iso("doc.pdf") + "]",
                       "[hidden attachment] [attachment missing: " + iso("doc.pdf") + "]",
                       iso("doc.pdf") + " · 1.2 KB · not downloaded",
                       iso("doc.pdf") + " · 1.2 KB · file status unknown",
                       "[hidden attachment] " + iso("doc.pdf") + " · 1.2 KB",
                       iso("scan.PDF") + " · 1.2 KB",
                       iso("photo.jpg") + " · size unknown",
                       "[attachment missing: attachment 999]",
                   }));
  // Only the dangling id warns. A status of missing or not downloaded is already told by its line.
  EXPECT_EQ(p.warnings, std::vector<std::string>{"attachment 999 is referenced but not in the archive"});
  EXPECT_TRUE(p.files.empty());
}

// Each file offers a single clue: a MIME type on a name without extension, a type identifier on a
// name without extension, and an extension alone. Each is spelled in capitals at least in part.
TEST_F(AttachmentPreviews, PictureByTypeOrExtensionWhateverTheCase) {
  auto by_mime = file("noext", make_jpeg(8, 8), "IMAGE/JPEG");
  cv_model::Attachment by_uti;
  by_uti.transfer_name = "x";
  by_uti.uti = "public.PNG";
  by_uti.status = FileStatus::Present;
  by_uti.path = (dir / "x").string();
  write(*by_uti.path, make_png_rgba(4, 4));
  auto uti = add(by_uti);
  auto by_ext = file("photo.JPEG", make_jpeg(8, 8));
  Previews p(144);
  auto entries = run(p, {by_mime, uti, by_ext});
  for (const auto& e : entries) EXPECT_TRUE(std::holds_alternative<ImageEntry>(e));
}

TEST_F(AttachmentPreviews, ReadFailuresAndLimits) {
  // Exactly 64 MiB is read (and then fails to decode); one byte more is refused.
  auto at_limit = file("big.jpg", {});
  // Growing the empty file fills it with zeros without writing 64 MiB from memory. The archive
  // still says 0 bytes, hence "0.0 KB" in the line of the larger file.
  fs::resize_file(*archive.attachments[at_limit].path, kMaxFileBytes);
  auto over = file("bigger.jpg", {});
  fs::resize_file(*archive.attachments[over].path, kMaxFileBytes + 1);
  cv_model::Attachment folder;
  folder.transfer_name = "folder.jpg";
  folder.status = FileStatus::Present;
  folder.path = (dir / "folder.jpg").string();
  // The name passes for a picture and the path exists, so only the check for a regular file can
  // turn it down.
  fs::create_directory(*folder.path);
  auto dir_id = add(folder);
  // The copy still carries the id of folder.jpg until add() gives it a new one.
  cv_model::Attachment gone = folder;
  gone.transfer_name = "gone.jpg";
  gone.path = (dir / "gone.jpg").string();
  auto gone_id = add(gone);
  // Starts with the first four bytes of the PNG signature and then goes wrong, so decoding has to
  // fail without stopping the run.
  auto bad = file("bad.png", {0x89, 'P', 'N', 'G', 1, 2, 3});
  auto good = file("good.jpg", make_jpeg(10, 10));

  Previews p(144);
  auto entries = run(p, {at_limit, over, dir_id, gone_id, bad, good});
  EXPECT_NE(line(entries[0]).text.find("preview unavailable: cannot decode image: "), std::string::npos);
  EXPECT_EQ(shown(line(entries[1]).text), "bigger.jpg · 0.0 KB · preview unavailable: file larger than 64 MB");
  EXPECT_EQ(shown(line(entries[2]).text), "folder.jpg · size unknown · preview unavailable: not a regular file");
  // Marked Present in the archive but gone from disk: the line reads like that of a missing
  // attachment, not like a failed preview.
  EXPECT_EQ(shown(line(entries[3]).text), "[attachment missing: gone.jpg]");
  EXPECT_NE(line(entries[4]).text.find("preview unavailable: cannot decode image: "), std::string::npos);
  // Failures take no number.
  EXPECT_EQ(image(entries[5]).path, "/att/0.jpg");
  // One warning for each of the five failures, in order, so warnings[1] belongs to id 2 and
  // warnings[3] to id 4.
  ASSERT_EQ(p.warnings.size(), 5u);
  EXPECT_EQ(p.warnings[1], "attachment 2: no preview (file larger than 64 MB)");
  EXPECT_EQ(p.warnings[3], "attachment 4 was not found at its resolved path");
}

TEST_F(AttachmentPreviews, TooWidePictureFailsToDecode) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  // With a height of 1 the picture has only 30001 pixels, so it is the width that gets it refused
  // and not the area or the file size.
  image.width = 30001;
  image.height = 1;
  image.format = PNG_FORMAT_GRAY;
  std::vector<uint8_t> pixels(30001, 0);
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
  std::vector<uint8_t> bytes(size);
  png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, nullptr);
  bytes.resize(size);
  auto wide = file("wide.png", bytes);
  Previews p(144);
  auto entries = run(p, {wide});
  EXPECT_NE(line(entries[0]).text.find("preview unavailable: cannot decode image: "), std::string::npos);
}

TEST_F(AttachmentPreviews, ThumbnailLimitListsFurtherPicturesWithoutPreview) {
  auto photo = file("a.jpg", make_jpeg(8, 8));
  auto doc = file("a.txt", {'x'});
  Previews p(144);
  // Empty placeholders fill the list up to its limit, which spares making that many real
  // thumbnails.
  p.files.resize(kMaxPreviewFiles);
  auto entries = run(p, {photo, doc});
  EXPECT_EQ(shown(line(entries[0]).text), fmt::format("a.jpg · {} · preview omitted: thumbnail limit reached",
                                                      size_text(archive.attachments[photo].total_bytes)));
  // A file that is not a picture needs no thumbnail, so the limit leaves its line alone and adds
  // no warning.
  EXPECT_EQ(shown(line(entries[1]).text), "a.txt · 0.0 KB");
  EXPECT_EQ(p.warnings, std::vector<std::string>{"attachment 1: thumbnail limit reached, listed without preview"});
}

TEST_F(AttachmentPreviews, ContentNotNameChoosesTheHeifRoute) {
  // The fake tool copies a prepared JPEG to the output path (its ninth
  // argument) after checking the arguments it was given.
  write(dir / "converted.jpg", make_jpeg(40, 20));
  Previews p(144);
  // 288 is twice the thumbnail size of 144. The sixth argument is not checked; a mismatch in the
  // others makes the script fail, which would turn the entry into a line and fail the test.
  p.converter = script(dir / "fake-sips",
                       "[ \"$1 $2 $3 $4 $5\" = \"-s format jpeg -Z 288\" ] && [ \"$7\" = \"--out\" ] "
                       "&& cp '" +
                           (dir / "converted.jpg").string() + "' \"$8\"");
  // The names and contents are crossed on purpose. The first must come out 40 by 20, the size of
  // the tool's prepared picture, and the second 30 wide, its own size; had it gone through the
  // tool it would be 40 wide.
  auto heic_named_jpg = file("photo.jpg", heif_header("heic"));
  auto jpeg_named_heic = file("photo.heic", make_jpeg(30, 30));
  auto entries = run(p, {heic_named_jpg, jpeg_named_heic});
  EXPECT_FLOAT_EQ(image(entries[0]).w, 40);
  EXPECT_FLOAT_EQ(image(entries[0]).h, 20);
  EXPECT_FLOAT_EQ(image(entries[1]).w, 30);
}

TEST_F(AttachmentPreviews, ConversionFailures) {
  auto heic = file("photo.heic", heif_header("mif1"));
  struct Case {
    std::string body;
    std::string message;
  } cases[] = {
      {"exit 3", "sips could not convert the HEIC file"},
      {"exit 0", "sips produced no output: "},
  };
  for (const auto& c : cases) {
    Previews p(144);
    p.converter = script(dir / "tool", c.body);
    auto entries = run(p, {heic});
    EXPECT_NE(line(entries[0]).text.find("preview unavailable: " + c.message), std::string::npos)
        << line(entries[0]).text;
  }
  Previews missing_tool(144);
  // Here the tool cannot even be started, which has a message apart from that of a tool that ran
  // and failed.
  missing_tool.converter = dir / "no-such-tool";
  auto entries = run(missing_tool, {heic});
  EXPECT_NE(line(entries[0]).text.find("preview unavailable: cannot run sips: "), std::string::npos);

  cv_model::Attachment relative = archive.attachments[heic];
  relative.path = "photo.heic";
  auto cwd = fs::current_path();
  // From this folder the relative path does lead to the file, so the refusal can only come from
  // the path being relative.
  fs::current_path(dir.path());
  auto rel = add(relative);
  Previews p(144);
  // The text is copied out while the vector returned by run() still exists, so it can be checked
  // after the folder is changed back.
  auto text = line(run(p, {rel})[0]).text;
  fs::current_path(cwd);
  EXPECT_EQ(shown(text), "photo.heic · 0.0 KB · preview unavailable: HEIC path is not absolute");
}

TEST_F(AttachmentPreviews, ANameWithAnOverrideCannotReverseItsLine) {
  // U+202E turns what follows it around until the end of the line, unless
  // something closes it: the isolate around the name does.
  cv_model::Attachment a;
  a.transfer_name = "invoice\u202Efdp.exe";
  a.total_bytes = 5000;
  a.status = FileStatus::NotDownloaded;
  Previews p(144);
  auto entries = run(p, {add(a)});
  // The override is kept in the name, and the size and status follow the closing mark, out of its
  // reach.
  EXPECT_EQ(line(entries[0]).text, "\u2068invoice\u202Efdp.exe\u2069 · 5.0 KB · not downloaded");
}

// Tools are installed from the lowest rank to the highest, so each new one has to take over from
// the one before: fallback, nested libexec folder, flat libexec folder, beside the program.
TEST(ConverterLookup, BesideTheProgramThenInItsLibexecFolder) {
  cv_testkit::TempDir root("cv-converter");
  auto tool = [&](const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "#!/bin/sh\n";
    fs::permissions(p, fs::perms::owner_all);
    return p;
  };
  // The program itself is never created; the lookup needs only its path to find the folders around
  // it.
  const fs::path program = root / "bin" / "corvane";
  const fs::path fallback = tool(root / "build" / "corvane-sips");
  // Nothing installed: only the fallback, and without one nothing.
  EXPECT_EQ(find_converter(program, fallback), fallback);
  EXPECT_EQ(find_converter(program), std::nullopt);
  // A fallback has to exist to be returned; it is not handed back unchecked.
  EXPECT_EQ(find_converter(program, root / "build" / "missing"), std::nullopt);
  // Installed, in either libexec layout; beside the program wins.
  auto nested = tool(root / "libexec" / "corvane" / "corvane-sips");
  EXPECT_EQ(find_converter(program, fallback), nested);
  auto flat = tool(root / "libexec" / "corvane-sips");
  EXPECT_EQ(find_converter(program, fallback), flat);
  auto beside = tool(root / "bin" / "corvane-sips");
  EXPECT_EQ(find_converter(program, fallback), beside);
  // A file that cannot run is passed over.
  fs::permissions(beside, fs::perms::owner_read);
  EXPECT_EQ(find_converter(program, fallback), flat);
}

TEST_F(AttachmentPreviews, SlowConversionIsKilledAndItsFolderRemoved) {
  cv_testkit::TempDir tmp("cv-previews-tmp");
  const char* old = std::getenv("TMPDIR");
  // Copied because setenv may invalidate the pointer from getenv.
  std::string saved = old ? old : "";
  // A private, empty temporary folder makes the closing is_empty check meaningful: whatever is
  // found there was left by this conversion.
  setenv("TMPDIR", tmp.path().c_str(), 1);
  auto heic = file("slow.heic", heif_header("heic"));
  Previews p(144);
  // With exec the shell becomes sleep itself, so there is one process to kill and no child that
  // could outlive it.
  p.converter = script(dir / "slow", "exec sleep 30");
  p.time_limit = std::chrono::milliseconds(200);
  auto started = std::chrono::steady_clock::now();
  auto entries = run(p, {heic});
  // An unset variable is unset again rather than set to an empty string, which would be a
  // different state for later tests.
  if (old)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
  // Well below the 30 seconds of the sleep, so passing means the tool was stopped and not waited
  // for, with room for a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_EQ(shown(line(entries[0]).text), "slow.heic · 0.0 KB · preview unavailable: sips timed out");
  EXPECT_EQ(p.warnings, std::vector<std::string>{"attachment 1: no preview (sips timed out)"});
  EXPECT_TRUE(fs::is_empty(tmp.path()));
}

// A process killed while its conversion runs leaves the converted picture of
// the user's photo in the temporary folder; the next sweep removes it, and
// neither a live conversion's folder nor one of that naming without
// Corvane's mark.
TEST_F(AttachmentPreviews, TheSweepRemovesWhatAKilledConversionLeftAndNothingElse) {
  cv_testkit::TempDir tmp("cv-previews-tmp");
  cv_testkit::ScopedEnv scoped_tmp("TMPDIR", tmp.path());
  write(dir / "converted.jpg", make_jpeg(40, 20));
  const fs::path picture = dir / "photo.heic";
  write(picture, heif_header("heic"));
  const std::string cp = "cp '" + (dir / "converted.jpg").string() + "' \"$8\"";
  auto folders = [&] {
    std::set<fs::path> out;
    for (const auto& e : fs::directory_iterator(tmp.path())) out.insert(e.path());
    return out;
  };

  // The converter writes its output, then the process that runs it is killed.
  const fs::path killer = script(dir / "killer", cp + " && kill -9 $PPID");
  cv_testkit::ChildProcess killed({CV_PREVIEW_TOOL, killer.string(), picture.string()});
  auto ended = killed.finish();
  // SIGKILL cannot be caught, so this proves that the caller had no chance to remove its folder.
  ASSERT_TRUE(WIFSIGNALED(ended.status) && WTERMSIG(ended.status) == SIGKILL) << ended.status;
  const auto left = folders();
  ASSERT_EQ(left.size(), 1u);
  const fs::path killed_folder = *left.begin();
  ASSERT_TRUE(fs::exists(killed_folder / "preview.jpg"));

  // A conversion of this process, still running.
  const fs::path started = dir / "started", release = dir / "release";
  // Signals that its output is written, then waits for the release file for about 30 seconds (3000
  // times 0.01). The bound keeps it from running forever if the test never gets there, and is
  // below the 60 seconds given to the conversion.
  const fs::path waiter =
      script(dir / "waiter", cp + " && touch '" + started.string() + "'\nfor i in $(seq 3000); do [ -e '" +
                                 release.string() + "' ] && exit 0; sleep 0.01; done\nexit 1");
  // Written by the thread and read only after join(). The optional tells a conversion that gave no
  // answer from one that gave an error.
  std::optional<cv_core::Result<std::vector<uint8_t>, std::string>> live;
  std::thread converting([&] { live = heif_to_jpeg(waiter, picture, 288, std::chrono::seconds(60)); });
  // Waits for the script's signal, up to 30 seconds, so the sweep meets a live folder that already
  // holds a picture. No ASSERT is used until join(): returning early would destroy a running
  // thread object and end the program.
  for (int i = 0; i < 3000 && !fs::exists(started); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::set<fs::path> live_folder;
  for (const auto& f : folders())
    if (f != killed_folder) live_folder.insert(f);

  // Of that naming, but the user's own: no mark.
  const fs::path look_alike = tmp / "corvane-preview-0123456789abcdef";
  fs::create_directories(look_alike);
  std::ofstream(look_alike / "preview.jpg") << "the user's own";

  auto sweep = remove_abandoned_preview_folders();
  // Has to be looked at before the release, since the conversion removes its folder once it is
  // done.
  const bool live_kept = live_folder.size() == 1 && fs::exists(*live_folder.begin() / "preview.jpg");
  std::ofstream(release) << "go";
  converting.join();
  EXPECT_EQ(sweep.removed, std::vector<fs::path>{killed_folder});
  EXPECT_TRUE(sweep.failed.empty());
  EXPECT_EQ(live_folder.size(), 1u);
  EXPECT_TRUE(live_kept);
  ASSERT_TRUE(live && *live) << (live ? live->error() : "no answer");
  EXPECT_FLOAT_EQ(decode(**live)->width, 40);
  // Done, the live conversion took its own folder away.
  EXPECT_EQ(folders(), std::set<fs::path>{look_alike});
  EXPECT_TRUE(fs::exists(look_alike / "preview.jpg"));
}

TEST_F(AttachmentPreviews, RealConverterTurnsHeicIntoJpeg) {
  heif_init(nullptr);
  heif_encoder* encoder = nullptr;
  heif_context* ctx = heif_context_alloc();
  // An encoder for HEVC is optional in libheif, so its absence skips the test instead of failing
  // it.
  if (heif_context_get_encoder_for_format(ctx, heif_compression_HEVC, &encoder).code != heif_error_Ok) {
    heif_context_free(ctx);
    GTEST_SKIP() << "libheif has no HEVC encoder here";
  }
  heif_image* img = nullptr;
  heif_image_create(640, 480, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &img);
  heif_image_add_plane(img, heif_channel_interleaved, 640, 480, 8);
  int stride = 0;
  uint8_t* plane = heif_image_get_plane(img, heif_channel_interleaved, &stride);
  // Rows are found by stride, which may be larger than the 640 * 3 bytes of pixels when libheif
  // pads them.
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640 * 3; ++x) plane[y * stride + x] = uint8_t(x + y);
  heif_context_encode_image(ctx, img, encoder, nullptr, nullptr);
  fs::path out = dir / "real.heic";
  heif_context_write_to_file(ctx, out.c_str());
  heif_encoder_release(encoder);
  heif_image_release(img);
  heif_context_free(ctx);

  // No tool or time limit is passed, so this runs the converter found by the normal lookup.
  auto jpeg = heif_to_jpeg(out, 288);
  ASSERT_TRUE(jpeg) << jpeg.error();
  auto decoded = decode(*jpeg);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 288u);
  // The longer side becomes 288 and the shape is kept: 480 * 288 / 640 = 216.
  EXPECT_EQ(decoded->height, 216u);
}

}  // namespace
}  // namespace cv_export_pdf::attachments
