// The conformance runner: renders the CSL processor test suite's fixtures
// and compares them with their expected results.
//
// Each fixture runs in a child process with a budget of two seconds of CPU
// time, so a runaway or a crash fails that fixture and the run goes on. The
// budget is CPU time, not the time the fixture takes: on a loaded machine a
// fixture waits its turn for a processor for longer than it runs, and a
// wall-clock alarm failed fixtures at random. A child that blocks without
// spending CPU time is stopped by a far looser wall-clock alarm. Citations come from
// CITATION-ITEMS (one document, in order, with no note numbers: the results
// of the suite's note-style fixtures read alike with none and with citation k
// in note k, and the engine passes none, so none it is),
// or from CITATIONS (the document after the last step: the newest version of
// each citation, in the order of that step's lists, with their note
// numbers), or else one citation of every item in bibliography order. Output is serialised as the
// suite's HTML and compared after decoding entities; bibliographies also
// ignore white space that touches a div tag.
//
// Usage: lanyx_csl_conformance [--suite DIR | --fixtures DIR --list FILE] [--known FILE]
//        lanyx_csl_conformance --check-bounds
// The second checks the bound itself: a child that waits longer than its
// budget without spending it passes, and one that spins is stopped.
// With neither --fixtures nor --list it runs the suite's given list (of the
// suite folder beside the repository, or of --suite DIR) against the
// committed known-failures file and gates the result. A clone without the
// suite reports the test as skipped (exit status 77, CTest's skip), except
// in CI (CI set to true or 1, in any letter case), where a missing suite
// fails: CI must never pass without it.
#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "../json_data.hpp"
#include "lanyx_csl/data.hpp"
#include "lanyx_csl/driver.hpp"
#include "lanyx_csl/locale.hpp"
#include "lanyx_csl/style.hpp"

using namespace lanyx_csl;
using json = nlohmann::json;

