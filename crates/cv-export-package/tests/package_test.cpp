#include "cv_export_package/package.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "cv_testkit/temp_dir.hpp"
#include "fixtures.hpp"

namespace {

namespace fs = std::filesystem;
using cv_export_package::Step;
using export_fixtures::read_file;

// One export's surroundings: a source folder, an output folder, the archive and the options. `src`
// has to be declared before `archive`, because members are initialised in declaration order and
// building the archive writes the attachment file into `src`.
struct Fixture {
  cv_testkit::TempDir src, out;
  cv_model::Archive archive = export_fixtures::small_archive(src.path());
  cv_export_package::ExportSelection selection;
  cv_model::ExportOptions options;
  cv_export_pdf::PdfOptions pdf_options;
  std::vector<Step> steps;

  // The zone is set by name, so the results do not depend on the time zone of the machine that
  // runs the tests.
  Fixture() { options.display_zone = "America/New_York"; }

  cv_export_package::PackageInputs inputs(bool csv = true, bool pdf = true,
                                          bool attachments = true) {
    return {archive, selection, options, pdf_options, csv, pdf, attachments};
  }
  cv_core::Result<cv_export_package::Outcome> write(const cv_export_package::PackageInputs& in,
                                                    const cv_export_package::Renderer& renderer) {
    // Steps are appended to `steps` and not cleared first, so a test that wants the steps of a
    // single call uses a new Fixture.
    return cv_export_package::write_outputs(
        in, export_fixtures::held(out.path()), [&](const Step& s) { steps.push_back(s); },
        renderer);
  }
};

// A renderer that ignores its inputs and returns `bytes` as the finished PDF. The lambda holds its
// own copy of the bytes, so it can outlive this call. The page count of 3 is made up, which lets a
// test see that the report reaches the outcome unchanged.
cv_export_package::Renderer rendering(std::string bytes) {
  return [bytes](const cv_model::Archive&, const cv_export_package::ExportSelection&,
                 const cv_model::ExportOptions&,
                 const cv_export_pdf::PdfOptions&) -> cv_core::Result<cv_export_pdf::Rendered> {
    cv_export_pdf::Rendered r;
    r.pdf.assign(bytes.begin(), bytes.end());
    r.report.pages = 3;
    r.report.warnings = {"lanyx: something small"};
    return r;
  };
}

// A renderer that returns an error instead of throwing. The context goes in front of the message
// when displayed: "rendering: bundled font x could not be parsed".
const cv_export_package::Renderer kFailing =
    [](const auto&, const auto&, const auto&,
       const auto&) -> cv_core::Result<cv_export_pdf::Rendered> {
  return cv_core::fail(cv_core::Error("bundled font x could not be parsed").context("rendering"));
};

TEST(WriteOutputs, WritesEverythingInOrderWithProgress) {
  Fixture f;
  // Three attachments in scope: 5 (present), 9 (no row) and 7 (missing).
  f.archive.attachments[cv_model::AttachmentId(7)].id = cv_model::AttachmentId(7);
  // The row exists but says its file is missing, unlike 9, which is referenced without a row. Both
  // count towards the progress total of 3.
  f.archive.attachments[cv_model::AttachmentId(7)].status = cv_model::FileStatus::Missing;
  f.archive.messages.edit().back().attachments = {cv_model::AttachmentId(7)};
  auto outcome = f.write(f.inputs(), rendering("%PDF-1.7 fake"));
  ASSERT_TRUE(outcome.ok()) << outcome.error().display();

  // A slow write (a busy machine's sync) repeats the "pdf" step as the
  // export's heartbeat: the order is what counts.
  f.steps.erase(std::unique(f.steps.begin(), f.steps.end(),
                            [](const Step& a, const Step& b) { return a == Step::pdf() && b == Step::pdf(); }),
                f.steps.end());
  // Attachment steps run from 0 to the total inclusive, so three attachments give four steps. The
  // missing ones advance the count too, otherwise progress would stop at 1 of 3.
  EXPECT_EQ(f.steps, (std::vector<Step>{Step::csv(), Step::pdf(), Step::attachments(0, 3),
                                        Step::attachments(1, 3), Step::attachments(2, 3),
                                        Step::attachments(3, 3)}));
  // Of the archive's six messages, the one without a conversation is out of scope, which leaves 5.
  EXPECT_EQ(outcome->counts->messages_in_source_for_scope, 5u);
  ASSERT_TRUE(outcome->pdf);
  const auto& report = std::get<cv_export_pdf::RenderReport>(*outcome->pdf);
  EXPECT_EQ(report.pages, 3u);
  // Three attachments were in scope, but only number 5 has a file to copy.
  EXPECT_EQ(outcome->attachments->copied, 1u);
  EXPECT_EQ(read_file(f.out / "transcript.pdf"), "%PDF-1.7 fake");
  EXPECT_FALSE(fs::exists(f.out / "transcript.pdf.partial"));
  EXPECT_TRUE(fs::exists(f.out / "messages.csv"));
  // The copy is named after the attachment's id, not after "photo.jpg" or "IMG_0005.JPG".
  EXPECT_EQ(read_file(f.out / "attachments" / "5.jpg"), "jpeg bytes");
}

TEST(WriteOutputs, TranscriptFailuresAreRecordedAndTheRestIsWritten) {
  const auto throwing = [](const auto&, const auto&, const auto&,
                           const auto&) -> cv_core::Result<cv_export_pdf::Rendered> {
    throw std::runtime_error("boom");
  };
  // An int does not derive from std::exception, so there is no what() to quote. It takes a
  // catch-all handler to turn this into "(no details)" rather than let it escape.
  const auto throwing_nothing = [](const auto&, const auto&, const auto&,
                                   const auto&) -> cv_core::Result<cv_export_pdf::Rendered> {
    throw 42;
  };
  struct Case {
    const char* name;
    cv_export_package::Renderer renderer;
    std::string text;
  } cases[] = {
      {"error", kFailing, "rendering: bundled font x could not be parsed"},
      {"exception", throwing, "the PDF renderer stopped unexpectedly (boom)"},
      {"exception without text", throwing_nothing,
       "the PDF renderer stopped unexpectedly (no details)"},
  };
  for (const auto& c : cases) {
    Fixture f;
    auto outcome = f.write(f.inputs(), c.renderer);
    ASSERT_TRUE(outcome.ok()) << c.name;
    // `pdf` holds one of two types: a string with the reason when rendering failed, or a
    // RenderReport when it worked. std::get throws if the wrong one is held.
    EXPECT_EQ(std::get<std::string>(*outcome->pdf), c.text) << c.name;
    EXPECT_FALSE(fs::exists(f.out / "transcript.pdf")) << c.name;
    EXPECT_TRUE(fs::exists(f.out / "messages.csv")) << c.name;
    EXPECT_TRUE(fs::exists(f.out / "attachment-index.csv")) << c.name;
    EXPECT_TRUE(outcome->attachments) << c.name;
  }
}

// Names in the folder, hidden temporary files included.
std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  // Directory iteration has no specified order, so the names are sorted before they are compared
  // with a list.
  std::sort(out.begin(), out.end());
  return out;
}

