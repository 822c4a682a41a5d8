/*
 * Runs the application window on GTK, with a WebKitGTK view that loads its pages through the app's
 * own scheme. A page call enters at Window::on_message, goes through PageCalls and returns as one
 * envelope string. Events go the other way, from Sink through Control to Window::emit, which runs
 * a dispatch script in the page. Builder gathers the options, and build then starts GTK and
 * installs the sink; the widgets are made later, in App::run. Control and App meet in Shared,
 * whose window pointer is set only while run is active. Calls that may come from other threads
 * reach GTK through on_main.
 */
#include "corvane_app/gtk_shell.hpp"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <sys/stat.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <nlohmann/json.hpp>

#include "corvane_app/api.hpp"
#include "corvane_app/context.hpp"
#include "corvane_app/events.hpp"
#include "corvane_app/page_calls.hpp"
#include "corvane_app/platform.hpp"

namespace corvane_app::gtk {

namespace {

constexpr const char* kScheme = "corvane";
// Both the start address and the is_our_page test are built on this, so it must begin with
// kScheme.
constexpr std::string_view kOrigin = "corvane://localhost";
// The signal name connected in Window::create ends in this same word as its detail; change both
// together, or page messages no longer reach on_message.
constexpr const char* kHandlerName = "corvane";

// Runs `fn` on the main loop's thread, whichever thread calls.
void on_main(std::function<void()> fn) {
  // The closure lives on the heap because it may run after this function has returned; the last
  // callback deletes it once it has run. If the calling thread already owns the main context, GLib
  // runs it at once, before on_main returns.
  auto* boxed = new std::function<void()>(std::move(fn));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        // Removes the source after one run; G_SOURCE_CONTINUE would run the closure again and
        // again.
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

bool is_our_page(const char* uri) {
  if (!uri) return false;
  std::string_view text(uri);
  return text.starts_with(kOrigin) &&
         (text.size() == kOrigin.size() || text[kOrigin.size()] == '/');
}

class Window;

// Creates `dir` and its parent as folders only the user can read (0700),
// and the parents above them as usual. True when `dir` exists afterwards.
bool make_private_folder(const std::filesystem::path& dir) {
  // The error of create_directories is not looked at: if the upper folders are missing, the first
  // mkdir below fails and gives false.
  std::error_code ec;
  std::filesystem::create_directories(dir.parent_path().parent_path(), ec);
  for (const auto& folder : {dir.parent_path(), dir}) {
    // EEXIST is accepted so that later starts succeed. It is also what mkdir reports for a plain
    // file of that name, which is why is_directory decides at the end.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return std::filesystem::is_directory(dir, ec);
}

// The state that outlives the builder: the window, once built.
struct Shared {
  std::mutex mutex;
  Window* window = nullptr;  // main thread only, after build
  // Atomic because quit stores it on the calling thread, while App::run reads it on the main one.
  std::atomic<int> exit_code{0};
};

// Holds the Shared record and not the window itself, so it can be handed out before a window
// exists and be kept after it is gone. Its window calls look up the pointer on the main thread and
// cope with null.
class Control final : public ShellControl {
 public:
  explicit Control(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  void emit(std::string event, std::string payload_json) override;
  void save_snapshot(std::filesystem::path png,
                     std::function<void(bool, std::string)> done) override;
  void quit(int code) override;

 private:
  std::shared_ptr<Shared> shared_;
};

class Window final : public page::Host {
 public:
  Window(context::AppContext& context, Platform& platform, InvokeHandler handler,
         InvokeHandler extra, bool dialogs)
      : context_(context),
        dialogs_(dialogs),
        data_dir_([&platform]() -> std::optional<std::filesystem::path> {
          // Asked once, at construction. Without a data folder the member stays empty, and create
          // falls back to a web context that stores nothing on disk.
          auto dir = platform.app_data_dir();
          if (!dir.ok()) return std::nullopt;
          return *dir / "webview";
        }()),
        calls_(context.authority, combine(std::move(extra), std::move(handler)), *this,
               [&platform] {
                 // Unlike the data folder, the home folder is asked for each time this function is
                 // called. It holds the platform by reference, so the platform must outlive the
                 // window.
                 auto home = platform.home_dir();
                 return home.ok() ? std::optional<std::filesystem::path>(*home) : std::nullopt;
               }) {}

  void create();
  void emit(const std::string& event, const std::string& payload_json);
  void snapshot(std::filesystem::path png, std::function<void(bool, std::string)> done);

  // page::Host
  void pick_folder(const page::FolderPickerOptions& options, std::shared_ptr<Reply> reply) override;
  void start_dragging(std::shared_ptr<Reply> reply) override;
  void toggle_maximize(std::shared_ptr<Reply> reply) override;

  // App::run sets this before create; the delete-event handler calls it if it is set.
  std::function<void()> on_close_requested;

 private:
  // Chains two handlers: the second is tried only when the first returns false, since || stops at
  // the first true. The constructor passes the extra commands first, so they win when both know a
  // name. An empty `first` is left out because calling an empty std::function throws.
  static InvokeHandler combine(InvokeHandler first, InvokeHandler second) {
    if (!first) return second;
    return [first, second](std::string_view c, std::string_view a, std::shared_ptr<Reply> r) {
      return first(c, a, r) || second(c, a, r);
    };
  }

  // The callbacks are static because GTK and WebKit call plain C functions; the Window comes back
  // to them as the user data pointer.
  static void serve(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer);
  static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self);
  static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer self);

  context::AppContext& context_;
  bool dialogs_;
  std::optional<std::filesystem::path> data_dir_;
  page::PageCalls calls_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  // GDK_CURRENT_TIME stands in until the first button press. start_dragging needs the time of the
  // press, which the page's message does not carry.
  guint32 last_press_time_ = GDK_CURRENT_TIME;
};

// Answers one request of the page for a file under the app's scheme, with bytes from the context's
// assets. An asset that is not found ends the request with an error and not with a page. A null
// path is served as "/".
void Window::serve(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<Window*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto served = self->context_.assets->serve(path ? path : "/", assets::kShellConnectSrc);
  if (!served) {
    GError* error =
        g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s not found", path ? path : "/");
    webkit_uri_scheme_request_finish_error(request, error);
    // WebKit does not take over the error, so it is freed here.
    g_error_free(error);
    return;
  }
  if (served->fell_back) {
    g_debug("%s not found; fallback to index.html", path ? path : "/");
  }
  auto size = static_cast<gint64>(served->bytes.size());
  // g_bytes_new copies the data. WebKit may read the stream after this function has returned, when
  // `served` no longer exists.
  GBytes* bytes = g_bytes_new(served->bytes.data(), served->bytes.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  // The stream holds its own reference to the bytes, and the response later holds one to the
  // stream, so both local references can go early.
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  g_object_unref(stream);
  std::string type(served->content_type);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  // The policy header is sent only for assets that come with a policy.
  if (served->policy)
    soup_message_headers_append(headers, "Content-Security-Policy", served->policy->c_str());
  // This call takes over the headers, so they are not freed here, unlike the response below.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

// Takes one call from the page and starts it; the answer may come long after this returns. TRUE
// tells WebKit that the reply is dealt with here, for malformed messages too, since those are
// rejected through the same answer object.
gboolean Window::on_message(WebKitUserContentManager*, JSCValue* value,
                            WebKitScriptMessageReply* reply, gpointer data) {
  auto* self = static_cast<Window*>(data);
  // Both references keep the reply and its script context alive until the answer is delivered,
  // where they are released. A call that is never answered would keep them.
  webkit_script_message_reply_ref(reply);
  JSCContext* js = jsc_value_get_context(value);
  g_object_ref(js);
  // The page's promise settles once, on the main thread, whatever thread answers.
  auto answer = std::make_shared<page::OnceReply>([reply, js](bool ok, std::string json) {
    // The envelope text is made on the answering thread, but the JSC objects are touched only on
    // the main one. Success and failure both travel as a return value; the page tells them apart
    // by the envelope.
    on_main([reply, js, text = page::envelope(ok, json)] {
      JSCValue* result = jsc_value_new_string(js, text.c_str());
      webkit_script_message_reply_return_value(reply, result);
      g_object_unref(result);
      webkit_script_message_reply_unref(reply);
      g_object_unref(js);
    });
  });

  // The address is read anew for each call, so the caller's standing follows the page shown at
  // that moment.
  page::Caller caller{"main", is_our_page(webkit_web_view_get_uri(self->view_))};
  std::string name, args = "{}";
  bool well_formed = false;
  if (jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    // With exceptions off, bad text gives a discarded value, for which is_object() is false. A
    // throw here would have to pass through WebKit's C code.
    auto message = nlohmann::json::parse(text, nullptr, false);
    g_free(text);
    if (message.is_object() && message.contains("cmd") && message["cmd"].is_string()) {
      name = message["cmd"].get<std::string>();
      // The arguments go on as JSON text. {"cmd":"x","args":{"a":1}} gives name x and args
      // {"a":1}; without "args" the text stays {}.
      if (message.contains("args")) args = message["args"].dump();
      well_formed = true;
    }
  }
  if (!well_formed) {
    answer->reject(api::json_string("a call is {\"cmd\": name, \"args\": object}"));
    return TRUE;
  }
  self->calls_.call(caller, name, args, answer);
  return TRUE;
}

// TRUE means the decision was made here; FALSE leaves it to WebKit's default handling, which lets
// our own pages load.
gboolean Window::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                  WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      // The window only ever shows our own pages.
      if (!is_our_page(uri)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      return FALSE;
    }
    // New windows are refused whatever their address, our own pages included.
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      return FALSE;
  }
}

// Shows the page's alert and confirm as GTK message boxes. FALSE leaves the dialog to WebKit,
// which happens for the other kinds, such as prompt, and for every kind when the dialog plugin was
// not added.
gboolean Window::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  auto* self = static_cast<Window*>(data);
  auto kind = webkit_script_dialog_get_dialog_type(dialog);
  if (!self->dialogs_ ||
      (kind != WEBKIT_SCRIPT_DIALOG_ALERT && kind != WEBKIT_SCRIPT_DIALOG_CONFIRM))
    return FALSE;
  // The message is passed as an argument to "%s", so a percent sign in the page's text is not read
  // as a format.
  GtkWidget* box = gtk_message_dialog_new(
      GTK_WINDOW(self->window_), GTK_DIALOG_MODAL,
      kind == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION,
      kind == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_BUTTONS_OK : GTK_BUTTONS_OK_CANCEL, "%s",
      webkit_script_dialog_get_message(dialog));
  // Runs a nested main loop until the user answers, so closures queued by on_main can run while
  // the box is open.
  gint response = gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
  // Anything but the OK button, such as closing the box, counts as not confirmed.
  if (kind == WEBKIT_SCRIPT_DIALOG_CONFIRM)
    webkit_script_dialog_confirm_set_confirmed(dialog, response == GTK_RESPONSE_OK);
  return TRUE;
}

gboolean Window::on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  static_cast<Window*>(data)->last_press_time_ = event->time;
  // FALSE lets the press go on to the web view; TRUE would swallow the click.
  return FALSE;
}

// Builds the widgets and starts loading the page. It needs the main thread and a started GTK. The
// scheme, the page script and the message handler are set up before the view loads, since the
// first page already depends on them.
void Window::create() {
  const context::WindowConfig& config = context_.main_window();
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), config.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), int(config.width), int(config.height));
  // The minimum applies only when both sides are configured; one alone is ignored.
  if (config.min_width && config.min_height) {
    GdkGeometry hints{};
    hints.min_width = int(*config.min_width);
    hints.min_height = int(*config.min_height);
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (config.center) gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(GTK_WINDOW(window_), config.resizable);
  gtk_window_set_deletable(GTK_WINDOW(window_), config.closable);

  const context::Icon& icon = context_.icon;
  // The pixbuf does not copy the pixels, so the context that owns the icon must outlive it. A row
  // is width * 4 bytes, one each for red, green, blue and alpha: 128 bytes for an icon 32 wide.
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, int(icon.width),
                               int(icon.height), int(icon.width * 4), nullptr, nullptr);
  gtk_window_set_icon(GTK_WINDOW(window_), pixbuf);
  g_object_unref(pixbuf);

  // The page's local storage (its theme choice) lives in the app data folder,
  // private to the user like the rest of it; without that folder the page
  // still works, and forgets when the window closes.
  WebKitWebContext* web_context = nullptr;
  if (data_dir_ && make_private_folder(*data_dir_)) {
    std::string data = (*data_dir_ / "data").string(), cache = (*data_dir_ / "cache").string();
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    web_context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
  } else {
    web_context = webkit_web_context_new_ephemeral();
  }
  webkit_web_context_register_uri_scheme(web_context, kScheme, &Window::serve, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  // Makes WebKit treat these pages as a secure origin, as it does https, so features limited to
  // secure contexts work.
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  if (auto init = context_.assets->shell_script("page-init")) {
    std::string source(*init);
    // Injected at document start, so what it sets up is there before the page's own scripts run,
    // and only into the top frame, not into embedded ones.
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  // Connected before the handler name is registered, so no message can arrive while nothing
  // listens.
  g_signal_connect(content, "script-message-with-reply-received::corvane",
                   G_CALLBACK(&Window::on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName,
                                                                         nullptr);

  // The property list is variadic: the casts give each flag the exact type GObject reads back, and
  // the closing nullptr ends the list. Developer tools stay off unless the configuration turns
  // them on.
  WebKitSettings* settings = webkit_settings_new_with_settings(
      "enable-javascript", gboolean(config.javascript_enabled),
      "javascript-can-open-windows-automatically", FALSE, "allow-file-access-from-file-urls", FALSE,
      "allow-universal-access-from-file-urls", FALSE, "enable-developer-extras",
      gboolean(config.devtools.value_or(false)), "enable-back-forward-navigation-gestures", FALSE,
      nullptr);
  // The context and the content manager can be given to a view only at construction, hence
  // g_object_new. The view takes its own references, so the local ones are dropped right after.
  view_ =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                   "user-content-manager", content, "settings", settings, nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  g_object_unref(web_context);

  g_signal_connect(view_, "decide-policy", G_CALLBACK(&Window::on_decide_policy), this);
  g_signal_connect(view_, "script-dialog", G_CALLBACK(&Window::on_script_dialog), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(&Window::on_button_press), this);

  // The page runs under the title bar: the window's own bar is replaced by
  // an empty one, and the window buttons float over the page's top-left
  // corner, where the page's title band leaves room for them.
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(view_));
  if (config.title_bar_style == context::TitleBarStyle::Overlay) {
    GtkWidget* empty = gtk_event_box_new();
    gtk_widget_set_size_request(empty, -1, 0);
    gtk_window_set_titlebar(GTK_WINDOW(window_), empty);
    GtkWidget* buttons = gtk_header_bar_new();
    gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(buttons), TRUE);
    // All three buttons stand before the colon, which puts them on the left side.
    gtk_header_bar_set_decoration_layout(GTK_HEADER_BAR(buttons), "close,minimize,maximize:");
    if (!config.hidden_title)
      gtk_header_bar_set_title(GTK_HEADER_BAR(buttons), config.title.c_str());
    // An overlay child aligned to the start keeps its natural size in the corner; filling the
    // whole width, it would cover the page's title band and take its clicks.
    gtk_widget_set_halign(buttons, GTK_ALIGN_START);
    gtk_widget_set_valign(buttons, GTK_ALIGN_START);
    gtk_style_context_add_class(gtk_widget_get_style_context(buttons), "corvane-buttons");
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css,
                                    "headerbar.corvane-buttons { background: transparent; border: "
                                    "none; box-shadow: none; min-height: 0; }",
                                    -1, nullptr);
    // The provider is added to this one bar's style context, so other header bars keep the theme's
    // look.
    gtk_style_context_add_provider(gtk_widget_get_style_context(buttons), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), buttons);
  }
  gtk_container_add(GTK_CONTAINER(window_), overlay);

  g_signal_connect(window_, "delete-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     auto* self = static_cast<Window*>(data);
                     if (self->on_close_requested) self->on_close_requested();
                     // FALSE lets GTK go on to destroy the window, so on_close_requested is told
                     // of the closing but cannot stop it. The "destroy" handler then ends the main
                     // loop, and App::run continues.
                     return FALSE;
                   }),
                   this);
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { gtk_main_quit(); }),
                   nullptr);

  std::string url = std::string(kOrigin) + "/" + config.url;
  webkit_web_view_load_uri(view_, url.c_str());
  // A window configured as not visible is still built and loads its page.
  if (config.visible) gtk_widget_show_all(window_);
}

