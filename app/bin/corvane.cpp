// The `corvane` program. Until the window exists, a headless shell stands in
// for it: it runs the setup hook, says that the window is not built yet, and
// ends as a quit would (the run callback sees Exit).
#include <unistd.h>

#include <cstdio>

#include "corvane_app/main.hpp"
#include "corvane_app/platform.hpp"
#include "corvane_app/message_workflows.hpp"

namespace {

class HeadlessApp final : public corvane_app::ShellApp {
 public:
  explicit HeadlessApp(std::function<void()> setup) : setup_(std::move(setup)) {}
  int run(std::function<void(corvane_app::RunEvent)> on_event) override {
    if (setup_) setup_();
    on_event(corvane_app::RunEvent::Ready);
    std::fputs("Corvane: the window is not built yet; nothing to show.\n", stderr);
    on_event(corvane_app::RunEvent::Exit);
    return 0;
  }

 private:
  std::function<void()> setup_;
};

class HeadlessBuilder final : public corvane_app::ShellBuilder {
 public:
  void add_dialog_plugin() override {}
  void manage_state(std::shared_ptr<corvane_app::AppState> state) override {
    state_ = std::move(state);
  }
  void use_default_menu() override {}
  void set_setup_hook(std::function<void()> hook) override { setup_ = std::move(hook); }
  void set_invoke_handler(corvane_app::InvokeHandler handler) override {
    handler_ = std::move(handler);
  }
  cv_core::Result<std::unique_ptr<corvane_app::ShellApp>, std::string> build(
      std::unique_ptr<corvane_app::ShellContext>) override {
    return std::unique_ptr<corvane_app::ShellApp>(std::make_unique<HeadlessApp>(setup_));
  }

 private:
  std::shared_ptr<corvane_app::AppState> state_;
  std::function<void()> setup_;
  corvane_app::InvokeHandler handler_;
};

}  // namespace

int main() {
  auto platform = corvane_app::linux_platform();
  auto workflows = corvane_app::message_workflows();
  HeadlessBuilder builder;
  int code = corvane_app::main(builder, *platform, *workflows,
                               [] { return std::make_unique<corvane_app::ShellContext>(); });
  // Worker threads may still run: end without static destructors.
  std::fflush(nullptr);
  ::_exit(code);
}