// Here rendering works and saving does not. Unlike a renderer's own failure, this fails the whole
// call.
TEST(WriteOutputs, UnwritableTranscriptFailsTheCallAndLeavesNoTemporaryFile) {
  Fixture f;
  fs::create_directory(f.out / "transcript.pdf");  // renaming onto a folder fails
  auto outcome = f.write(f.inputs(), rendering("%PDF"));
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error().display(), "could not write " +
                                           cv_export_package::shown(f.out / "transcript.pdf") +
                                           ": Is a directory (os error 21)");
  // The spreadsheet was already in place and stays. There is no "attachments" folder, since the
  // call ended before that stage, and no leftover temporary file.
  EXPECT_EQ(entries(f.out.path()), (std::vector<std::string>{"messages.csv", "transcript.pdf"}));
  EXPECT_TRUE(fs::is_empty(f.out / "transcript.pdf"));
}

TEST(WriteOutputs, AFileThatCannotBePutInPlaceLeavesNoTemporaryFile) {
  Fixture f;
  export_fixtures::write_file(f.out / "messages.csv", "old rows");
  fs::create_directory(f.out / "attachment-index.csv");  // the last file cannot be renamed
  auto outcome = f.write(f.inputs(), rendering("%PDF new"));
  ASSERT_FALSE(outcome.ok());
  // Files already in place are not rolled back when a later one fails: the old rows are gone
  // although the call reports an error.
  EXPECT_NE(read_file(f.out / "messages.csv"), "old rows");
  EXPECT_EQ(read_file(f.out / "transcript.pdf"), "%PDF new");
  EXPECT_EQ(entries(f.out.path()), (std::vector<std::string>{"attachment-index.csv", "attachments",
                                                             "messages.csv", "transcript.pdf"}));
  EXPECT_EQ(entries(f.out / "attachments"), std::vector<std::string>{"5.jpg"});
}

