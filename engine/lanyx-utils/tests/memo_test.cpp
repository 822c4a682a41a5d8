// The memoisation framework, with a small world of named files as the
// tracked input and a deduplicating warning log as the mutable one.
#include "lanyx_utils/memo.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace lanyx_utils::memo {
namespace {

struct Files;
struct FilesCall {
  std::string name;
  u128 replay(const Files& files) const;
  template <class H>
  void hash_into(H& h) const {
    h.write_discriminant(0);
    h.write_str(name);
  }
};

struct Files {
  using Call = FilesCall;
  std::map<std::string, std::string> files;
  std::optional<std::string> read(const std::string& name) const {
    auto it = files.find(name);
    if (it == files.end()) return std::nullopt;
    return it->second;
  }
};

u128 FilesCall::replay(const Files& files) const { return hash::hash128(files.read(name)); }

// The tracked surface of Files.
std::optional<std::string> read(Tracked<Files> files, const std::string& name) {
  return files.record(FilesCall{name}, files.untracked().read(name));
}

struct Log;
struct LogCall {
  std::string warning;
  void apply(Log& log) const;
  template <class H>
  void hash_into(H& h) const {
    h.write_discriminant(0);
    h.write_str(warning);
  }
};

// Keeps each warning once, in order of first occurrence.
struct Log {
  using Call = LogCall;
  std::vector<std::string> warnings;
  std::set<std::string> seen;
  void warn(const std::string& w) {
    if (seen.insert(w).second) warnings.push_back(w);
  }
};

void LogCall::apply(Log& log) const { log.warn(warning); }

void warn(TrackedMut<Log> log, const std::string& w) { log.apply(LogCall{w}); }

std::vector<std::string> split(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Memoised: the number of words in one file; warns about missing or empty files.
std::atomic<int> g_count_runs{0};
Cache<int, Tracked<Files>, TrackedMut<Log>, std::string> g_count_cache("word_count");

int word_count_impl(Tracked<Files> files, TrackedMut<Log> log, std::string name) {
  ++g_count_runs;
  auto text = read(files, name);
  if (!text) {
    warn(log, "missing " + name);
    return 0;
  }
  int n = int(split(*text).size());
  if (n == 0) warn(log, "empty " + name);
  return n;
}

int word_count(Tracked<Files> files, TrackedMut<Log> log, std::string name) {
  return g_count_cache.call(word_count_impl, files, log, std::move(name));
}

// Memoised: the total over the files listed in "index"; calls word_count.
std::atomic<int> g_total_runs{0};
Cache<int, Tracked<Files>, TrackedMut<Log>> g_total_cache("total");

int total_impl(Tracked<Files> files, TrackedMut<Log> log) {
  ++g_total_runs;
  int sum = 0;
  for (const std::string& name : split(read(files, "index").value_or(""))) sum += word_count(files, log, name);
  return sum;
}

int total(Tracked<Files> files, TrackedMut<Log> log) { return g_total_cache.call(total_impl, files, log); }

// The same total through a cache that keeps nothing made while warming.
Cache<int, Tracked<Files>, TrackedMut<Log>> g_warmed_total_cache("warmed total", WhileWarming::Skip);
int warmed_total(Tracked<Files> files, TrackedMut<Log> log) {
  return g_warmed_total_cache.call(total_impl, files, log);
}

class Memo : public ::testing::Test {
 protected:
  void SetUp() override {
    set_enabled(true);
    keep_on_hit();
    evict(0);
    g_count_runs = 0;
    g_total_runs = 0;
  }
  void TearDown() override {
    set_enabled(true);
    keep_on_hit();
    evict(0);
  }
  Files files{{{"index", "a b c"}, {"a", "one two three"}, {"b", "four"}, {"c", ""}}};
};

TEST_F(Memo, HitsUntilAnAnswerItReadChanges) {
  Log log;
  EXPECT_EQ(word_count(files, log, "a"), 3);
  EXPECT_EQ(word_count(files, log, "a"), 3);
  EXPECT_EQ(g_count_runs, 1);

  files.files["b"] = "changed but never read by the cached call";
  EXPECT_EQ(word_count(files, log, "a"), 3);
  EXPECT_EQ(g_count_runs, 1);

  Files copy = files;  // another world with the same answers
  EXPECT_EQ(word_count(copy, log, "a"), 3);
  EXPECT_EQ(g_count_runs, 1);

  files.files["a"] = "just two";
  EXPECT_EQ(word_count(files, log, "a"), 2);
  EXPECT_EQ(g_count_runs, 2);
  EXPECT_EQ(word_count(copy, log, "a"), 3) << "the older entry is still valid for the older world";
  EXPECT_EQ(g_count_runs, 2);

  EXPECT_EQ(word_count(files, log, "b"), 8) << "another plain argument is another key";
  EXPECT_EQ(g_count_runs, 3);
}

// Memoised: the words of "x" in two worlds, the first world's first.
std::atomic<int> g_pair_runs{0};
Cache<std::string, Tracked<Files>, Tracked<Files>> g_pair_cache("pair");

std::string pair_of(Tracked<Files> first, Tracked<Files> second) {
  return g_pair_cache.call(
      [](Tracked<Files> a, Tracked<Files> b) {
        ++g_pair_runs;
        return read(a, "x").value_or("-") + "/" + read(b, "x").value_or("-");
      },
      first, second);
}

TEST_F(Memo, CandidatesOfOneKeyAreCheckedAgainstEachTrackedInputApart) {
  // Entries of one key share the answers replayed on one caller's input
  // while they are checked; the same call on another input is another answer.
  g_pair_runs = 0;
  Files one{{{"x", "1"}}}, two{{{"x", "2"}}}, three{{{"x", "3"}}};
  EXPECT_EQ(pair_of(one, two), "1/2");
  EXPECT_EQ(pair_of(two, one), "2/1");
  EXPECT_EQ(pair_of(one, one), "1/1");
  EXPECT_EQ(g_pair_runs, 3);
  EXPECT_EQ(g_pair_cache.size(), 3u) << "one key, three candidates";

  EXPECT_EQ(pair_of(two, one), "2/1");
  EXPECT_EQ(pair_of(one, two), "1/2");
  EXPECT_EQ(pair_of(one, one), "1/1");
  Files other_one{{{"x", "1"}}};
  EXPECT_EQ(pair_of(other_one, two), "1/2") << "a world with the same answers hits too";
  EXPECT_EQ(g_pair_runs, 3);

  EXPECT_EQ(pair_of(two, three), "2/3");
  EXPECT_EQ(g_pair_runs, 4);
}

TEST_F(Memo, HitsReplayTheSinkWithItsDeduplication) {
  Log first;
  EXPECT_EQ(word_count(files, first, "missing"), 0);
  EXPECT_EQ(first.warnings, std::vector<std::string>{"missing missing"});

  Log second;
  EXPECT_EQ(word_count(files, second, "missing"), 0);
  EXPECT_EQ(g_count_runs, 1);
  EXPECT_EQ(second.warnings, first.warnings) << "a hit has the same effect on the sink";

  word_count(files, second, "missing");
  EXPECT_EQ(second.warnings.size(), 1u) << "replayed warnings go through the sink's deduplication";
}

TEST_F(Memo, InnerCallsPropagateIntoTheOuterCallOnMiss) {
  Log log;
  EXPECT_EQ(total(files, log), 4);
  EXPECT_EQ(log.warnings, std::vector<std::string>{"empty c"});
  EXPECT_EQ(g_total_runs, 1);
  EXPECT_EQ(g_count_runs, 3);

  // "b" is read only inside the inner call; the outer entry depends on it.
  files.files["b"] = "four five";
  EXPECT_EQ(total(files, log), 5);
  EXPECT_EQ(g_total_runs, 2);
  EXPECT_EQ(g_count_runs, 4) << "a and c still hit";

  // An outer hit replays the warnings the inner call made.
  Log fresh;
  EXPECT_EQ(total(files, fresh), 5);
  EXPECT_EQ(g_total_runs, 2);
  EXPECT_EQ(fresh.warnings, std::vector<std::string>{"empty c"});
}

TEST_F(Memo, InnerHitsPropagateIntoTheOuterCall) {
  Log warm;
  for (const char* name : {"a", "b", "c"}) word_count(files, warm, name);
  ASSERT_EQ(g_count_runs, 3);

  Log log;
  EXPECT_EQ(total(files, log), 4);
  EXPECT_EQ(g_count_runs, 3) << "every inner call hit";
  EXPECT_EQ(log.warnings, std::vector<std::string>{"empty c"});

  // The outer entry recorded the inner entries' reads and mutations.
  Log fresh;
  EXPECT_EQ(total(files, fresh), 4);
  EXPECT_EQ(g_total_runs, 1);
  EXPECT_EQ(fresh.warnings, std::vector<std::string>{"empty c"});

  files.files["c"] = "now full";
  Log after;
  EXPECT_EQ(total(files, after), 6);
  EXPECT_EQ(g_total_runs, 2);
  EXPECT_TRUE(after.warnings.empty());
}

// Memoised: warns before and after counting two files, each counted
// through its own memoised call.
Cache<int, Tracked<Files>, TrackedMut<Log>, std::string> g_bracket_cache("bracket");
int bracket(Tracked<Files> files, TrackedMut<Log> log, std::string tag) {
  return g_bracket_cache.call(
      [](Tracked<Files> f, TrackedMut<Log> l, std::string t) {
        warn(l, "open " + t);
        int n = word_count(f, l, "x") + word_count(f, l, "y");
        warn(l, "close " + t);
        return n;
      },
      files, log, std::move(tag));
}

std::vector<std::string> warnings_of(const TrackedMut<Log>::Constraint& c) {
  std::vector<std::string> out;
  for (const LogCall& call : c.calls()) out.push_back(call.warning);
  return out;
}

TEST_F(Memo, MutationsKeepTheirOrderThroughNestedEntries) {
  // An outer call's own mutations and those of its inner calls, hit or
  // missed, reach every enclosing constraint and every replay in the order
  // they were made.
  const std::vector<std::string> order = {"open t", "missing x", "missing y", "close t"};
  Log warm;
  word_count(files, warm, "y");  // one inner entry exists, the other not
  for (int round = 0; round < 2; ++round) {
    Log log;
    TrackedMut<Log>::Constraint recorded;
    EXPECT_EQ(bracket(files, TrackedMut<Log>(log, &recorded), "t"), 0);
    EXPECT_EQ(log.warnings, order) << "round " << round;
    EXPECT_EQ(warnings_of(recorded), order) << "round " << round;
    // Around the recorded constraint, another one learns the same calls.
    TrackedMut<Log>::Constraint outer;
    outer.push(LogCall{"first"});
    outer.extend(recorded.take());
    outer.push(LogCall{"last"});
    std::vector<std::string> around = {"first"};
    around.insert(around.end(), order.begin(), order.end());
    around.push_back("last");
    EXPECT_EQ(warnings_of(outer), around);
    EXPECT_EQ(outer.size(), around.size());
    EXPECT_EQ(recorded.size(), 0u) << "taken";
  }
  EXPECT_EQ(g_count_runs, 2) << "y once warming, x once";
}

// A set of marks, made again to no effect: its calls are idempotent.
struct Marks;
struct MarkCall {
  static constexpr bool kIdempotent = true;
  int mark = 0;
  void apply(Marks& marks) const;
  template <class H>
  void hash_into(H& h) const {
    h.write_discriminant(0);
    h.write_i64(mark);
  }
};
struct Marks {
  using Call = MarkCall;
  std::set<int> marks;
};
void MarkCall::apply(Marks& marks) const { marks.marks.insert(mark); }

// Memoised: marks its depth, then asks the level below four times over, all
// but the first answered from the cache.
Cache<int, TrackedMut<Marks>, int> g_level_cache("marks level");
int level(TrackedMut<Marks> marks, int depth) {
  return g_level_cache.call(
      [](TrackedMut<Marks> m, int d) {
        m.apply(MarkCall{d});
        int n = 1;
        for (int i = 0; d > 0 && i < 4; ++i) n += level(m, d - 1);
        return n;
      },
      marks, depth);
}

TEST_F(Memo, IdempotentCallsAreKeptOnceThroughNestedReplays) {
  // Each level holds the runs of the one below once, not once per replay:
  // otherwise the outermost would hold 4^8 copies of the innermost.
  Marks marks;
  TrackedMut<Marks>::Constraint recorded;
  EXPECT_EQ(level(TrackedMut<Marks>(marks, &recorded), 8), (262144 - 1) / 3);
  EXPECT_EQ(marks.marks.size(), 9u);
  EXPECT_EQ(recorded.size(), 9u) << "each mark once";
  // A hit on the outermost level makes every mark all the same.
  Marks again;
  TrackedMut<Marks>::Constraint replayed;
  level(TrackedMut<Marks>(again, &replayed), 8);
  EXPECT_EQ(again.marks, marks.marks);
  EXPECT_EQ(replayed.size(), 9u);
}

TEST_F(Memo, OuterConstraintsSeeCallsOfACallerThatRecords) {
  // A recording caller (as the compile pipeline's convergence check is)
  // learns every call made below it, hit or miss.
  Tracked<Files>::Constraint reads;
  TrackedMut<Log>::Constraint writes;
  Log log;
  for (int round = 0; round < 2; ++round) {
    Tracked<Files>::Constraint round_reads;
    TrackedMut<Log>::Constraint round_writes;
    total(Tracked<Files>(files, &round_reads), TrackedMut<Log>(log, &round_writes));
    EXPECT_EQ(round_reads.size(), 4u) << "index, a, b, c (round " << round << ")";
    EXPECT_EQ(round_writes.size(), 1u) << round;
    EXPECT_TRUE(round_reads.validate(files));
  }
  files.files["a"] = "x";
  Tracked<Files>::Constraint stale;
  total(Tracked<Files>(files, &stale), log);
  EXPECT_TRUE(stale.validate(files));
  Files old = files;
  old.files["a"] = "one two three";
  EXPECT_FALSE(stale.validate(old));
}

TEST_F(Memo, WarmingKeepsOnlyTheEntriesOfCachesThatStoreWhileWarming) {
  {
    Warming warming;
    EXPECT_TRUE(memo::warming());
    {
      Warming nested;
    }
    EXPECT_TRUE(memo::warming()) << "a nested scope leaves its outer one open";
    Log log;
    EXPECT_EQ(warmed_total(files, log), 4);
    EXPECT_EQ(log.warnings, std::vector<std::string>{"empty c"}) << "effects reach the caller all the same";
    EXPECT_EQ(warmed_total(files, log), 4);
    EXPECT_EQ(g_total_runs, 2) << "the skipping cache kept nothing";
    EXPECT_EQ(g_count_runs, 3) << "the inner cache kept its entries";
  }
  EXPECT_FALSE(memo::warming());

  // Outside the scope the inner entries serve, and the outer one is kept.
  Log log;
  EXPECT_EQ(warmed_total(files, log), 4);
  EXPECT_EQ(warmed_total(files, log), 4);
  EXPECT_EQ(g_total_runs, 3);
  EXPECT_EQ(g_count_runs, 3);
  EXPECT_EQ(log.warnings, std::vector<std::string>{"empty c"});

  // Another thread is not warming.
  Warming here;
  bool elsewhere = true;
  std::thread([&] { elsewhere = memo::warming(); }).join();
  EXPECT_FALSE(elsewhere);
}

// A caller tells a call answered wholly from the cache by this thread's
// misses: each run of a memoised function counts, nested ones too, hits do
// not, and another thread's runs are its own.
TEST_F(Memo, MissesAreCountedPerThread) {
  Log log;
  size_t before = misses_on_this_thread();
  EXPECT_EQ(total(files, log), 4);
  EXPECT_EQ(misses_on_this_thread() - before, 4u) << "the total and its three counts";
  before = misses_on_this_thread();
  EXPECT_EQ(total(files, log), 4);
  EXPECT_EQ(misses_on_this_thread(), before);
  files.files["b"] = "four five";
  EXPECT_EQ(total(files, log), 5);
  EXPECT_EQ(misses_on_this_thread() - before, 2u) << "the total and the changed count";
  before = misses_on_this_thread();
  std::thread([&] {
    Log other;
    Files fresh{{{"index", "z"}, {"z", "one"}}};
    EXPECT_EQ(total(fresh, other), 1);
  }).join();
  EXPECT_EQ(misses_on_this_thread(), before);
}

TEST_F(Memo, EvictionByAge) {
  Log log;
  word_count(files, log, "a");
  word_count(files, log, "b");
  EXPECT_EQ(g_count_cache.size(), 2u);

  evict(2);                     // ages 1
  evict(2);                     // ages 2
  word_count(files, log, "a");  // hit: a's age back to 0
  EXPECT_EQ(g_count_runs, 2);
  evict(2);  // a 1, b 3: b goes
  EXPECT_EQ(g_count_cache.size(), 1u);
  word_count(files, log, "a");
  EXPECT_EQ(g_count_runs, 2);

  evict(0);
  EXPECT_EQ(g_count_cache.size(), 0u);
  EXPECT_EQ(g_total_cache.size(), 0u);
  word_count(files, log, "a");
  EXPECT_EQ(g_count_runs, 3);

  // Freed in the background, dropped at once: the caches are empty on return.
  for (int i = 0; i < 10000; ++i) word_count(files, log, "f" + std::to_string(i));
  evict_in_background(0);
  EXPECT_EQ(g_count_cache.size(), 0u);
  word_count(files, log, "a");
  EXPECT_EQ(g_count_runs, 10004);
  evict_in_background(1);  // waits for the freeing before, keeps "a"
  word_count(files, log, "a");
  EXPECT_EQ(g_count_runs, 10004);
}

// The same sequence of calls and edits with memoisation on and off gives the
// same results and the same sink contents.
TEST_F(Memo, OnAndOffAgree) {
  auto scenario = [](bool on) {
    set_enabled(on);
    evict(0);
    Files f{{{"index", "a b missing"}, {"a", "1 2"}, {"b", ""}}};
    std::vector<std::string> trace;
    auto step = [&](int value, const Log& log) {
      std::string line = std::to_string(value);
      for (const auto& w : log.warnings) line += "|" + w;
      trace.push_back(line);
    };
    for (int round = 0; round < 3; ++round) {
      Log log;
      step(total(f, log), log);
      step(word_count(f, log, "a"), log);
      step(total(f, log), log);
      if (round == 0) f.files["b"] = "x y z";
      if (round == 1) f.files["index"] = "a a";
    }
    return trace;
  };
  g_total_runs = 0;
  auto with_memo = scenario(true);
  int runs_on = g_total_runs.exchange(0);
  auto without_memo = scenario(false);
  int runs_off = g_total_runs.load();
  EXPECT_EQ(with_memo, without_memo);
  EXPECT_LT(runs_on, runs_off);
}

TEST_F(Memo, ConcurrentCallersAndParallelRecording) {
  // A memoised function whose parallel jobs record into one constraint.
  static Cache<int, Tracked<Files>, std::vector<std::string>> parallel_cache("parallel");
  static std::atomic<int> runs{0};
  auto parallel_sum = [](Tracked<Files> f, std::vector<std::string> names) {
    ++runs;
    std::vector<int> out(names.size());
    std::vector<std::thread> jobs;
    for (size_t i = 0; i < names.size(); ++i) {
      jobs.emplace_back([&, i] { out[i] = int(split(read(f, names[i]).value_or("")).size()); });
    }
    for (auto& j : jobs) j.join();
    int sum = 0;
    for (int v : out) sum += v;
    return sum;
  };
  std::vector<std::string> names = {"a", "b", "c", "index"};
  std::vector<std::thread> callers;
  std::vector<int> results(8);
  std::vector<Log> logs(8);
  for (int t = 0; t < 8; ++t) {
    callers.emplace_back([&, t] {
      results[size_t(t)] = parallel_cache.call(parallel_sum, files, names) + total(files, logs[size_t(t)]);
    });
  }
  for (auto& c : callers) c.join();
  for (int t = 0; t < 8; ++t) {
    EXPECT_EQ(results[size_t(t)], 7 + 4);
    EXPECT_EQ(logs[size_t(t)].warnings, std::vector<std::string>{"empty c"});
  }
  int before = runs;
  files.files["b"] = "b b";
  EXPECT_EQ(parallel_cache.call(parallel_sum, files, names), 8) << "every job's read was recorded";
  EXPECT_EQ(runs, before + 1);
}

// A place with one call of no arguments, like a locator's resolution: its
// answers index the entries of a key.
struct Place;
struct PlaceCall {
  static constexpr bool kIndexes = true;
  u128 replay(const Place& p) const;
  template <class H>
  void hash_into(H& h) const {
    h.write_discriminant(0);
  }
};
struct Place {
  using Call = PlaceCall;
  int at = 0;
};
std::atomic<int> g_place_replays{0};
u128 PlaceCall::replay(const Place& p) const {
  ++g_place_replays;
  return hash::hash128(p.at);
}
int where(Tracked<Place> place) { return place.record(PlaceCall{}, place.untracked().at); }

std::atomic<int> g_label_runs{0};
Cache<std::string, Tracked<Files>, Tracked<Place>, std::string> g_label_cache("label");

// One key ("page"); the entry of each place reads its number from the files,
// except at place 0, which never asks where it is.
std::string label(Tracked<Files> files, Tracked<Place> place) {
  return g_label_cache.call(
      [](Tracked<Files> f, Tracked<Place> p, std::string prefix) {
        ++g_label_runs;
        std::string n = read(f, "n").value_or("?");
        if (p.untracked().at == 0) return prefix + " " + n;
        return prefix + " " + std::to_string(where(p)) + " of " + n;
      },
      files, place, std::string("page"));
}

TEST_F(Memo, AnIndexedInputNarrowsTheCandidatesOfAKeyToThoseOfItsAnswer) {
  g_label_runs = 0;
  Files files{{{"n", "500"}}};
  for (int at = 1; at <= 500; ++at) EXPECT_EQ(label(files, Place{at}), "page " + std::to_string(at) + " of 500");
  EXPECT_EQ(g_label_runs, 500);
  EXPECT_EQ(g_label_cache.size(), 500u) << "one key, an entry per place";
  // Enough entries that eviction frees them on several threads.
  Files many{{{"n", "many"}}};
  for (int at = 1; at <= 8000; ++at) label(many, Place{at});
  EXPECT_EQ(g_label_runs, 8500);
  evict(0);
  EXPECT_EQ(g_label_cache.size(), 0u);
  g_label_runs = 0;
  for (int at = 1; at <= 500; ++at) label(files, Place{at});
  EXPECT_EQ(g_label_runs, 500);

  // A lookup replays the index's call once and checks the one entry with its
  // answer: no other entry's calls are replayed.
  g_place_replays = 0;
  EXPECT_EQ(label(files, Place{250}), "page 250 of 500");
  EXPECT_EQ(g_label_runs, 500);
  EXPECT_LE(g_place_replays, 2) << "the probe, and the hit's own check";

  // The other tracked input still decides: a changed answer misses.
  Files more{{{"n", "501"}}};
  EXPECT_EQ(label(more, Place{250}), "page 250 of 501");
  EXPECT_EQ(g_label_runs, 501);

  // An entry that never asked where it is serves every place whose own entry
  // does not hold, in the order entries were stored.
  EXPECT_EQ(label(files, Place{0}), "page 500");
  EXPECT_EQ(g_label_runs, 502);
  Files other{{{"n", "7"}}};
  EXPECT_EQ(label(other, Place{0}), "page 7");
  EXPECT_EQ(label(other, Place{0}), "page 7");
  EXPECT_EQ(g_label_runs, 503);

}

TEST_F(Memo, AKeyWithFewEntriesChecksThemInTheOrderTheyWereStored) {
  // Too few entries for an index: candidates are told apart by the answer
  // each recorded, in the order of storing, as an index would.
  g_label_runs = 0;
  Files files{{{"n", "3"}}};
  Place one{1}, two{2}, five{5};
  EXPECT_EQ(label(files, one), "page 1 of 3");
  EXPECT_EQ(label(files, two), "page 2 of 3");
  EXPECT_EQ(label(files, Place{0}), "page 3");
  EXPECT_EQ(g_label_runs, 3);

  // A hit hands the caller the index's call, where the entry made it.
  Tracked<Place>::Constraint asked;
  EXPECT_EQ(label(files, Tracked<Place>(two, &asked)), "page 2 of 3") << "its own entry came first";
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_TRUE(asked.validate(two));
  EXPECT_FALSE(asked.validate(five));
  Tracked<Place>::Constraint never;
  EXPECT_EQ(label(files, Tracked<Place>(five, &never)), "page 3") << "served by the entry that never asked";
  EXPECT_EQ(never.size(), 0u);
  EXPECT_EQ(g_label_runs, 3);

  // Evicting some entries of the key leaves the others found as before.
  evict(1);
  EXPECT_EQ(label(files, one), "page 1 of 3");
  evict(1);
  EXPECT_EQ(g_label_cache.size(), 1u);
  EXPECT_EQ(label(files, one), "page 1 of 3");
  EXPECT_EQ(label(files, five), "page 5 of 3");
  EXPECT_EQ(g_label_runs, 4);
}

TEST_F(Memo, ATakingCacheHandsAnEntryOutOnceAndKeepsTheLastAnsweredAside) {
  Log log;
  word_count(files, log, "c");
  for (int i = 0; i < 40; ++i) word_count(files, log, "f" + std::to_string(i));
  ASSERT_EQ(g_count_runs, 41);
  take_on_hit({"word_count"});

  // A hit replays the entry's effects as before; the entry is then aside.
  Log first;
  EXPECT_EQ(word_count(files, first, "c"), 0);
  EXPECT_EQ(first.warnings, std::vector<std::string>{"empty c"});
  Log again;
  EXPECT_EQ(word_count(files, again, "c"), 0) << "asked again soon: still found";
  EXPECT_EQ(again.warnings, std::vector<std::string>{"empty c"});
  EXPECT_EQ(g_count_runs, 41);
  EXPECT_EQ(g_count_cache.size(), 41u);

  // Only the last answered stay: "c" answered again stays, "f0" leaves.
  for (int i = 0; i < 31; ++i) word_count(files, log, "f" + std::to_string(i));
  word_count(files, log, "c");
  word_count(files, log, "f31");
  EXPECT_EQ(g_count_cache.size(), 40u);
  EXPECT_EQ(g_count_runs, 41);
  word_count(files, log, "c");
  EXPECT_EQ(g_count_runs, 41);
  Log later;
  EXPECT_EQ(word_count(files, later, "f0"), 0) << "asked after it left: run again";
  EXPECT_EQ(later.warnings, std::vector<std::string>{"missing f0"});
  EXPECT_EQ(g_count_runs, 42);
  EXPECT_EQ(g_count_cache.size(), 41u) << "the new entry is stored, not taken";

  // Caches of other names keep their entries ("a" and "b" are stored here).
  total(files, log);
  total(files, log);
  EXPECT_EQ(g_total_runs, 1);
  EXPECT_EQ(g_total_cache.size(), 1u);
  EXPECT_EQ(g_count_runs, 44);
  EXPECT_EQ(g_count_cache.size(), 43u);

  // Keeping again lets go of those aside; hits leave entries in place.
  keep_on_hit();
  EXPECT_EQ(g_count_cache.size(), 11u);
  for (int i = 32; i < 40; ++i) word_count(files, log, "f" + std::to_string(i));
  EXPECT_EQ(g_count_cache.size(), 11u);
  EXPECT_EQ(g_count_runs, 44);
}

TEST_F(Memo, ATakingCacheCanKeepWhatItsMissesMakeOnlyAside) {
  Log log;
  take_on_hit({"word_count"}, MadeEntries::Aside);
  for (int i = 0; i < 40; ++i) word_count(files, log, "f" + std::to_string(i));
  EXPECT_EQ(g_count_runs, 40);
  EXPECT_EQ(g_count_cache.size(), 32u) << "only the last made stay, aside";
  word_count(files, log, "f39");
  word_count(files, log, "f8");
  EXPECT_EQ(g_count_runs, 40) << "made lately: found";
  Log later;
  EXPECT_EQ(word_count(files, later, "f0"), 0);
  EXPECT_EQ(later.warnings, std::vector<std::string>{"missing f0"}) << "run again, the same";
  EXPECT_EQ(g_count_runs, 41);
  EXPECT_EQ(g_count_cache.size(), 32u);

  // Made ahead of time, for a pass yet to ask: stored, and handed out once.
  {
    Warming warming;
    for (int i = 100; i < 140; ++i) word_count(files, log, "f" + std::to_string(i));
  }
  EXPECT_EQ(g_count_cache.size(), 72u);
  for (int i = 100; i < 140; ++i) word_count(files, log, "f" + std::to_string(i));
  EXPECT_EQ(g_count_runs, 81) << "all found";
  EXPECT_EQ(g_count_cache.size(), 32u);

  // Stored again from here on: what a miss makes stays.
  take_on_hit({"word_count"});
  for (int i = 40; i < 80; ++i) word_count(files, log, "f" + std::to_string(i));
  EXPECT_EQ(g_count_cache.size(), 72u);
  keep_on_hit();
  EXPECT_EQ(g_count_cache.size(), 40u) << "those aside go";
}

// Within a `KeepingHits` scope a taking cache keeps what it finds, and
// stores what it makes beyond the few it keeps aside; outside it takes again.
TEST_F(Memo, ATakingCacheKeepsWhatItFindsAndMakesWhileKeepingHits) {
  Log log;
  word_count(files, log, "c");
  take_on_hit({"word_count"}, MadeEntries::Aside);
  {
    KeepingHits keeping;
    EXPECT_TRUE(keeping_hits());
    for (int i = 0; i < 40; ++i) word_count(files, log, "f" + std::to_string(i));
    for (int round = 0; round < 2; ++round) {
      word_count(files, log, "c");
      for (int i = 0; i < 40; ++i) word_count(files, log, "f" + std::to_string(i));
    }
    EXPECT_EQ(g_count_runs, 41) << "every later ask found what the first made or found";
    EXPECT_EQ(g_count_cache.size(), 41u);
  }
  EXPECT_FALSE(keeping_hits());
  // Stored, the scope's entries outlast it, and are taken on their next hit.
  Log again;
  EXPECT_EQ(word_count(files, again, "f0"), 0);
  EXPECT_EQ(again.warnings, std::vector<std::string>{"missing f0"});
  EXPECT_EQ(g_count_runs, 41);
  for (int i = 1; i < 40; ++i) word_count(files, log, "f" + std::to_string(i));
  word_count(files, log, "c");
  EXPECT_EQ(g_count_runs, 41);
  EXPECT_EQ(g_count_cache.size(), 32u) << "taken: only the last answered stay, aside";
}

// A cache first used after `take_on_hit` named it takes as well.
int g_late_runs = 0;
int late_square(int x) {
  static Cache<int, int> cache("late_square");
  return cache.call(
      [](int v) {
        ++g_late_runs;
        return v * v;
      },
      x);
}

TEST_F(Memo, ACacheMadeAfterItWasNamedTakesToo) {
  take_on_hit({"late_square"}, MadeEntries::Aside);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(late_square(i), i * i);
  EXPECT_EQ(late_square(39), 39 * 39);
  EXPECT_EQ(g_late_runs, 40);
  EXPECT_EQ(late_square(0), 0);
  EXPECT_EQ(g_late_runs, 41) << "it kept only the last made";
}

TEST_F(Memo, ATakingCacheDropsTheEntriesOfAKeyThatAMissFoundNotToHold) {
  Log log;
  Files older = files;
  word_count(older, log, "a");
  files.files["a"] = "just two";
  word_count(files, log, "a");
  EXPECT_EQ(g_count_cache.size(), 2u) << "kept: each holds for one world";

  take_on_hit({"word_count"});
  Files newest = files;
  newest.files["a"] = "one";
  EXPECT_EQ(word_count(newest, log, "a"), 1);
  EXPECT_EQ(g_count_runs, 3);
  EXPECT_EQ(g_count_cache.size(), 1u) << "both failed the miss: only its own entry stays";
  EXPECT_EQ(word_count(older, log, "a"), 3) << "an older world is laid out again, the same";
  EXPECT_EQ(g_count_runs, 4);
}

TEST_F(Memo, AnEntryAsideIsFoundThroughItsIndexAnswerAlone) {
  g_label_runs = 0;
  Files files{{{"n", "9"}}};
  label(files, Place{2});
  label(files, Place{0});
  take_on_hit({"label"});
  EXPECT_EQ(label(files, Place{2}), "page 2 of 9");
  EXPECT_EQ(label(files, Place{0}), "page 9");
  EXPECT_EQ(g_label_runs, 2);
  // The key's bucket is gone; those aside still answer their own place.
  EXPECT_EQ(label(files, Place{2}), "page 2 of 9");
  EXPECT_EQ(label(files, Place{3}), "page 9") << "the entry that never asked serves another place";
  EXPECT_EQ(g_label_runs, 2);
  Files other{{{"n", "4"}}};
  EXPECT_EQ(label(other, Place{3}), "page 3 of 4");
  EXPECT_EQ(g_label_runs, 3);
}

// Files "f0" to "f63", each of i % 7 words.
Files files_of_many_sizes() {
  Files many;
  for (int i = 0; i < 64; ++i) {
    std::string& text = many.files["f" + std::to_string(i)];
    for (int w = 0; w < i % 7; ++w) text += "w ";
  }
  return many;
}

// Callers on `threads` threads ask for every file twenty times, each in an
// order of its own, with a log of their own: the answers `ask` found wrong,
// and the logs that did not get the warning of every empty file.
template <class F>
int wrong_answers(int threads, F ask) {
  std::vector<std::thread> running;
  std::atomic<int> wrong{0};
  for (int t = 0; t < threads; ++t) {
    running.emplace_back([&, t] {
      Log own;
      for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < 64; ++i) {
          int k = (i * 7 + t * 13 + round) % 64;
          if (!ask(own, k)) ++wrong;
        }
      }
      if (own.warnings.size() != 64 / 7 + 1) ++wrong;  // the files of i % 7 == 0
    });
  }
  for (auto& th : running) th.join();
  return wrong;
}