// Delivers an event to the page as a script. Events that come before the view exists, or that no
// page code listens for, are dropped and not kept for later.
void Window::emit(const std::string& event, const std::string& payload_json) {
  if (!view_ || !calls_.listeners().has_listeners(event)) return;
  // The first half of the script guards against a page whose hub is not set up yet: the expression
  // then ends without a call.
  std::string script = "window.__corvaneHub && window.__corvaneHub.dispatch(" +
                       page::event_message(event, payload_json) + ");";
  webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

// Takes a picture of the visible part of the page and writes it as PNG. It returns at once; `done`
// runs later on the main loop, with false and a reason if a step fails.
void Window::snapshot(std::filesystem::path png, std::function<void(bool, std::string)> done) {
  struct Job {
    std::filesystem::path png;
    std::function<void(bool, std::string)> done;
  };
  auto* job = new Job{std::move(png), std::move(done)};
  webkit_web_view_get_snapshot(
      view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes back the pointer that was given away as user data, so the job is freed on both
        // ways out.
        std::unique_ptr<Job> job(static_cast<Job*>(data));
        GError* error = nullptr;
        cairo_surface_t* surface =
            webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (!surface) {
          job->done(false, error ? error->message : "no snapshot");
          if (error) g_error_free(error);
          return;
        }
        auto status = cairo_surface_write_to_png(surface, job->png.c_str());
        cairo_surface_destroy(surface);
        // The status text goes along on success too; the first argument is what tells the outcome.
        job->done(status == CAIRO_STATUS_SUCCESS, cairo_status_to_string(status));
      },
      job);
}

