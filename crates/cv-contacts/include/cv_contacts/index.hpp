// The Contacts name index: phone numbers and e-mail addresses to card names.
//
// `ContactsIndex::load_dir` finds every Contacts database of a Contacts data
// folder (the one at the top, then one per folder below "Sources", in byte
// order of the folder names), reads each with `store::read_cards` and merges
// their addresses; `apply` then writes names onto the handles of an archive.
// When several cards claim one address, the top-level database wins, then the
// card with the smaller Z_PK, then the earlier database: the result does not
// depend on the order in which SQLite returns rows.
//
// Phone numbers on both sides go through `phone_key`, which keeps the last ten
// digits (so that country codes and trunk prefixes drop out) or all digits of
// a shorter number; numbers written with letters are never indexed. E-mail
// addresses are trimmed and lower-cased by the full Unicode mapping.
//
// Threads: an index is built on one thread and only read afterwards; lookups
// may run from any number of threads. Loading fails as a whole with a
// `cv_contacts::Error` (one unreadable database fails the load); lookups and
// `apply` never fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cv_contacts/error.hpp"
#include "cv_core/result.hpp"

namespace cv_model {
struct Archive;
}

namespace cv_contacts {

// A normalised phone number: the last ten digits of a number with ten or more
// (`Tail`), or all digits of a shorter one (`Short`). A Tail never equals a
// Short, whatever their digits.
struct PhoneKey {
  enum class Kind { Tail, Short };
  Kind kind = Kind::Short;
  std::string digits;  // ASCII digits only

  friend bool operator==(const PhoneKey&, const PhoneKey&) = default;
};

struct PhoneKeyHash {
  size_t operator()(const PhoneKey& key) const;
};

// The key of a phone number, or none: for an empty number, one that starts
// with ";" or ",", one written with letters ("1-800-FLOWERS", "x89"), or one
// without digits. Anything after the first ";" or "," (an extension) is ignored.
std::optional<PhoneKey> phone_key(std::string_view number);

// The name chosen so far for one key, with what ranks it against rivals.
struct Candidate {
  std::string name;
  bool from_source = false;   // read from a database below "Sources"
  int64_t record_id = 0;      // Z_PK of the card
  size_t database_index = 0;  // position in the list of databases loaded

  friend bool operator==(const Candidate&, const Candidate&) = default;
};

struct ContactsIndex {
  std::unordered_map<PhoneKey, Candidate, PhoneKeyHash> phones;
  std::unordered_map<std::string, Candidate> emails;  // trimmed, lower-cased address
  size_t databases_read = 0;

  // Finds the databases of a Contacts data folder and loads them. A missing
  // folder, a file in its place or a folder without any database is `NoData`.
  static Result<ContactsIndex> load_dir(const std::filesystem::path& dir);

  // Loads the databases in the order given, which ranks them. An empty list
  // gives an empty index.
  static Result<ContactsIndex> load_from(const std::vector<std::filesystem::path>& paths);

  // The name for a handle's address: looked up among e-mail addresses when it
  // holds an "@", else by its phone key.
  std::optional<std::string> name_for_address(std::string_view address) const;
};

// Names every handle of `archive` that has no name yet and whose address the
// index knows; returns how many were named. Names already there stay.
size_t apply(const ContactsIndex& index, cv_model::Archive& archive);

}  // namespace cv_contacts