TEST_F(Memo, ConcurrentCallersOfATakingCacheGetTheSameAnswers) {
  Files many = files_of_many_sizes();
  Log log;
  for (int i = 0; i < 64; ++i) word_count(many, log, "f" + std::to_string(i));
  take_on_hit({"word_count"});
  EXPECT_EQ(wrong_answers(8, [&](Log& own, int k) { return word_count(many, own, "f" + std::to_string(k)) == k % 7; }),
            0);
}

// Records moved while other threads look them up, take them and replay
// their effects: every answer stays, every entry still found is found whole,
// and one a caller holds is never replaced under it.
TEST_F(Memo, RecordsMovedWhileCallersTakeThemKeepTheirAnswers) {
  g_label_runs = 0;
  Files many = files_of_many_sizes();
  many.files["n"] = "64";
  Log log;
  for (int i = 0; i < 64; ++i) {
    word_count(many, log, "f" + std::to_string(i));
    label(many, Place{i + 1});
  }
  detail::compact_caches(true);
  EXPECT_EQ(g_count_runs, 64);
  EXPECT_EQ(g_count_cache.size(), 64u);
  Log replayed;
  EXPECT_EQ(word_count(many, replayed, "f0"), 0);
  EXPECT_EQ(replayed.warnings, std::vector<std::string>{"empty f0"}) << "the effects moved with the entry";
  EXPECT_EQ(label(many, Place{5}), "page 5 of 64") << "and the index's answer";
  EXPECT_EQ(g_count_runs, 64);
  EXPECT_EQ(g_label_runs, 64);

  take_on_hit({"word_count", "label"});
  std::atomic<bool> done{false};
  std::thread mover([&] {
    while (!done.load()) detail::compact_caches(true);
  });
  int wrong = wrong_answers(6, [&](Log& own, int k) {
    return word_count(many, own, "f" + std::to_string(k)) == k % 7 &&
           label(many, Place{k + 1}) == "page " + std::to_string(k + 1) + " of 64";
  });
  done = true;
  mover.join();
  EXPECT_EQ(wrong, 0);
}