// The page's help texts tell the user to "Click Open": the button says so.
GtkFileChooserNative* new_folder_chooser(const char* title, GtkWindow* parent) {
  return gtk_file_chooser_native_new(title, parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Open",
                                     "_Cancel");
}

void Window::pick_folder(const page::FolderPickerOptions& options, std::shared_ptr<Reply> reply) {
  on_main([this, options, reply] {
    // Without the dialog plugin, the page gets a not-found answer for this command, not a dialog.
    if (!dialogs_) {
      reply->reject(api::json_string(acl::not_found_text("plugin:dialog|open")));
      return;
    }
    GtkFileChooserNative* chooser = new_folder_chooser(
        options.title ? options.title->c_str() : "Choose a folder", GTK_WINDOW(window_));
    if (options.default_path)
      gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), options.default_path->c_str());
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    // The reply is tied to the chooser as object data, so it lives until the user answers and is
    // deleted together with the chooser.
    auto* held = new std::shared_ptr<Reply>(reply);
    g_object_set_data_full(G_OBJECT(chooser), "corvane-reply", held,
                           [](gpointer p) { delete static_cast<std::shared_ptr<Reply>*>(p); });
    g_signal_connect(chooser, "response",
                     G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer) {
                       auto* answer = static_cast<std::shared_ptr<Reply>*>(
                           g_object_get_data(G_OBJECT(dialog), "corvane-reply"));
                       // Cancelling is not an error: the call resolves with null. The same happens
                       // when the chosen place has no local file name.
                       std::string result = api::kJsonNull;
                       if (response == GTK_RESPONSE_ACCEPT) {
                         if (char* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
                           result = api::json_string(file);
                           g_free(file);
                         }
                       }
                       (*answer)->resolve(result);
                       // Drops the reference from the chooser's creation, which also deletes the
                       // held reply, so it must come after resolve.
                       g_object_unref(dialog);
                     }),
                     nullptr);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  });
}

