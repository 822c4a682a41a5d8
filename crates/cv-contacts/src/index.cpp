/*
 * Turns Contacts databases into two lookup maps and answers name queries from them. Loading runs
 * from folder to path list to card rows; each row with a usable name becomes a candidate, its
 * address is normalised into a key, and the better-ranked candidate keeps that key. Lookups build
 * their keys with the same functions as loading, so a change to the normalisation must serve both
 * sides. The position of a path in the list takes part in the ranking, so the list's order
 * matters.
 */
#include "cv_contacts/index.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <tuple>
#include <utility>

#include "cv_contacts/store.hpp"
#include "unicode.hpp"

namespace cv_contacts {

namespace {

std::error_code errno_code(int value) { return {value, std::system_category()}; }

// An absent part and a blank one both come back empty, so card_name has a single condition to
// test.
std::string trimmed(const std::optional<std::string>& part) {
  return part ? std::string(unicode::trim(*part)) : std::string();
}

// First and last name, else the one of them given, else the nickname, else
// the organization; none when every part is blank.
std::optional<std::string> card_name(const store::CardAddress& card) {
  const std::string first = trimmed(card.first_name);
  const std::string last = trimmed(card.last_name);
  if (!first.empty() && !last.empty()) return first + " " + last;
  if (!first.empty()) return first;
  if (!last.empty()) return last;
  if (std::string nick = trimmed(card.nickname); !nick.empty()) return nick;
  if (std::string org = trimmed(card.organization); !org.empty()) return org;
  return std::nullopt;
}

std::string email_key(std::string_view address) { return unicode::lower(unicode::trim(address)); }

// Smaller ranks win, and false sorts before true: a top-level card (false, 90, 0) beats a source
// card (true, 3, 1) despite its larger record id.
auto rank(const Candidate& c) { return std::tuple(c.from_source, c.record_id, c.database_index); }

template <typename Map, typename Key>
void offer(Map& map, Key&& key, const Candidate& candidate) {
  // try_emplace leaves an existing entry alone, so the ranks decide. The strict comparison keeps
  // the present entry on a tie, as when one card lists the same number twice.
  auto [it, inserted] = map.try_emplace(std::forward<Key>(key), candidate);
  if (!inserted && rank(candidate) < rank(it->second)) it->second = candidate;
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// The entry names of `dir` (raw bytes, hidden ones too); none when it does not
// exist.
Result<std::vector<std::string>> list_names(const std::filesystem::path& dir) {
  std::unique_ptr<DIR, DirCloser> handle(::opendir(dir.c_str()));
  if (!handle) {
    // A missing folder is no failure here, so load_dir still works when there is only a top-level
    // database.
    if (errno == ENOENT) return std::vector<std::string>{};
    return cv_core::fail(store::classify_io(errno_code(errno)));
  }
  std::vector<std::string> names;
  for (;;) {
    // readdir returns null both at the end and on failure; only errno tells them apart, so it is
    // cleared before each call.
    errno = 0;
    const dirent* entry = ::readdir(handle.get());
    if (!entry) {
      if (errno != 0) return cv_core::fail(store::classify_io(errno_code(errno)));
      return names;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
  }
}

// Follows links. A failing stat counts as "not a folder", so load_dir skips that entry instead of
// failing.
bool is_folder(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == S_IFDIR;
}

}  // namespace

size_t PhoneKeyHash::operator()(const PhoneKey& key) const {
  const size_t h = std::hash<std::string>{}(key.digits);
  // Equal keys still hash alike, because the kind is part of equality.
  return key.kind == PhoneKey::Kind::Tail ? h : ~h;
}

std::optional<PhoneKey> phone_key(std::string_view number) {
  // Without a separator the search gives npos and the whole number is kept. "555-0100;5" leaves
  // "555-0100", which becomes the Short key 5550100.
  const std::string_view head = number.substr(0, number.find_first_of(";,"));
  if (head.empty()) return std::nullopt;
  // A number spelled with letters (1-800-FLOWERS, or an "x" extension) cannot
  // be matched digit for digit: better no name than a wrong one.
  if (unicode::has_alphabetic(head)) return std::nullopt;
  std::string digits;
  for (char c : head) {
    if (c >= '0' && c <= '9') digits += c;
  }
  if (digits.empty()) return std::nullopt;
  // Exactly ten digits already make a Tail. In the example below, 442079460958 and 02079460958
  // both end up as 2079460958.
  if (digits.size() < 10) return PhoneKey{PhoneKey::Kind::Short, std::move(digits)};
  // The last ten digits drop the country code and trunk prefix that one side
  // may carry and the other not (+44 20 7946 0958 against 020 7946 0958).
  return PhoneKey{PhoneKey::Kind::Tail, digits.substr(digits.size() - 10)};
}

Result<ContactsIndex> ContactsIndex::load_dir(const std::filesystem::path& dir) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return cv_core::fail(store::classify_io(errno_code(errno)));
  if ((st.st_mode & S_IFMT) != S_IFDIR) return cv_core::fail(Error::no_data());

  std::vector<std::filesystem::path> paths;
  CV_TRY(const bool top, store::is_file(dir / store::kDatabaseName));
  if (top) paths.push_back(dir / store::kDatabaseName);

  const std::filesystem::path sources = dir / "Sources";
  CV_TRY(std::vector<std::string> names, list_names(sources));
  // readdir promises no order, and these positions become the last tie-breaker between candidates,
  // so sorting keeps the result repeatable.
  std::stable_sort(names.begin(), names.end());
  for (const auto& name : names) {
    const std::filesystem::path folder = sources / name;
    if (!is_folder(folder)) continue;
    CV_TRY(const bool found, store::is_file(folder / store::kDatabaseName));
    if (found) paths.push_back(folder / store::kDatabaseName);
  }

  if (paths.empty()) return cv_core::fail(Error::no_data());
  return load_from(paths);
}

Result<ContactsIndex> ContactsIndex::load_from(const std::vector<std::filesystem::path>& paths) {
  ContactsIndex index;
  for (size_t i = 0; i < paths.size(); ++i) {
    const std::filesystem::path& path = paths[i];
    // For "X/Sources/A/AddressBook-v22.abcddb" the two parent steps give "X/Sources", whose last
    // part is "Sources".
    const bool from_source = path.parent_path().parent_path().filename().native() == "Sources";
    CV_TRY(const std::vector<store::CardAddress> cards, store::read_cards(path));
    for (const auto& card : cards) {
      std::optional<std::string> name = card_name(card);
      if (!name) continue;
      const Candidate candidate{std::move(*name), from_source, card.record_id, i};
      if (card.kind == store::AddressKind::Phone) {
        if (auto key = phone_key(card.address)) offer(index.phones, std::move(*key), candidate);
      } else {
        if (std::string key = email_key(card.address); !key.empty()) {
          offer(index.emails, std::move(key), candidate);
        }
      }
    }
    ++index.databases_read;
  }
  return index;
}

std::optional<std::string> ContactsIndex::name_for_address(std::string_view address) const {
  // This test picks the map by the address alone, whereas loading goes by the kind of row.
  if (address.find('@') != std::string_view::npos) {
    const std::string key = email_key(address);
    if (key.empty()) return std::nullopt;
    if (auto it = emails.find(key); it != emails.end()) return it->second.name;
    return std::nullopt;
  }
  const auto key = phone_key(address);
  if (!key) return std::nullopt;
  if (auto it = phones.find(*key); it != phones.end()) return it->second.name;
  return std::nullopt;
}

}  // namespace cv_contacts
