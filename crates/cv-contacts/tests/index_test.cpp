/*
 * Tests how phone numbers become keys, how ContactsIndex is built from databases and ranks
 * competing cards, how load_dir finds the databases, and how apply puts names on an archive's
 * handles. Most tests write real database files into a temporary folder with ContactsDb, load them
 * through load_from or load_dir, and then ask name_for_address or look into the phones and emails
 * maps. Expected keys are built by hand, so the stored form is checked as well as the lookup.
 */
#include "cv_contacts/index.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "child.hpp"
#include "cv_contacts/store.hpp"
#include "cv_model/archive.hpp"
#include "cv_testkit/contacts_db.hpp"
#include "cv_testkit/temp_dir.hpp"

using cv_contacts::ContactsIndex;
using cv_contacts::Error;
using cv_contacts::phone_key;
using cv_contacts::PhoneKey;
using cv_testkit::ContactCard;
using cv_testkit::ContactsDb;
using cv_testkit::TempDir;

namespace {

// In the cases below, a number with ten or more digits becomes a Tail of its last ten, and one
// with fewer becomes a Short of all its digits.
PhoneKey tail(std::string digits) { return {PhoneKey::Kind::Tail, std::move(digits)}; }
PhoneKey short_key(std::string digits) { return {PhoneKey::Kind::Short, std::move(digits)}; }

// Records a failure and carries on with an empty index, because gtest's ASSERT macros cannot be
// used in a function that returns a value.
ContactsIndex load(const std::vector<std::filesystem::path>& paths) {
  auto index = ContactsIndex::load_from(paths);
  EXPECT_TRUE(index.ok()) << (index.ok() ? "" : index.error().message);
  return index.ok() ? std::move(index).value() : ContactsIndex{};
}

ContactsIndex load_dir_ok(const std::filesystem::path& dir) {
  auto index = ContactsIndex::load_dir(dir);
  EXPECT_TRUE(index.ok()) << (index.ok() ? "" : index.error().message);
  return index.ok() ? std::move(index).value() : ContactsIndex{};
}

}  // namespace

TEST(PhoneKey, NormalisesNumbers) {
  // Anything from the first ';' or ',' on is cut off, then a remaining letter or a lack of digits
  // means no key. "+44 20 7946 0958" has twelve digits and keeps 2079460958; "555-1234;ext=22"
  // loses its letters with the cut, while "555-123-4567 x89" keeps its x and gives nothing.
  const std::vector<std::pair<std::string, std::optional<PhoneKey>>> cases = {
      {"+1 (555) 123-4567", tail("5551234567")},
      {"555-123-4567", tail("5551234567")},
      {"+15551234567", tail("5551234567")},
      {"+44 20 7946 0958", tail("2079460958")},
      {"020 7946 0958", tail("2079460958")},
      {"555-1234", short_key("5551234")},
      {"555-1234;ext=22", short_key("5551234")},
      {"555-1234,,22", short_key("5551234")},
      {"555-123-4567;89", tail("5551234567")},
      {"1", short_key("1")},
      {"123456789", short_key("123456789")},
      {"\xD9\xA5\xD9\xA5 12", short_key("12")},  // Arabic-Indic digits are dropped
      {"555-123-4567 x89", std::nullopt},
      {"1-800-FLOWERS", std::nullopt},
      {"555 \xCE\xB1 1234", std::nullopt},  // Greek alpha is alphabetic
      {"", std::nullopt},
      {";5551234", std::nullopt},
      {",5551234", std::nullopt},
      {"+() -", std::nullopt},
  };
  for (const auto& [number, expected] : cases) EXPECT_EQ(phone_key(number), expected) << number;
  // Leading zeros count as digits: seven digits make a Short, while ten make a Tail.
  EXPECT_NE(phone_key("5551234"), phone_key("0005551234"));  // Short vs Tail
}