// Lets the window follow the pointer when the user drags the page's own title band. The page's
// call carries no GTK event, so the position is asked from the pointer device, and the time is
// that of the last press seen by on_button_press.
void Window::start_dragging(std::shared_ptr<Reply> reply) {
  on_main([this, reply] {
    GdkDisplay* display = gtk_widget_get_display(window_);
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(GTK_WINDOW(window_), 1, x, y, last_press_time_);
    // Resolves when the move has been started, not when the user lets go.
    reply->resolve(api::kJsonNull);
  });
}

void Window::toggle_maximize(std::shared_ptr<Reply> reply) {
  on_main([this, reply] {
    if (gtk_window_is_maximized(GTK_WINDOW(window_))) {
      gtk_window_unmaximize(GTK_WINDOW(window_));
    } else {
      gtk_window_maximize(GTK_WINDOW(window_));
    }
    // Answers once the change has been requested; the window manager may carry it out later.
    reply->resolve(api::kJsonNull);
  });
}

void Control::emit(std::string event, std::string payload_json) {
  // The closure owns the strings and a share of Shared, so it stays valid even if this Control is
  // gone when it runs. The pointer is tested then, not now.
  on_main([shared = shared_, event = std::move(event), payload = std::move(payload_json)] {
    if (shared->window) shared->window->emit(event, payload);
  });
}