TEST(MemoTracked, UntrackedReferencesRecordNothing) {
  Files files{{{"a", "x"}}};
  Tracked<Files> plain(files);
  EXPECT_FALSE(plain.is_recording());
  EXPECT_EQ(read(plain, "a"), "x");
  Tracked<Files>::Constraint c;
  read(Tracked<Files>(files, &c), "a");
  read(Tracked<Files>(files, &c), "a");
  EXPECT_EQ(c.size(), 1u) << "the same call is recorded once";

  // Past the few calls a scan tells apart, and after the constraint is done.
  Files many;
  for (int i = 0; i < 40; ++i) many.files["f" + std::to_string(i)] = "x";
  Tracked<Files>::Constraint d;
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 40; ++i) read(Tracked<Files>(many, &d), "f" + std::to_string(i));
  }
  EXPECT_EQ(d.size(), 40u);
  EXPECT_TRUE(d.validate(many));
  many.files["f39"] = "y";
  EXPECT_FALSE(d.validate(many));
  // Taken for storing, the records leave the constraint, which records
  // afresh.
  auto stored = d.take();
  EXPECT_EQ(stored.size(), 40u);
  EXPECT_EQ(d.size(), 0u);
  read(Tracked<Files>(many, &d), "f7");
  read(Tracked<Files>(many, &d), "f7");
  EXPECT_EQ(d.size(), 1u);
}