namespace {

// CPU seconds a fixture may spend, and the wall-clock seconds after which a
// child that has not spent them is taken to be blocked.
constexpr unsigned kBudgetSeconds = LANYX_CSL_BUDGET_SECONDS;
constexpr unsigned kWallSeconds = 30 * kBudgetSeconds;
constexpr double kOverallGate = 0.95;
constexpr double kGroupGate = 0.85;
constexpr size_t kGroupMinimum = 10;

std::string read_file(const std::string& path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  ok = bool(in);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct Fixture {
  std::map<std::string, std::string> sections;
  std::string error;
};

Fixture parse_fixture(std::string text) {
  Fixture f;
  if (text.rfind("\xef\xbb\xbf", 0) == 0) text.erase(0, 3);
  static const std::regex open(R"(^>>=+\s*([A-Z-]+)\s*=+>>\s*$)");
  static const std::regex close(R"(^<<=+\s*([A-Z-]+)\s*=+<<\s*$)");
  static const std::set<std::string> known = {"MODE",    "RESULT",         "CSL",       "INPUT",
                                              "VERSION", "CITATION-ITEMS", "CITATIONS", "DESCRIPTION"};
  std::istringstream in(text);
  std::string line, current, body;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::smatch m;
    if (current.empty()) {
      if (std::regex_match(line, m, open)) {
        current = m[1];
        body.clear();
        if (!known.count(current)) f.error = "unknown section " + current;
      }
      continue;
    }
    if (std::regex_match(line, m, close) && m[1] == current) {
      if (!body.empty() && body.back() == '\n') body.pop_back();
      f.sections[current] = body;
      current.clear();
      continue;
    }
    body += line;
    body += '\n';
  }
  if (!current.empty() && f.error.empty()) f.error = "unterminated section " + current;
  return f;
}

std::string scalar(const json& j) {
  if (j.is_string()) return j.get<std::string>();
  if (j.is_number_integer()) return std::to_string(j.get<long long>());
  if (j.is_number()) return j.dump();
  return {};
}

std::string decode_entities(const std::string& s) {
  static const std::pair<const char*, const char*> kEntities[] = {
      {"&#38;", "&"}, {"&amp;", "&"},  {"&#60;", "<"},         {"&lt;", "<"},
      {"&#62;", ">"}, {"&gt;", ">"},   {"&quot;", "\""},       {"&#34;", "\""},
      {"&#39;", "'"}, {"&apos;", "'"}, {"&nbsp;", "\xc2\xa0"}, {"&#160;", "\xc2\xa0"}};
  std::string out;
  for (size_t i = 0; i < s.size();) {
    bool hit = false;
    if (s[i] == '&')
      for (auto& [e, v] : kEntities) {
        size_t n = std::strlen(e);
        if (s.compare(i, n, e) == 0) {
          out += v;
          i += n;
          hit = true;
          break;
        }
      }
    if (!hit) out += s[i++];
  }
  return out;
}

std::string drop_div_space(const std::string& s) {
  static const std::regex before(R"(\s+(<div|</div))");
  static const std::regex after(R"((<div[^>]*>|</div>)\s+)");
  std::string t = std::regex_replace(s, before, "$1");
  return std::regex_replace(t, after, "$1");
}

// Renders one fixture; returns the actual text or an error starting "!".
std::string render_fixture(const Fixture& f, std::string& expected) {
  if (!f.error.empty()) return "!" + f.error;
  auto get = [&](const char* k) -> const std::string* {
    auto it = f.sections.find(k);
    return it == f.sections.end() ? nullptr : &it->second;
  };
  const std::string* mode = get("MODE");
  const std::string* csl = get("CSL");
  const std::string* input = get("INPUT");
  const std::string* result = get("RESULT");
  if (!mode || !csl || !input || !result) return "!missing a section";
  expected = *result;
  auto parsed = parse_style(*csl);
  if (auto* e = std::get_if<ParseError>(&parsed)) return "!style: " + e->display();
  Style style = std::get<Style>(parsed);
  json in;
  try {
    in = json::parse(*input);
  } catch (std::exception& e) {
    return std::string("!input: ") + e.what();
  }
  std::string err;
  auto entries = read_entries(lanyx_csl::testing::json_data(in), &err);
  if (!entries) return "!input: " + err;
  // An id given twice names the later entry, in the place of the first.
  std::map<std::string, const Entry*> by_id;
  std::vector<const Entry*> unique;
  for (auto& e : *entries) by_id[e.key] = &e;
  for (auto& e : *entries)
    if (std::find(unique.begin(), unique.end(), by_id[e.key]) == unique.end()) unique.push_back(by_id[e.key]);
  auto& locales = builtin_locales();

  auto make_item = [&](const json& j) {
    CitationItem it;
    std::string id = j.contains("id") ? scalar(j["id"]) : "";
    auto found = by_id.find(id);
    it.entry = found == by_id.end() ? nullptr : found->second;
    if (j.contains("locator")) {
      Locator l;
      l.value = scalar(j["locator"]);
      if (j.contains("label")) l.type = scalar(j["label"]);
      if (!l.value.empty()) it.locator = l;
    }
    if (j.contains("prefix")) it.prefix = scalar(j["prefix"]);
    if (j.contains("suffix")) it.suffix = scalar(j["suffix"]);
    it.suppress_names = j.value("suppress-author", false);
    if (j.value("author-only", false)) it.purpose = Purpose::Author;
    return it;
  };

  std::vector<CitationRequest> requests;
  bool numbered_lines = false;
  try {
    if (auto* ci = get("CITATION-ITEMS")) {
      json cj = json::parse(*ci);
      for (auto& cit : cj) {
        CitationRequest r;
        for (auto& item : cit) r.items.push_back(make_item(item));
        requests.push_back(std::move(r));
      }
    } else if (auto* cs = get("CITATIONS")) {
      numbered_lines = true;
      json cj = json::parse(*cs);
      std::map<std::string, json> latest;
      std::vector<std::pair<std::string, size_t>> order;
      for (auto& step : cj) {
        const json& cit = step[0];
        std::string id = scalar(cit["citationID"]);
        latest[id] = cit;
        order.clear();
        for (auto& p : step[1])
          order.emplace_back(scalar(p[0]), p.size() > 1 && p[1].is_number() ? p[1].get<size_t>() : 0);
        size_t note = cit.contains("properties") && cit["properties"].contains("noteIndex")
                          ? cit["properties"]["noteIndex"].get<size_t>()
                          : 0;
        order.emplace_back(id, note);
        for (auto& p : step[2])
          order.emplace_back(scalar(p[0]), p.size() > 1 && p[1].is_number() ? p[1].get<size_t>() : 0);
      }
      for (auto& [id, note] : order) {
        CitationRequest r;
        auto it = latest.find(id);
        if (it == latest.end()) continue;
        for (auto& item : it->second["citationItems"]) r.items.push_back(make_item(item));
        if (note) r.note_number = note;
        requests.push_back(std::move(r));
      }
    }
  } catch (std::exception& e) {
    return std::string("!citations: ") + e.what();
  }
  bool bibliography = *mode == "bibliography";
  if (!bibliography && *mode != "citation") return "!unknown mode " + *mode;
  if (requests.empty()) {
    // The suite makes this citation from the items in bibliography order.
    std::vector<const Entry*> order;
    {
      Driver probe;
      CitationRequest all{{}, &style, std::nullopt, locales, std::nullopt};
      for (const Entry* e : unique) {
        all.items.emplace_back();
        all.items.back().entry = e;
      }
      probe.citation(std::move(all));
      RunOutput sorted = probe.finish({&style, std::nullopt, locales});
      if (sorted.bibliography && sorted.bibliography->items.size() == unique.size())
        for (auto& item : sorted.bibliography->items) order.push_back(by_id[item.key]);
      else
        order = unique;
    }
    CitationRequest r;
    for (const Entry* e : order) {
      r.items.emplace_back();
      r.items.back().entry = e;
    }
    requests.push_back(std::move(r));
  }
  for (auto& r : requests) {
    r.style = &style;
    r.locales = locales;
    if (bibliography)
      for (auto& it : r.items) it.hidden = false;
  }
  Driver driver(0, true);
  size_t count = requests.size();
  for (auto& r : requests) driver.citation(std::move(r));
  BibliographyRequest br{&style, std::nullopt, locales};
  RunOutput out = driver.finish(br);
  if (bibliography) {
    if (!out.bibliography) return "!the style has no bibliography";
    return out.bibliography->html;
  }
  std::string text;
  for (size_t k = 0; k < count && k < out.citations.size(); k++) {
    if (k) text += "\n";
    if (numbered_lines) text += ">>[" + std::to_string(k) + "] ";
    text += out.citations[k].html;
  }
  return text;
}

bool same(const std::string& expected, const std::string& actual, bool bibliography, bool numbered) {
  std::string e = decode_entities(expected), a = decode_entities(actual);
  if (bibliography) return drop_div_space(e) == drop_div_space(a);
  if (numbered) {
    // ">>[i]" and "..[i]" mark the same citation i.
    static const std::regex marker(R"((^|\n)(>>|\.\.)\[)");
    e = std::regex_replace(e, marker, "$1>>[");
  }
  return e == a;
}

struct Outcome {
  bool pass = false;
  std::string expected, actual;
};

// What a bounded child gave back: its message, or why it gave none.
struct Bounded {
  bool finished = false;
  std::string message;  // the child's message, or the reason it has none
};

// Runs `work` in a child process bounded to `cpu_seconds` of CPU time (the
// kernel stops it with SIGXCPU, and SIGKILL a second later should it carry
// on) and `wall_seconds` of waiting, and returns what it wrote.
Bounded run_bounded(const std::function<std::string()>& work, unsigned cpu_seconds, unsigned wall_seconds) {
  int fds[2];
  if (pipe(fds) != 0) return {false, "!pipe failed"};
  // The child would write out again whatever the parent still buffers.
  std::cout.flush();
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    rlimit cpu{cpu_seconds, cpu_seconds + 1};
    setrlimit(RLIMIT_CPU, &cpu);
    alarm(wall_seconds);
    std::string msg = work();
    size_t off = 0;
    while (off < msg.size()) {
      ssize_t w = write(fds[1], msg.data() + off, msg.size() - off);
      if (w <= 0) break;
      off += size_t(w);
    }
    _exit(0);
  }
  close(fds[1]);
  std::string msg;
  char buf[65536];
  ssize_t r;
  while ((r = read(fds[0], buf, sizeof buf)) > 0) msg.append(buf, size_t(r));
  close(fds[0]);
  int status = 0;
  rusage used{};
  wait4(pid, &status, 0, &used);
  if (WIFSIGNALED(status)) {
    int sig = WTERMSIG(status);
    double cpu = double(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
                 double(used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e6;
    if (sig == SIGXCPU || (sig == SIGKILL && cpu >= double(cpu_seconds)))
      return {false, "!spent more than " + std::to_string(cpu_seconds) + " s of CPU time"};
    if (sig == SIGALRM) return {false, "!blocked for " + std::to_string(wall_seconds) + " s"};
    return {false, "!crashed (signal " + std::to_string(sig) + ")"};
  }
  if (msg.empty()) return {false, "!no result"};
  return {true, std::move(msg)};
}

Outcome run_one(const std::string& path) {
  Outcome o;
  Bounded b = run_bounded(
      [&] {
        bool ok = false;
        Fixture f = parse_fixture(read_file(path, ok));
        std::string expected, actual;
        if (!ok)
          actual = "!cannot read " + path;
        else
          actual = render_fixture(f, expected);
        bool bib = f.sections.count("MODE") && f.sections["MODE"] == "bibliography";
        bool pass =
            actual.empty() || actual[0] != '!' ? same(expected, actual, bib, f.sections.count("CITATIONS") > 0) : false;
        return std::string(pass ? "P" : "F") + std::to_string(expected.size()) + "\n" + expected + actual;
      },
      kBudgetSeconds, kWallSeconds);
  if (!b.finished) {
    o.actual = b.message;
    return o;
  }
  const std::string& msg = b.message;
  o.pass = msg[0] == 'P';
  size_t nl = msg.find('\n');
  size_t n = std::stoul(msg.substr(1, nl - 1));
  o.expected = msg.substr(nl + 1, n);
  o.actual = msg.substr(nl + 1 + n);
  return o;
}

// The bound's own check, with a budget of one CPU second: a child that
// waits two and a half seconds, as a fixture on a loaded machine waits for a
// processor, spends almost none of it and passes; one that spins is stopped
// for its CPU time, long before the wall-clock alarm.
int check_bounds() {
  int status = 0;
  Bounded waiting = run_bounded(
      [] {
        usleep(2500 * 1000);
        return std::string("done");
      },
      1, 30);
  if (!waiting.finished || waiting.message != "done") {
    std::cout << "FAIL: a child that waits past its CPU budget without spending it gave " << waiting.message << "\n";
    status = 1;
  }
  Bounded spinning = run_bounded(
      [] {
        volatile uint64_t n = 0;
        while (true) n = n + 1;
        return std::string("never");
      },
      1, 30);
  if (spinning.finished || spinning.message != "!spent more than 1 s of CPU time") {
    std::cout << "FAIL: a spinning child gave " << spinning.message << "\n";
    status = 1;
  }
  if (status == 0) std::cout << "a child is bounded by the CPU time it spends, not by the time it waits\n";
  return status;
}

// Whether this runs in CI: CI systems set CI to "true" or "1", some with
// capitals.
bool in_ci() {
  const char* ci = std::getenv("CI");
  if (!ci) return false;
  std::string value(ci);
  for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return value == "true" || value == "1";
}

}  // namespace

constexpr int kSkipped = 77;

int main(int argc, char** argv) {
  constexpr const char* kUsage =
      "usage: lanyx_csl_conformance [--suite DIR | --fixtures DIR --list FILE] [--known FILE]\n"
      "       lanyx_csl_conformance --check-bounds\n";
  std::string suite = LANYX_CSL_SUITE_DIR;
  std::string dir, list;
  std::string known_path = LANYX_CSL_KNOWN_FAILURES;
  bool custom = false;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if ((a == "--help" || a == "-h") && argc == 2) {
      std::cout << kUsage;
      return 0;
    } else if (a == "--check-bounds" && argc == 2) {
      return check_bounds();
    } else if (a == "--suite" && i + 1 < argc) {
      suite = argv[++i];
    } else if (a == "--fixtures" && i + 1 < argc) {
      dir = argv[++i], custom = true;
    } else if (a == "--list" && i + 1 < argc) {
      list = argv[++i], custom = true;
    } else if (a == "--known" && i + 1 < argc) {
      known_path = argv[++i];
    } else {
      std::cerr << kUsage;
      return 2;
    }
  }
  if (dir.empty()) dir = suite + "/fixtures";
  if (list.empty()) list = suite + "/given.txt";
  bool ok = false;
  std::string list_text = read_file(list, ok);
  if (!ok) {
    std::string what = "the fixture list " + list +
                       " is missing (the CSL test suite belongs in ../shared/csl-test-suite beside the repository)";
    // Only the suite's own absence is a skip; a list asked for by name is an
    // error, and CI never skips.
    if (!custom && !in_ci()) {
      std::cout << "SKIPPED: " << what << "\n";
      return kSkipped;
    }
    std::cerr << "FAIL: " << what << "\n";
    return 1;
  }
  std::vector<std::string> names;
  {
    std::istringstream in(list_text);
    std::string line;
    while (std::getline(in, line)) {
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
      if (!line.empty()) names.push_back(line);
    }
  }
  std::map<std::string, std::string> known;
  if (!custom) {
    std::string kt = read_file(known_path, ok);
    if (!ok) {
      std::cerr << "FAIL: cannot read " << known_path << "\n";
      return 1;
    }
    std::istringstream in(kt);
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      size_t sp = line.find(' ');
      known[line.substr(0, sp)] = sp == std::string::npos ? "" : line.substr(sp + 1);
    }
  }
  std::map<std::string, std::pair<size_t, size_t>> groups;  // passed, total
  size_t passed = 0;
  std::vector<std::string> unexpected_fail, unexpected_pass;
  for (auto& name : names) {
    Outcome o = run_one(dir + "/" + name);
    std::string group = name.substr(0, name.find('_'));
    groups[group].second++;
    if (o.pass) {
      passed++;
      groups[group].first++;
      if (known.count(name)) unexpected_pass.push_back(name);
    } else {
      std::cout << "FAILED " << name << "\n--- expected\n" << o.expected << "\n--- actual\n" << o.actual << "\n\n";
      if (!custom && !known.count(name)) unexpected_fail.push_back(name);
    }
  }
  std::cout << "Pass counts per group:\n";
  bool gate = true;
  for (auto& [g, c] : groups) {
    std::printf("  %-16s %4zu / %4zu\n", g.c_str(), c.first, c.second);
    if (c.second >= kGroupMinimum && double(c.first) < kGroupGate * double(c.second)) gate = false;
  }
  double rate = names.empty() ? 0 : double(passed) / double(names.size());
  std::printf("Passed %zu of %zu fixtures (%.1f%%)\n", passed, names.size(), 100 * rate);
  if (rate < kOverallGate) gate = false;
  int status = 0;
  for (auto& n : unexpected_fail) {
    std::cout << "FAIL: " << n << " fails and is not in the known-failures list\n";
    status = 1;
  }
  for (auto& n : unexpected_pass) {
    std::cout << "FAIL: " << n << " passes but is listed as a known failure; remove it from the list\n";
    status = 1;
  }
  if (!gate) {
    // The gate holds once the processor is complete; until then every
    // failing fixture is listed with its reason, which the checks above keep
    // honest.
    bool all_listed = custom ? false : unexpected_fail.empty();
    std::printf("The gate (%.0f%% overall, %.0f%% in each group of %zu or more) is not met%s\n", 100 * kOverallGate,
                100 * kGroupGate, kGroupMinimum, all_listed ? "; every failure is a listed known failure" : "");
    if (!all_listed) status = 1;
  }
  return status;
}