void Control::save_snapshot(std::filesystem::path png,
                            std::function<void(bool, std::string)> done) {
  // `mutable` lets the closure move its captured path and callback out, which fits since on_main
  // runs it once.
  on_main([shared = shared_, png = std::move(png), done = std::move(done)]() mutable {
    if (!shared->window) return done(false, "no window");
    shared->window->snapshot(std::move(png), std::move(done));
  });
}

void Control::quit(int code) {
  // Stored before the loop is told to end, so App::run finds the code when gtk_main returns.
  shared_->exit_code = code;
  on_main([] { gtk_main_quit(); });
}

// Hands the back end's events to the window.
class Sink final : public events::EventSink {
 public:
  explicit Sink(std::shared_ptr<Control> control) : control_(std::move(control)) {}
  void emit(std::string_view event, std::string payload_json) override {
    // The name is copied because the view may point to text that is gone by the time the main loop
    // runs the closure.
    control_->emit(std::string(event), std::move(payload_json));
  }

 private:
  std::shared_ptr<Control> control_;
};

// Owns the context and the window and runs the main loop. context_ is declared before window_, so
// the window, which refers to the context, is destroyed first.
class App final : public ShellApp {
 public:
  App(std::unique_ptr<context::AppContext> context, std::unique_ptr<Window> window,
      std::function<void()> setup, std::shared_ptr<Shared> shared)
      : context_(std::move(context)),
        window_(std::move(window)),
        setup_(std::move(setup)),
        shared_(std::move(shared)) {}

