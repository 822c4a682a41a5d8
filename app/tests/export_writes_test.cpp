// What an export writes lands only in the folder it made, whatever another
// account that can write the output folder does meanwhile: at each step of
// the writer (each file and each temporary file created, each rename onto a
// final name, the attachments folder made, the publishing rename), the
// working folder or its attachments folder is renamed away and a link to the
// user's Documents put in its place. The user's files there stay as they
// were, nothing new stands outside the folder Corvane made, and an export
// whose working folder was replaced is not published as the link.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "corvane_app/message_workflows.hpp"
#include "cv_core/held_folder.hpp"
#include "cv_testkit/chat_db.hpp"
#include "cv_testkit/folder_state.hpp"
#include "cv_testkit/mac_home.hpp"
#include "cv_testkit/message_rows.hpp"
#include "test_app.hpp"

namespace corvane_app::testing {
namespace {

namespace fs = std::filesystem;
namespace rows = cv_testkit::message_rows;
using cv_core::testing::Step;
using cv_core::testing::StepAt;
using nlohmann::json;

WorkflowHooks fake_renderer() {
  WorkflowHooks h;
  h.renderer = [](const cv_model::Archive&, const cv_export_package::ExportSelection&,
                  const cv_model::ExportOptions&,
                  const cv_export_pdf::PdfOptions&) -> cv_core::Result<cv_export_pdf::Rendered> {
    cv_export_pdf::Rendered out;
    out.pdf = {'%', 'P', 'D', 'F'};
    out.report.pages = 1;
    return out;
  };
  return h;
}

bool writes(Step s) {
  return s == Step::MakeFolder || s == Step::CreateFile || s == Step::RenameFile ||
         s == Step::RenameFolder;
}

bool below(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (const auto& part : folder) {
    if (p == path.end() || *p != part) return false;
    ++p;
  }
  return true;
}

// One step of the writer, as a test sees it.
struct Seen {
  Step step;
  fs::path folder;  // the folder it acts in, as named when it was opened
  std::string name;
};

class ExportWrites : public ::testing::Test {
 protected:
  ExportWrites() : t(message_workflows(fake_renderer())) {
    fs::create_directories(t.platform.home / "Library/Messages/Attachments");
    auto db = cv_testkit::ChatDb::create(t.platform.messages_db);
    int64_t ann = db.add_handle("ann@example.com");
    chat = db.add_chat("ann@example.com", {ann});
    db.add_message(rows::received("hello", 700000000000000000, ann), chat);
    for (int i = 0; i < 2; ++i) {
      const std::string name = "photo" + std::to_string(i) + ".jpg";
      std::ofstream(t.platform.home / "Library/Messages/Attachments" / name) << "jpeg " << i;
      int64_t m = db.add_message(rows::received("a photo", 700000000000000000 + i + 1, ann), chat);
      db.add_attachment({{"filename", "~/Library/Messages/Attachments/" + name},
                         {"mime_type", "image/jpeg"},
                         {"transfer_state", 5}},
                        m);
    }
    db.close();
    // The user's own files, under the names an export gives its files.
    fs::create_directories(documents() / "attachments");
    for (const char* name : {"messages.csv", "transcript.pdf", "export-report.json",
                             "attachment-index.csv", "attachments/1.jpg", "attachments/2.jpg"})
      std::ofstream(documents() / name) << "the user's " << name;
    Answer imported = t.call("import_messages");
    EXPECT_TRUE(imported.resolved) << imported.json;
  }

  fs::path documents() const { return t.platform.home / "Documents"; }

  Answer export_to(const fs::path& output) {
    fs::create_directories(output);
    json r = {{"conversationIds", {chat}},
              {"timezone", "UTC"},
              {"outputDir", output.string()},
              {"includeAttachments", true}};
    return t.call("export_messages", json{{"request", r}}.dump());
  }