Tracked<Files>::Constraint::Stored stored_reads(const Files& files, const std::vector<std::string>& names) {
  Tracked<Files>::Constraint c;
  for (const std::string& n : names) read(Tracked<Files>(files, &c), n);
  return c.take();
}

TEST(MemoStored, ListsOfTheSameRecordsAreOneListWhileAnyIsHeld) {
  Files files{{{"a", "1"}, {"b", "2"}}};
  auto first = stored_reads(files, {"a", "b"});
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(stored_reads(files, {"a", "b"}).begin(), first.begin());
  Files copy = files;
  EXPECT_EQ(stored_reads(copy, {"a", "b"}).begin(), first.begin()) << "same calls, same answers";

  Files changed{{{"a", "1"}, {"b", "3"}}};
  struct Case {
    const char* what;
    const Files& files;
    std::vector<std::string> names;
  };
  for (const Case& c : {Case{"another answer", changed, {"a", "b"}}, Case{"another order", files, {"b", "a"}},
                        Case{"fewer calls", files, {"a"}}, Case{"more calls", files, {"a", "b", "c"}}}) {
    auto other = stored_reads(c.files, c.names);
    EXPECT_NE(other.begin(), first.begin()) << c.what;
    EXPECT_TRUE(detail::replays_alike(other.begin(), other.end(), c.files)) << c.what;
  }

  // Once no one holds it, the table forgets it; an equal list made later is
  // a list of its own that still answers for what it recorded.
  first = {};
  auto later = stored_reads(files, {"a", "b"});
  ASSERT_EQ(later.size(), 2u);
  EXPECT_TRUE(detail::replays_alike(later.begin(), later.end(), files));
  EXPECT_FALSE(detail::replays_alike(later.begin(), later.end(), changed));
}

