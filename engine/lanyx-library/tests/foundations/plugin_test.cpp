// WebAssembly plugins as scripts use them: loading and its errors, the byte
// protocol of calls with every failure message, memoised calls on pooled
// instances, transitions to new states, and the step and memory limits that
// keep an untrusted plugin from hanging or exhausting the machine. The test
// plugins are assembled from the .wat files next to this one.
#include "lanyx_library/foundations/plugin.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "../layout/grid_support.hpp"
#include "lanyx_utils/memo.hpp"
#include "wasm.hpp"

namespace lanyx_library::foundations {
namespace {

using layout::grid_testing::Snippet;

std::string plugin_bytes(const std::string& name) {
  std::ifstream in(std::string(LANYX_TEST_PLUGINS) + "/" + name + ".wasm", std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::pair<std::string, std::string>> plugin_files() {
  std::vector<std::pair<std::string, std::string>> files;
  for (const char* name : {"protocol", "no_memory", "global_memory", "bad_import", "wrong_signature", "start_trap",
                           "start_spin", "order"}) {
    files.emplace_back(std::string("/") + name + ".wasm", plugin_bytes(name));
  }
  return files;
}

// The snippet's value as its repr, or its first error as "line:col: message".
std::string run(const std::string& code) {
  Snippet s(code, "", plugin_files());
  return s.ok() ? s.value().repr().to_string() : s.errors().front();
}

// The message alone, without its "line:col: " position.
std::string message(const std::string& text) {
  size_t colon = text.find(": ");
  return colon != std::string::npos && text.find_first_not_of("0123456789:") == colon + 1
             ? text.substr(colon + 2)
             : text;
}

struct Case {
  const char* code;
  const char* expected;
};

void check(std::initializer_list<Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(run(c.code), c.expected) << c.code;
}

TEST(Plugin, LoadingChecksTheModule) {
  check({
      {"plugin(\"/no_memory.wasm\")", "1:8: plugin does not export its memory"},
      {"plugin(\"/global_memory.wasm\")", "1:8: plugin does not export its memory"},
      {"plugin(\"/missing.wasm\")", "1:8: file not found (searched at /missing.wasm)"},
      {"plugin(1)", "1:8: expected path, string, or bytes, found integer"},
      // Members in byte order of the names; tables and globals are no members.
      {"dictionary(plugin(\"/order.wasm\")).keys()", "(\"a\", \"b\", \"c\")"},
      {"plugin(\"/order.wasm\")", "<module>"},
  });
  // The interpreter words these; the placement and the frame are ours.
  std::string not_wasm = run("plugin(bytes(\"not wasm\"))");
  EXPECT_TRUE(not_wasm.starts_with("1:8: failed to load WebAssembly module (")) << not_wasm;
  EXPECT_NE(run("plugin(\"/bad_import.wasm\")").find("env::abort"), std::string::npos);
  EXPECT_EQ(run("plugin(\"/wrong_signature.wasm\")"), "1:8: import signature mismatch");
  EXPECT_NE(run("plugin(\"/start_trap.wasm\")").find("unreachable"), std::string::npos);
  // Loading from bytes gives the same plugin as loading the file.
  EXPECT_EQ(run("plugin(\"/order.wasm\").a == plugin(read(\"/order.wasm\", encoding: none)).a"),
            "true");
}

TEST(Plugin, CallsFollowTheByteProtocol) {
  const std::string p = "let p = plugin(\"/protocol.wasm\");";
  auto at = [&](const char* expr) { return run(p + expr); };
  EXPECT_EQ(at("str(p.hello())"), "\"Hello from wasm!\"");
  EXPECT_EQ(at("str(p.concat(bytes(\"ab\"), bytes(\"cde\")))"), "\"abcde\"");
  EXPECT_EQ(at("p.nothing().len()"), "0");
  const Case errors[] = {
      {"p.fail(bytes(\"boom\"))", "plugin errored with: boom"},
      {"p.fail(bytes(\"\"))", "plugin errored with: "},
      {"p.fail_utf8()", "plugin errored, but did not return a valid error message"},
      {"p.status_two()", "plugin did not respect the protocol"},
      {"p.read_oob()",
       "plugin tried to read out of bounds: pointer 0x10000 is out of bounds for read of length "
       "16"},
      {"p.write_oob(bytes(\"12345\"))",
       "plugin tried to write out of bounds: pointer 0xfffe is out of bounds for write of length "
       "5"},
      {"p.wide(bytes(\"a\"))",
       "plugin function `wide` has a parameter that is not a 32-bit integer"},
      {"p.no_result(bytes(\"a\"))",
       "plugin function `no_result` does not return exactly one 32-bit integer"},
      {"p.hello(bytes(\"a\"))", "plugin function takes 0 arguments, but 1 was given"},
      {"p.concat(bytes(\"a\"))", "plugin function takes 2 arguments, but 1 was given"},
      {"p.echo(bytes(\"a\"), bytes(\"b\"))", "plugin function takes 1 argument, but 2 were given"},
      // Named arguments are refused only after the plugin has run.
      {"p.echo(bytes(\"a\"), x: 1)", "unexpected argument: x"},
  };
  for (const Case& c : errors) EXPECT_EQ(message(at(c.code)), c.expected) << c.code;
  EXPECT_TRUE(at("p.trap()").starts_with("1:34: plugin panicked: ")) << at("p.trap()");
  // Argument casts point at the argument, named leftovers at the name.
  EXPECT_EQ(at("p.echo(\"text\")"), "1:41: expected bytes, found string");
}

TEST(Plugin, CallsAreMemoisedAndInstancesPooled) {
  // The counter lives in a global of the instance: equal arguments are
  // answered from the cache, new ones run on the same pooled instance.
  EXPECT_EQ(run("let p = plugin(\"/protocol.wasm\");"
                "(array(p.count(bytes(\"a\"))), array(p.count(bytes(\"a\"))), "
                "array(p.count(bytes(\"b\"))))"),
            "((1,), (1,), (2,))");
  // A failure is remembered too, and drops the instance it ran on: the next
  // call starts on a fresh one, its counter back at zero.
  EXPECT_EQ(
      message(run("let p = plugin(\"/protocol.wasm\"); p.fail(bytes(\"drop this instance\"))")),
      "plugin errored with: drop this instance");
  EXPECT_EQ(run("let p = plugin(\"/protocol.wasm\"); array(p.count(bytes(\"c\")))"), "(1,)");
}

TEST(Plugin, TransitionsMakeNewStates) {
  const std::string p =
      "let p = plugin(\"/order.wasm\"); let q = plugin(\"/protocol.wasm\");"
      "let s = plugin.transition(q.set, bytes(\"hi\"));";
  auto at = [&](const char* expr) { return run(p + expr); };
  // The new state sees the change, the old one does not.
  EXPECT_EQ(at("(str(s.get()), str(q.get()))"), "(\"hi\", \"\")");
  EXPECT_EQ(at("plugin.transition(q.set, bytes(\"hi\")).get == s.get"), "true");
  EXPECT_EQ(at("s.get == q.get"), "false");
  // After a failure on the new state, a fresh instance is restored to its memory.
  EXPECT_TRUE(at("s.trap()").find("plugin panicked") != std::string::npos);
  EXPECT_EQ(at("str(s.get())"), "\"hi\"");
  const Case errors[] = {
      {"plugin.transition(str, bytes(\"a\"))", "expected plugin function"},
      {"plugin.transition(1)", "expected function, found integer"},
      {"plugin.transition(q.set.with(bytes(\"a\")))", "expected plugin function"},
      {"plugin.transition(q.set, \"a\")", "expected bytes, found string"},
      {"plugin.transition()", "missing argument: func"},
      {"plugin.transition(q.fail, bytes(\"no\"))", "plugin errored with: no"},
  };
  for (const Case& c : errors) EXPECT_EQ(message(at(c.code)), c.expected) << c.code;
}

TEST(Plugin, LimitsStopRunawayPlugins) {
  wasm::set_step_budget_for_testing(100'000);
  EXPECT_EQ(message(run("plugin(\"/protocol.wasm\").spin()")),
            "plugin function `spin` did not finish within 100000 steps");
  // A start function that never returns is stopped by the same budget, and
  // the load says so rather than passing on the interpreter's trap.
  EXPECT_EQ(message(run("plugin(\"/start_spin.wasm\")")),
            "the plugin's start function did not finish within 100000 steps");
  wasm::set_step_budget_for_testing(0);
  EXPECT_EQ(message(run("plugin(\"/protocol.wasm\").hog()")),
            "plugin function `hog` exceeded the memory limit of 256 MiB for plugins");
}

// Two threads that call one plugin at the same time each run on an instance
// of their own: the pool grows to two, and neither sees the other's state.
namespace overlap {
std::mutex lock;
std::condition_variable changed;
int inside = 0;
// Holds each call, once it has its instance, until both calls have one.
void wait_for_both() {
  std::unique_lock guard(lock);
  ++inside;
  changed.notify_all();
  changed.wait_for(guard, std::chrono::seconds(20), [] { return inside >= 2; });
}
}  // namespace overlap

TEST(Plugin, ConcurrentCallsGrowThePool) {
  // A fresh plugin state, whatever earlier calls in this process left.
  lanyx_utils::memo::evict(0);
  overlap::inside = 0;
  Snippet s("plugin(\"/protocol.wasm\").count", "", plugin_files());
  ASSERT_TRUE(s.ok()) << s.errors().front();
  const Func& count = s.value().as_func();
  set_plugin_acquire_hook_for_testing(overlap::wait_for_both);
  std::string results[2];
  {
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
      threads.emplace_back([&, i] {
        Bytes arg = Bytes::from(std::vector<uint8_t>{uint8_t('a' + i)});
        auto r = call_plugin_func(count, Args::from_values(Span::detached(), {Value::bytes(arg)}));
        results[i] = r ? r->repr().to_string() : r.error().front().message;
      });
    }
    for (auto& t : threads) t.join();
  }
  set_plugin_acquire_hook_for_testing(nullptr);
  // Both calls held an instance at once, each counted one call of its own,
  // and both instances went back to the pool.
  EXPECT_EQ(overlap::inside, 2);
  EXPECT_EQ(results[0], "bytes(1)");
  EXPECT_EQ(results[1], "bytes(1)");
  EXPECT_EQ(plugin_pool_size_for_testing(count), 2u);
  // Later tests expect a plugin loaded afresh.
  lanyx_utils::memo::evict(0);
}

}  // namespace
}  // namespace lanyx_library::foundations
