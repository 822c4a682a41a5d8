/*
 * Checks the small pure functions around an export: which conversations it covers, how a path is
 * shown to the user and how its id is derived. Nothing here touches the disk. The order and
 * repeats of chosen conversations are kept for the export itself but ignored for the id, so the
 * same choice made in another order gets the same id.
 */
#include "cv_export_package/selection.hpp"

#include <gtest/gtest.h>

#include <set>

#include "cv_export_package/export_id.hpp"
#include "cv_testkit/archive_builder.hpp"

namespace {

using cv_model::ConversationId;
using cv_testkit::utc;

std::vector<ConversationId> ids(std::initializer_list<int64_t> values) {
  std::vector<ConversationId> out;
  for (int64_t v : values) out.push_back(ConversationId(v));
  return out;
}

TEST(EffectiveConversations, ChosenAsGivenElseAllAscending) {
  cv_testkit::ArchiveBuilder b;
  b.conversation(9);
  b.conversation(-2);
  b.conversation(4);
  const auto archive = b.build();
  // Ids 7 and 3 are not in the archive and 7 comes twice: a choice is passed through without
  // checking, sorting or dropping anything.
  cv_export_package::ExportSelection chosen{ids({7, 3, 7}), {}, {}};
  EXPECT_EQ(cv_export_package::effective_conversations(archive, chosen), ids({7, 3, 7}));
  EXPECT_EQ(cv_export_package::effective_conversations(archive, {}), ids({-2, 4, 9}));
}

TEST(Shown, HomeBecomesTildeAndUnsafeCharactersAreReplaced) {
  using cv_export_package::shown;
  const std::string home = "/Users/ann";
  // The home folder matches only as whole path parts, so /Users/anna is not under /Users/ann, and
  // a missing or empty home shortens nothing. Line breaks, control characters, direction marks and
  // broken UTF-8 each become U+FFFD, while "é" stays. One literal is split before its "b", as "b"
  // is a hex digit and would be read as part of the escape.
  struct Case {
    std::string path;
    std::optional<std::string_view> home;
    std::string expected;
  } cases[] = {
      {"/Users/ann/Desktop/out/messages.csv", home, "~/Desktop/out/messages.csv"},
      {"/Users/ann", home, "~/"},
      {"/Users/ann/x", std::string_view("/Users/ann/"), "~/x"},
      {"/Users/anna/x", home, "/Users/anna/x"},
      {"/Users/ann/x", std::nullopt, "/Users/ann/x"},
      {"/Users/ann/x", std::string_view(""), "/Users/ann/x"},
      {"/tmp/a\nb", home,
       "/tmp/a\xEF\xBF\xBD"
       "b"},
      {"/tmp/\xE2\x80\xAEgpj.exe", home, "/tmp/\xEF\xBF\xBDgpj.exe"},  // U+202E
      {"/tmp/\xC2\x85x", home, "/tmp/\xEF\xBF\xBDx"},                  // U+0085
      {"/tmp/bad\xFF", home, "/tmp/bad\xEF\xBF\xBD"},
      {"/tmp/caf\xC3\xA9", home, "/tmp/caf\xC3\xA9"},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(c.path, c.home), c.expected) << c.path;
}

TEST(ExportId, CanonicalTextSortsAndDropsRepeats) {
  // The ids 12, 3, 12, -4 become -4,3,12, sorted as numbers. The end bound keeps its fraction as
  // .250.
  const auto text = cv_export_package::export_id_text(ids({12, 3, 12, -4}), utc(2024, 3, 1, 5),
                                                      utc(2024, 4, 1, 4, 0, 0, 250000000),
                                                      "America/New_York", "1.2.0");
  EXPECT_EQ(text,
            "corvane-export-id-v1\n"
            "conversations=-4,3,12\n"
            "from=2024-03-01T05:00:00Z\n"
            "to=2024-04-01T04:00:00.250Z\n"
            "tz=America/New_York\n"
            "app_version=1.2.0\n");
  // Missing values leave their line in place with nothing after the equals sign, so the text has
  // the same lines for any input.
  EXPECT_EQ(cv_export_package::export_id_text({}, std::nullopt, std::nullopt, "UTC", "1"),
            "corvane-export-id-v1\nconversations=\nfrom=\nto=\ntz=UTC\napp_version=1\n");
}

TEST(ExportId, IsAStableHashOfTheCanonicalText) {
  using cv_export_package::export_id;
  const auto from = utc(2024, 3, 1, 5);
  // SHA-256 of "corvane-export-id-v1\nconversations=\nfrom=\nto=\ntz=UTC\napp_version=1\n".
  EXPECT_EQ(export_id({}, std::nullopt, std::nullopt, "UTC", "1"), "c611e0df60f32b94");

  const auto base = export_id(ids({3, 12}), from, std::nullopt, "UTC", "1.0");
  EXPECT_EQ(base.size(), 16u);
  EXPECT_EQ(base.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(export_id(ids({12, 3, 12}), from, std::nullopt, "UTC", "1.0"), base);
  // Each variant changes one input of `base`, and the last moves the same instant from the start
  // bound to the end bound. A set drops equal entries, so a size of 5 proves that all the ids
  // differ.
  std::set<std::string> variants = {
      base,
      export_id(ids({3, 12}), from, std::nullopt, "Europe/Berlin", "1.0"),
      export_id(ids({3, 12}), from, std::nullopt, "UTC", "1.1"),
      export_id(ids({3}), from, std::nullopt, "UTC", "1.0"),
      export_id(ids({3, 12}), std::nullopt, from, "UTC", "1.0"),
  };
  EXPECT_EQ(variants.size(), 5u);
}

}  // namespace