  TestApp t;
  cv_testkit::ScopedHome home{t.platform.home};
  int64_t chat = 0;
};

TEST_F(ExportWrites, NothingLandsOutsideTheFolderItMadeWhateverIsSwappedForALink) {
  // The writer's steps in an export left alone, in order.
  std::vector<Seen> steps;
  {
    const fs::path root = t.platform.home / "Plain" / "Corvane";
    std::mutex m;
    cv_core::testing::StepHook hook([&](const StepAt& at) {
      if (!writes(at.step) || !below(at.shown, root)) return;
      std::lock_guard lock(m);
      steps.push_back({at.step, at.shown, std::string(at.name)});
    });
    Answer a = export_to(root.parent_path());
    ASSERT_TRUE(a.resolved) << a.json;
  }
  // Each file (and its temporary file), the attachments folder and the
  // publishing rename; both copies among them.
  std::set<std::string> finals;
  for (const auto& s : steps)
    if (s.step == Step::RenameFile || s.step == Step::MakeFolder) finals.insert(s.name);
  ASSERT_GE(steps.size(), 14u);
  EXPECT_EQ(steps.back().step, Step::RenameFolder);

  enum class Target { Working, Attachments };
  int cases = 0;
  for (size_t i = 0; i < steps.size(); ++i) {
    for (Target target : {Target::Working, Target::Attachments}) {
      const bool in_attachments = steps[i].folder.filename() == "attachments";
      // The attachments folder can be swapped only once it is there.
      const bool made =
          in_attachments || std::any_of(steps.begin(), steps.begin() + i,
                                        [](auto& s) { return s.step == Step::MakeFolder; });
      if (target == Target::Attachments && !made) continue;
      SCOPED_TRACE("step " + std::to_string(i) + " (" + steps[i].name + "), " +
                   (target == Target::Working ? "the working folder" : "its attachments folder") +
                   " swapped for a link");
      ++cases;
      const fs::path output = t.platform.home / ("Shared " + std::to_string(cases));
      const fs::path root = output / "Corvane";
      const auto before = cv_testkit::folder_state(documents());
      fs::path working, swapped;
      size_t n = 0;
      std::mutex m;
      cv_core::testing::StepHook hook([&](const StepAt& at) {
        if (!writes(at.step) || !below(at.shown, root)) return;
        std::lock_guard lock(m);
        if (n++ != i) return;
        working = at.shown.filename() == "attachments" ? at.shown.parent_path() : at.shown;
        swapped = target == Target::Working ? working : working / "attachments";
        fs::rename(swapped, swapped.parent_path() / "moved-away");
        fs::create_directory_symlink(documents(), swapped);
      });
      Answer a = export_to(output);
      ASSERT_FALSE(swapped.empty());

      EXPECT_EQ(cv_testkit::folder_state(documents()), before);
      // Outside the folder Corvane made only the link stands, and the
      // published export when there is one.
      std::set<std::string> in_root;
      for (const auto& e : fs::directory_iterator(root)) in_root.insert(e.path().filename());
      std::set<std::string> in_output;
      for (const auto& e : fs::directory_iterator(output)) in_output.insert(e.path().filename());
      EXPECT_EQ(in_output, std::set<std::string>{"Corvane"});
      if (target == Target::Working) {
        // Never published as the link: the export says why it failed.
        EXPECT_FALSE(a.resolved) << a.json;
        EXPECT_EQ(in_root, (std::set<std::string>{working.filename(), "moved-away"}));
        EXPECT_TRUE(fs::is_symlink(working));
      } else {
        // Nor published with a link for its attachments folder.
        EXPECT_FALSE(a.resolved) << a.json;
        // Swapped as it is published, it stands under its name, said to
        // have failed; else it was never given one.
        if (steps[i].step != Step::RenameFolder) {
          for (const auto& name : in_root) EXPECT_EQ(name.rfind('.', 0), 0u) << name;
        }
      }
    }
  }
  EXPECT_GE(cases, 20);
}

}  // namespace
}  // namespace corvane_app::testing