TEST(MemoStored, ListsOfAnIndexingInputAreNeverShared) {
  Place place{3};
  auto stored = [&] {
    Tracked<Place>::Constraint c;
    where(Tracked<Place>(place, &c));
    return c.take();
  };
  auto first = stored();
  auto second = stored();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_NE(first.begin(), second.begin());
}

TEST(MemoStored, ADigestSharedByDifferentListsMergesOnlyEqualOnes) {
  using List = detail::Frozen<int, true>;
  auto same = [](const int* a, const int* b, size_t n) { return std::equal(a, a + n, b); };
  constexpr u128 kDigest = 7;
  List one = List::intern(List::take({1, 2}), kDigest, same);
  List other = List::intern(List::take({3, 4}), kDigest, same);
  List again = List::intern(List::take({1, 2}), kDigest, same);
  EXPECT_EQ(std::vector<int>(other.begin(), other.end()), (std::vector<int>{3, 4}));
  EXPECT_NE(other.begin(), one.begin());
  EXPECT_EQ(again.begin(), one.begin());
  // The list that kept the place goes; the next one of the digest takes it.
  one = {};
  again = {};
  List next = List::intern(List::take({3, 4}), kDigest, same);
  List next_again = List::intern(List::take({3, 4}), kDigest, same);
  EXPECT_EQ(next.begin(), next_again.begin());
  EXPECT_NE(next.begin(), other.begin()) << "the list that never had the place stays apart";
}

TEST(MemoStored, ThreadsShareAndLetGoOfListsAtOnce) {
  // Lists made, shared and dropped on many threads at once, as the layout
  // pool stores and an eviction frees entries.
  Files files{{{"a", "1"}, {"b", "2"}, {"c", "3"}}};
  std::vector<std::vector<std::string>> shapes = {{"a"}, {"a", "b"}, {"b", "c"}, {"a", "b", "c"}};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      std::vector<Tracked<Files>::Constraint::Stored> held(3);
      for (int i = 0; i < 3000; ++i) {
        const auto& names = shapes[size_t(i + t) % shapes.size()];
        auto list = stored_reads(files, names);
        if (list.size() != names.size() || !detail::replays_alike(list.begin(), list.end(), files)) ++wrong;
        held[size_t(i) % held.size()] = std::move(list);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace lanyx_utils::memo