  int run(std::function<void(RunEvent)> on_event) override {
    // The setup hook runs before the window is made; events sent from it on the main thread find
    // no window and are dropped.
    if (setup_) setup_();
    window_->on_close_requested = [on_event] { on_event(RunEvent::ExitRequested); };
    shared_->window = window_.get();
    // With `create` off, the loop still runs, without a view; it then ends through Control::quit.
    if (context_->main_window().create) window_->create();
    on_event(RunEvent::Ready);
    // Blocks until gtk_main_quit, called either when the window is destroyed or by Control::quit.
    gtk_main();
    // Cleared before Exit is reported, so a closure that runs afterwards sees null and not a
    // window about to go.
    shared_->window = nullptr;
    on_event(RunEvent::Exit);
    // Stays 0 when the user just closes the window, since quit is what sets it.
    return shared_->exit_code;
  }

 private:
  std::unique_ptr<context::AppContext> context_;
  std::unique_ptr<Window> window_;
  std::function<void()> setup_;
  std::shared_ptr<Shared> shared_;
};

// Collects the parts of the application and makes an App from them. The setters must come before
// build, which copies the handler and the dialog flag into the window; later changes do not reach
// it. build also moves the setup hook out, so it serves one App.
class Builder final : public GtkShellBuilder {
 public:
  Builder(Platform& platform, GtkShellOptions options)
      : platform_(platform),
        options_(std::move(options)),
        shared_(std::make_shared<Shared>()),
        control_(std::make_shared<Control>(shared_)) {}