TEST(ContactsIndex, LooksUpPhonesAndEmailsNormalisedOnBothSides) {
  TempDir dir;
  const auto db =
      ContactsDb()
          .card({.id = 1,
                 .first_name = "Ann",
                 .last_name = "Lee",
                 .phones = {"555-123-4567"},
                 .emails = {"ann@example.com"}})
          .card({.id = 2,
                 .first_name = "Bo",
                 .phones = {"555-1234;ext=1"},
                 .emails = {"  BO@Example.ORG "}})
          .card({.id = 3, .first_name = "Cy", .emails = {"\xC3\x85SA@EXAMPLE.COM", "no-at-sign"}})
          .write_top(dir.path());
  const ContactsIndex index = load({db});
  EXPECT_EQ(index.databases_read, 1u);
  EXPECT_EQ(index.phones.size(), 2u);
  // One address from Ann, one from Bo and two from Cy. "no-at-sign" is stored as well, although
  // the lookup below must not find it.
  EXPECT_EQ(index.emails.size(), 4u);

  // Both the stored and the requested form vary here. Bo's "555-1234;ext=1" and the plain
  // "555-1234" meet at the Short 5551234, and Cy's capital A with ring is matched by its
  // lower-case form, which plain ASCII lower-casing would miss.
  const std::vector<std::pair<std::string, std::optional<std::string>>> lookups = {
      {"+1 (555) 123-4567", "Ann Lee"},
      {"+15551234567", "Ann Lee"},
      {"5551234567", "Ann Lee"},
      {"ANN@Example.com ", "Ann Lee"},
      {"bo@example.org", "Bo"},
      {"555-1234", "Bo"},
      {"+1 555 1234", std::nullopt},  // 8 digits: a different Short
      {"0005551234", std::nullopt},   // a Tail never matches a Short
      {"\xC3\xA5sa@example.com", "Cy"},
      {"no-at-sign", std::nullopt},  // never looked up among e-mail addresses
      {" @ ", std::nullopt},
      {"", std::nullopt},
      {"555-123-4567 x1", std::nullopt},
  };
  for (const auto& [address, name] : lookups) {
    EXPECT_EQ(index.name_for_address(address), name) << address;
  }
}

// The expected name is the trimmed first and last name joined by a space, then the nickname, then
// the organization. Card 2 shows that a last name alone beats a nickname; card 3 shows that a
// blank first name does not.
TEST(ContactsIndex, NamesCardsFromTheirTrimmedParts) {
  TempDir dir;
  // The odd bytes are an em space before "Lee" and a no-break space as card 5's nickname; both are
  // Unicode white space, so card 5 ends up with no name.
  const auto db =
      ContactsDb()
          .card({.id = 1, .first_name = " Ann ", .last_name = "\xE2\x80\x83Lee\n", .phones = {"1"}})
          .card({.id = 2, .last_name = "Only", .nickname = "Nick", .phones = {"2"}})
          .card({.id = 3,
                 .first_name = " ",
                 .nickname = "Nick",
                 .organization = "Org",
                 .phones = {"3"}})
          .card({.id = 4, .nickname = "\t", .organization = "Org", .phones = {"4"}})
          .card({.id = 5,
                 .first_name = " ",
                 .last_name = "",
                 .nickname = "\xC2\xA0",
                 .organization = " ",
                 .phones = {"5"},
                 .emails = {"blank@x.org"}})
          .card({.id = 6, .phones = {"6"}})
          .write_top(dir.path());
  const ContactsIndex index = load({db});
  const std::vector<std::pair<std::string, std::optional<std::string>>> names = {
      {"1", "Ann Lee"}, {"2", "Only"}, {"3", "Nick"}, {"4", "Org"}, {"5", {}}, {"6", {}},
  };
  for (const auto& [number, name] : names)
    EXPECT_EQ(index.name_for_address(number), name) << number;
  // Cards 1 to 4 have a name; 5 and 6 do not.
  EXPECT_EQ(index.phones.size(), 4u);  // blank cards add no entry
  EXPECT_TRUE(index.emails.empty());
}

TEST(ContactsIndex, RanksTopLevelThenSmallerRecordThenEarlierDatabase) {
  TempDir dir;
  // Cards 20 and 9 write the same number differently, so they compete for one key. The later row
  // has the smaller id, which shows that reading order does not decide.
  const auto top = ContactsDb()
                       .card({.id = 20, .first_name = "Top late", .phones = {"5551111"}})
                       .card({.id = 9, .first_name = "Top early", .phones = {"555-1111"}})
                       .card({.id = 30, .first_name = "Top only", .phones = {"5552222"}})
                       .write_top(dir.path());
  // Shares 5552222 with the top database, and 5553333 and an e-mail address with source "b", each
  // time under record id 1.
  const auto a = ContactsDb()
                     .card({.id = 1,
                            .first_name = "Source A",
                            .phones = {"5552222", "5553333"},
                            .emails = {"x@y.z"}})
                     .card({.id = 5, .first_name = "A five", .phones = {"5554444"}})
                     .write_source(dir.path(), "a");
  const auto b =
      ContactsDb()
          .card({.id = 1, .first_name = "Source B", .phones = {"5553333"}, .emails = {"X@Y.Z"}})
          .card({.id = 4, .first_name = "B four", .phones = {"5554444"}})
          .write_source(dir.path(), "b");
  const ContactsIndex index = load({top, a, b});
  EXPECT_EQ(index.databases_read, 3u);
  EXPECT_EQ(index.name_for_address("5551111"), "Top early");  // smaller Z_PK, same database
  EXPECT_EQ(index.name_for_address("5552222"), "Top only");   // top beats a smaller Z_PK
  EXPECT_EQ(index.name_for_address("5553333"), "Source A");   // equal Z_PK: earlier database
  EXPECT_EQ(index.name_for_address("x@y.z"), "Source A");
  EXPECT_EQ(index.name_for_address("5554444"), "B four");  // among sources, smaller Z_PK
  // database_index is the position in the list given to load_from: `top` is 0, `a` is 1 and `b` is
  // 2.
  const auto& winner = index.phones.at(short_key("5554444"));
  EXPECT_TRUE(winner.from_source);
  EXPECT_EQ(winner.record_id, 4);
  EXPECT_EQ(winner.database_index, 2u);
  EXPECT_FALSE(index.phones.at(short_key("5552222")).from_source);

  // The same databases in another order rank by the new positions only where
  // the other two rules tie.
  const ContactsIndex reversed = load({b, a, top});
  // `b` now comes before `a`, and both hold the number under id 1, so position settles it. "Top
  // only" still wins from the last place.
  EXPECT_EQ(reversed.name_for_address("5553333"), "Source B");
  EXPECT_EQ(reversed.name_for_address("5552222"), "Top only");
}