// A render that takes long keeps the "pdf" step coming, from the caller's
// thread, until it ends; nothing else is sent meanwhile.
TEST(WriteOutputs, LongRenderRepeatsThePdfStep) {
  Fixture f;
  // Guards `pdf_steps` and `f.steps`, and is the lock that `beat` waits with. The renderer waits
  // while the caller's thread sends steps, so the two meet here.
  std::mutex lock;
  std::condition_variable beat;
  int pdf_steps = 0;
  const auto caller = std::this_thread::get_id();
  bool other_thread = false;
  auto fast = rendering("%PDF");
  cv_export_package::Renderer slow = [&](const auto& a, const auto& s, const auto& o,
                                         const auto& p) {
    // Ends once the step came twice more than the first time (or gives up,
    // failing the count below).
    std::unique_lock guard(lock);
    // Waiting releases the lock, so the progress callback can take it and count. The condition is
    // checked again on each wake, so a notification sent before the wait began is not lost.
    beat.wait_for(guard, std::chrono::seconds(30), [&] { return pdf_steps >= 3; });
    return fast(a, s, o, p);
  };
  auto outcome = cv_export_package::write_outputs(
      f.inputs(true, true, false), export_fixtures::held(f.out.path()),
      [&](const Step& step) {
        if (std::this_thread::get_id() != caller) other_thread = true;
        std::lock_guard guard(lock);
        f.steps.push_back(step);
        if (step == Step::pdf()) ++pdf_steps;
        beat.notify_all();
      },
      slow);
  ASSERT_TRUE(outcome.ok()) << outcome.error().display();
  EXPECT_FALSE(other_thread);
  // One step for the spreadsheet and at least the three "pdf" steps that the renderer waited for.
  ASSERT_GE(f.steps.size(), 4u);
  EXPECT_EQ(f.steps.front(), Step::csv());
  EXPECT_TRUE(std::all_of(f.steps.begin() + 1, f.steps.end(),
                          [](const Step& s) { return s == Step::pdf(); }));
  EXPECT_EQ(read_file(f.out / "transcript.pdf"), "%PDF");
}

TEST(WriteOutputs, SpreadsheetFailureStopsBeforeTheTranscript) {
  Fixture f;
  // A folder under the file's name makes the very first output fail.
  fs::create_directory(f.out / "messages.csv");
  auto outcome = f.write(f.inputs(), rendering("%PDF"));
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error().contexts(),
            std::vector<std::string>{"could not write " +
                                     cv_export_package::shown(f.out / "messages.csv")});
  // The "csv" step is sent before the file is written, so it appears even though writing failed.
  // No "pdf" step follows.
  EXPECT_EQ(f.steps, std::vector<Step>{Step::csv()});
  EXPECT_FALSE(fs::exists(f.out / "transcript.pdf"));
  EXPECT_FALSE(fs::exists(f.out / "attachments"));
}

TEST(WriteOutputs, AttachmentFailureFailsTheCall) {
  Fixture f;
  // A plain file where the folder should go, so the folder cannot be created.
  export_fixtures::write_file(f.out / "attachments", "in the way");
  auto outcome = f.write(f.inputs(), rendering("%PDF"));
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error().contexts(),
            std::vector<std::string>{"could not create " +
                                     cv_export_package::shown(f.out / "attachments")});
  // There is no attachments(0, n) step, as the folder is created before copying is announced.
  EXPECT_EQ(f.steps, (std::vector<Step>{Step::csv(), Step::pdf()}));
}

// With all three outputs off, the call still succeeds and tidies the two texts. Surrounding white
// space is cut, including Unicode spaces such as U+00A0 and U+2003, and a text that is empty or
// blank becomes no value at all.
TEST(WriteOutputs, NothingAskedForWritesNothing) {
  struct Case {
    std::optional<std::string> names_source, note;
    std::optional<std::string> expected_names, expected_note;
  } cases[] = {
      {"  Contacts on this Mac \t", "\xC2\xA0note\xE2\x80\x83", "Contacts on this Mac", "note"},
      {"   ", "", std::nullopt, std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.options.names_source = c.names_source;
    f.pdf_options.note = c.note;
    // The failing renderer acts as a tripwire: if it were called, its error would show up in
    // `outcome->pdf`.
    auto outcome = f.write(f.inputs(false, false, false), kFailing);
    ASSERT_TRUE(outcome.ok());
    EXPECT_TRUE(f.steps.empty());
    EXPECT_TRUE(fs::is_empty(f.out.path()));
    EXPECT_FALSE(outcome->counts || outcome->pdf || outcome->attachments);
    EXPECT_EQ(outcome->names_source, c.expected_names);
    EXPECT_EQ(outcome->note, c.expected_note);
  }
}

TEST(WriteOutputs, TheRealRendererWritesTheTranscript) {
  Fixture f;
  // Leaving out the renderer argument selects the built-in one. The null callback shows that
  // progress reporting is optional.
  auto outcome = cv_export_package::write_outputs(f.inputs(false, true, false),
                                                  export_fixtures::held(f.out.path()), nullptr);
  ASSERT_TRUE(outcome.ok());
  // On failure the variant holds the reason as a string, which is printed here. The assertion must
  // come before the std::get below, which would throw on that string.
  ASSERT_TRUE(std::holds_alternative<cv_export_pdf::RenderReport>(*outcome->pdf))
      << std::get<std::string>(*outcome->pdf);
  EXPECT_GE(std::get<cv_export_pdf::RenderReport>(*outcome->pdf).pages, 1u);
  std::ifstream pdf(f.out / "transcript.pdf", std::ios::binary);
  std::string head(5, '\0');
  pdf.read(head.data(), 5);
  EXPECT_EQ(head, "%PDF-");
}

}  // namespace