  void add_dialog_plugin() override { dialogs_ = true; }
  void manage_state(std::shared_ptr<AppState> state) override { state_ = std::move(state); }
  void use_default_menu() override {}  // a GTK window has no application menu bar
  void set_setup_hook(std::function<void()> hook) override { setup_ = std::move(hook); }
  void set_invoke_handler(InvokeHandler handler) override { handler_ = std::move(handler); }
  // May be asked for before build: the control shares the same Shared record that App fills in
  // later.
  std::shared_ptr<ShellControl> control() override { return control_; }

  cv_core::Result<std::unique_ptr<ShellApp>, std::string> build(
      std::unique_ptr<ShellContext> context) override {
    // Two pointers hold the same object until release() below. If the cast fails, app_context is
    // empty and `context` still frees the object.
    std::unique_ptr<context::AppContext> app_context(
        dynamic_cast<context::AppContext*>(context.get()));
    if (!app_context) return cv_core::Unexpected<std::string>{"the application context is missing"};
    context.release();
    // Checked here because Window uses assets without a test in serve and create.
    if (!app_context->assets)
      return cv_core::Unexpected<std::string>{"the application context has no assets"};
    // The check variant reports a missing display as false; plain gtk_init would end the process.
    if (!gtk_init_check(nullptr, nullptr))
      return cv_core::Unexpected<std::string>{"cannot open the display"};
    auto window = std::make_unique<Window>(*app_context, platform_, handler_,
                                           options_.extra_commands, dialogs_);
    // Replaces the process-wide sink. It holds the control and not the window, so events emitted
    // after the window is gone are harmlessly dropped.
    events::set_sink(std::make_shared<Sink>(control_));
    return std::unique_ptr<ShellApp>(std::make_unique<App>(
        std::move(app_context), std::move(window), std::move(setup_), shared_));
  }

 private:
  Platform& platform_;
  GtkShellOptions options_;
  std::shared_ptr<Shared> shared_;
  std::shared_ptr<Control> control_;
  bool dialogs_ = false;
  std::shared_ptr<AppState> state_;
  std::function<void()> setup_;
  InvokeHandler handler_;
};

}  // namespace

// The builder keeps `platform` by reference and passes it on to the window, so it must outlive
// both.
std::unique_ptr<GtkShellBuilder> make_gtk_shell_builder(Platform& platform,
                                                        GtkShellOptions options) {
  return std::make_unique<Builder>(platform, std::move(options));
}

std::string folder_chooser_accept_label() {
  GtkFileChooserNative* chooser = new_folder_chooser("", nullptr);
  const char* label = gtk_file_chooser_native_get_accept_label(chooser);
  // The label belongs to the chooser, so it is copied before the unref below frees it.
  std::string out = label ? label : "";
  g_object_unref(chooser);
  return out;
}

}  // namespace corvane_app::gtk