// An empty list is a success here, unlike load_dir on a folder without databases, which
// SortsFolderFaults expects to give no_data.
TEST(ContactsIndex, EmptyListGivesAnEmptyIndex) {
  const ContactsIndex index = load({});
  EXPECT_EQ(index.databases_read, 0u);
  EXPECT_TRUE(index.phones.empty());
  EXPECT_TRUE(index.emails.empty());
}

TEST(ContactsIndex, OneUnreadableDatabaseFailsTheWholeLoad) {
  TempDir dir;
  const auto good =
      ContactsDb().card({.id = 1, .first_name = "A", .phones = {"1"}}).write_top(dir.path());
  const auto bad =
      ContactsDb().without_column("ZABCDPHONENUMBER", "ZOWNER").write_source(dir.path(), "x");
  // The readable database comes first, so a load that kept what it had read so far would show up
  // here.
  auto index = ContactsIndex::load_from({good, bad});
  ASSERT_FALSE(index.ok());
  EXPECT_EQ(index.error(),
            Error::unreadable("A Contacts database does not have the expected layout "
                              "(ZABCDPHONENUMBER.ZOWNER is missing), so no names were read."));
  // The same two files lie in the layout load_dir searches, so it must fail as well.
  EXPECT_FALSE(ContactsIndex::load_dir(dir.path()).ok());
}

// ---- finding the databases

TEST(LoadDir, FindsTheTopDatabaseThenSourcesInByteOrder) {
  TempDir dir;
  const auto card = [](const char* name) {
    return ContactsDb().card({.id = 1, .first_name = name, .phones = {"5550000"}});
  };
  // Written out of order, so the order of creation cannot pass for sorting.
  card("b").write_source(dir.path(), "b");
  card("a").write_source(dir.path(), "a");
  card("B").write_source(dir.path(), "B");
  // A linked account folder is followed like any other.
  std::filesystem::create_directory_symlink(dir / "Sources" / "a", dir / "Sources" / "c-link");
  // Neither a hidden file nor a folder without a database adds anything.
  std::ofstream(dir / "Sources" / ".DS_Store") << "x";
  std::filesystem::create_directories(dir / "Sources" / "empty");
  // A folder with the database's name must not count as a database. It sits under "0", which sorts
  // before "B", so counting it would also shift the positions checked below.
  std::filesystem::create_directories(dir / "Sources" / "0" / "AddressBook-v22.abcddb");

  ContactsIndex index = load_dir_ok(dir.path());
  // "B", "a", "b" and "c-link"; the link adds a second reading of "a".
  EXPECT_EQ(index.databases_read, 4u);
  // "B" sorts before "a" and "b": it names the shared number.
  EXPECT_EQ(index.name_for_address("5550000"), "B");
  // Without a top-level database the first source takes position 0.
  EXPECT_EQ(index.phones.at(short_key("5550000")).database_index, 0u);

  card("top").write_top(dir.path());
  index = load_dir_ok(dir.path());
  // The index was built before the top database existed, so the folder has to be loaded again to
  // see it.
  EXPECT_EQ(index.databases_read, 5u);
  EXPECT_EQ(index.name_for_address("5550000"), "top");
}

// No top-level database is needed, and a sole database found under Sources is still marked as a
// source.
TEST(LoadDir, LoadsASingleSourceDatabase) {
  TempDir dir;
  ContactsDb()
      .card({.id = 1, .first_name = "Only", .emails = {"o@x.org"}})
      .write_source(dir.path(), "4F1C-UUID");
  const ContactsIndex index = load_dir_ok(dir.path());
  EXPECT_EQ(index.databases_read, 1u);
  EXPECT_TRUE(index.emails.at("o@x.org").from_source);
}

TEST(LoadDir, SortsFolderFaults) {
  TempDir dir;
  std::ofstream(dir / "file").close();
  std::filesystem::create_directories(dir / "empty" / "Sources" / "x");
  std::filesystem::create_directories(dir / "sources-file");
  std::ofstream(dir / "sources-file" / "Sources").close();
  struct Case {
    const char* name;
    std::filesystem::path dir;
    Error expected;
  };
  // A folder that holds no database is the same "no data" as a missing one. Error 20 is ENOTDIR,
  // from treating a plain file as a folder, and is reported as unreadable.
  const std::vector<Case> cases = {
      {"missing", dir / "missing", Error::no_data()},
      {"a file", dir / "file", Error::no_data()},
      {"no database", dir / "empty", Error::no_data()},
      {"Sources is a file", dir / "sources-file",
       Error::unreadable("The Contacts data could not be read (Not a directory (os error 20)).")},
      {"below a file", dir / "file" / "x",
       Error::unreadable("The Contacts data could not be read (Not a directory (os error 20)).")},
  };
  for (const auto& c : cases) {
    auto r = ContactsIndex::load_dir(c.dir);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error(), c.expected) << c.name;
  }
}

TEST(LoadDir, RefusedListingIsDeniedForAnUnprivilegedUser) {
  TempDir dir;
  // The unprivileged child has to be able to enter the temporary folder; otherwise the refusal
  // would come from there and not from Sources.
  std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
  ContactsDb().card({.id = 1, .first_name = "A", .phones = {"1"}}).write_source(dir.path(), "x");
  std::filesystem::permissions(dir / "Sources", std::filesystem::perms::none);
  auto outcome = cv_contacts_test::run_in_child(
      [&] {
        // The child can hand back only text, so the kind of error travels as its name.
        auto r = ContactsIndex::load_dir(dir.path());
        return r.ok() ? std::string("loaded") : std::string(cv_contacts::to_string(r.error().kind));
      },
      /*unprivileged=*/true);
  // Not being able to drop privileges says nothing about load_dir, so the test is skipped and not
  // failed.
  if (!outcome.output) GTEST_SKIP() << "no unprivileged child: " << outcome.why_not;
  EXPECT_EQ(*outcome.output, "Denied");
}

// ---- applying names

TEST(Apply, NamesOnlyUnnamedHandlesItCanMatch) {
  // The handles cover a phone match, an e-mail match in other capitals, a match that already has a
  // name, an address no card holds, and an empty address.
  TempDir dir;
  const auto db =
      ContactsDb()
          .card({.id = 1, .first_name = "Ann", .phones = {"555-123-4567"}, .emails = {"ann@x.org"}})
          .write_top(dir.path());
  const ContactsIndex index = load({db});

  cv_model::Archive archive;
  const auto add = [&](int64_t id, std::string address, std::optional<std::string> name = {}) {
    cv_model::Handle h;
    h.id = cv_model::HandleId(id);
    h.address = std::move(address);
    h.name = std::move(name);
    archive.handles.emplace(h.id, h);
  };
  add(1, "+15551234567");
  add(2, "ANN@x.org");
  add(3, "5551234567", "Kept");
  add(4, "stranger@x.org");
  add(5, "");
  // Taken before apply so the final loop can compare each handle with its earlier state.
  const cv_model::Archive before = archive;

  // Handles 1 and 2. Handle 3 has Ann's number too, but its own name stays and it is not counted.
  EXPECT_EQ(cv_contacts::apply(index, archive), 2u);
  const auto name = [&](int64_t id) { return archive.handles.at(cv_model::HandleId(id)).name; };
  EXPECT_EQ(name(1), "Ann");
  EXPECT_EQ(name(2), "Ann");
  EXPECT_EQ(name(3), "Kept");
  EXPECT_EQ(name(4), std::nullopt);
  EXPECT_EQ(name(5), std::nullopt);
  for (const auto& [id, handle] : archive.handles) {
    cv_model::Handle original = before.handles.at(id);
    // Copying the new name over makes the comparison cover the remaining fields alone.
    original.name = handle.name;
    EXPECT_EQ(handle, original);  // nothing but the name changes
  }

  // The handles that match now have names, so a second run finds nothing to do.
  EXPECT_EQ(cv_contacts::apply(index, archive), 0u);
}
