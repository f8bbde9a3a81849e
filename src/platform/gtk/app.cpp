// The Linux backend: GTK 3 windows and WebKitGTK 4.1 views.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <map>
#include <memory>
#include <utility>

#include "platform/gtk/menus.hpp"
#include "platform/gtk/queries.hpp"
#include "platform/platform.hpp"

namespace shell::platform {
namespace {

// Without a GPU render node WebKit composites the page through software OpenGL (llvmpipe),
// which on such machines (virtual ones, remote sessions, Xvfb) makes every frame of a canvas
// cost hundreds of milliseconds; painting without compositing is then many times faster.
bool has_gpu_render_node() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        if (entry.path().filename().string().starts_with("renderD")) return true;
    }
    return false;
}

template <class T>
struct GObjectDeleter {
    void operator()(T* object) const noexcept {
        if (object) g_object_unref(object);
    }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter<T>>;

// Finishes a WebKit request once; a responder that is dropped unanswered leaves the request
// pending (the bridge drops calls it must not answer).
class Answer {
  public:
    explicit Answer(WebKitURISchemeRequest* request) : request_(request) { g_object_ref(request_); }
    ~Answer() { g_object_unref(request_); }
    Answer(const Answer&) = delete;
    Answer& operator=(const Answer&) = delete;

    void send(SchemeResponse response) {
        if (sent_) return;
        sent_ = true;
        auto* data = new Bytes(std::move(response.body));
        GBytes* bytes = g_bytes_new_with_free_func(
            data->data(), data->size(), [](gpointer p) { delete static_cast<Bytes*>(p); }, data);
        GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
        WebKitURISchemeResponse* reply =
            webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
        webkit_uri_scheme_response_set_status(reply, static_cast<guint>(response.status), nullptr);
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        for (const auto& [name, value] : response.headers) {
            soup_message_headers_append(headers, name.c_str(), value.c_str());
            if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
                webkit_uri_scheme_response_set_content_type(reply, value.c_str());
            }
        }
        webkit_uri_scheme_response_set_http_headers(reply, headers);  // takes the headers
        webkit_uri_scheme_request_finish_with_response(request_, reply);
        g_object_unref(reply);
        g_object_unref(stream);
        g_bytes_unref(bytes);
    }

  private:
    WebKitURISchemeRequest* request_;
    bool sent_ = false;
};

// A request's body stream; holds the request too, so that the body outlives the answer.
struct BodySource {
    GObjectPtr<WebKitURISchemeRequest> request;
    GObjectPtr<GInputStream> stream;
};

// One read in flight: the source stays alive until its callback has run.
struct BodyRead {
    std::shared_ptr<BodySource> source;
    BodyReadDone done;
};

void on_body_read(GObject* stream, GAsyncResult* result, gpointer data) {
    std::unique_ptr<BodyRead> read(static_cast<BodyRead*>(data));
    GError* error = nullptr;
    const gssize n = g_input_stream_read_finish(G_INPUT_STREAM(stream), result, &error);
    if (n < 0) {
        std::string text = error ? error->message : "unknown error";
        g_clear_error(&error);
        return read->done(std::unexpected("cannot read the request body: " + text));
    }
    read->done(static_cast<std::size_t>(n));
}

BodyReader body_reader(WebKitURISchemeRequest* request, GInputStream* stream) {
    auto source = std::make_shared<BodySource>(BodySource{
        GObjectPtr<WebKitURISchemeRequest>(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))),
        GObjectPtr<GInputStream>(stream)});
    return [source](std::span<std::uint8_t> into, BodyReadDone done) {
        g_input_stream_read_async(source->stream.get(), into.data(), into.size(),
                                  G_PRIORITY_DEFAULT, nullptr, on_body_read,
                                  new BodyRead{source, std::move(done)});
    };
}

// Only bodies of the two types the bridge reads are read at all; anything else is refused by the
// bridge without its body. (A Blob body crashes the UI process inside WebKit when it is read and
// looks like any other body here, so the page scripts turn such bodies into bytes first.)
bool body_is_safe_to_read(const SchemeRequest& request) {
    for (const auto& [name, value] : request.headers) {
        if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
            return value.starts_with("application/json") ||
                   value.starts_with("application/octet-stream");
        }
    }
    return false;
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    const auto* settings = static_cast<const SchemeSettings*>(data);
    SchemeRequest parsed;
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    parsed.method = method ? method : "GET";
    parsed.uri = webkit_uri_scheme_request_get_uri(request);
    const char* path = webkit_uri_scheme_request_get_path(request);
    parsed.path = path ? path : "";
    if (parsed.path.starts_with('/')) parsed.path.erase(0, 1);
    if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
        soup_message_headers_foreach(
            headers,
            [](const char* name, const char* value, gpointer list) {
                static_cast<HeaderList*>(list)->add(name, value);
            },
            &parsed.headers);
    }
    if (WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request)) {
        const char* uri = webkit_web_view_get_uri(view);
        parsed.page_url = uri ? uri : "";
    }
    if (settings->read_body && parsed.method == "POST" && body_is_safe_to_read(parsed)) {
        if (GInputStream* body = webkit_uri_scheme_request_get_http_body(request))
            parsed.body = body_reader(request, body);
    }
    auto answer = std::make_shared<Answer>(request);
    settings->handler(std::move(parsed),
                      [answer](SchemeResponse response) { answer->send(std::move(response)); });
}

// GTK reads a "~" at the start of the name field as a home folder, also in a bare name such as
// "~photo.jpg", which it then puts in another folder than the one shown ("/~photo.jpg") and
// checks for replacing there. A name without a folder is the file the user sees, in the folder
// shown; whether to replace it is asked here. An empty path: the user would not replace it.
std::optional<std::string> tilde_name_path(GtkFileChooser* chooser) {
    gchar* typed = gtk_file_chooser_get_current_name(chooser);
    const std::string name = typed ? typed : "";
    g_free(typed);
    if (!name.starts_with('~') || name.find('/') != std::string::npos) return std::nullopt;
    gchar* folder = gtk_file_chooser_get_current_folder(chooser);
    gchar* file = g_filename_from_utf8(name.c_str(), -1, nullptr, nullptr, nullptr);
    std::optional<std::string> path;
    if (folder && file) {
        gchar* joined = g_build_filename(folder, file, nullptr);
        path = joined;
        g_free(joined);
    }
    g_free(file);
    if (!path || !g_file_test(path->c_str(), G_FILE_TEST_EXISTS)) {
        g_free(folder);
        return path;
    }
    // GTK's own question, in its own words and language.
    GtkWidget* question = gtk_message_dialog_new(
        GTK_WINDOW(chooser), GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE,
        g_dgettext("gtk30", "A file named “%s” already exists.  Do you want to replace it?"),
        name.c_str());
    gchar* shown = g_filename_display_basename(folder);
    gtk_message_dialog_format_secondary_text(
        GTK_MESSAGE_DIALOG(question),
        g_dgettext("gtk30",
                   "The file already exists in “%s”.  Replacing it will overwrite its contents."),
        shown);
    g_free(shown);
    g_free(folder);
    gtk_dialog_add_buttons(GTK_DIALOG(question), g_dgettext("gtk30", "_Cancel"),
                           GTK_RESPONSE_CANCEL, g_dgettext("gtk30", "_Replace"),
                           GTK_RESPONSE_ACCEPT, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(question), GTK_RESPONSE_ACCEPT);
    const bool replace = gtk_dialog_run(GTK_DIALOG(question)) == GTK_RESPONSE_ACCEPT;
    gtk_widget_destroy(question);
    return replace ? path : std::string();
}

// The path of the file the user chose to save; an empty one when the user would not replace it.
std::optional<std::string> chosen_path(GtkFileChooser* chooser) {
    if (auto path = tilde_name_path(chooser)) return path;
    gchar* name = gtk_file_chooser_get_filename(chooser);
    if (!name) return std::nullopt;
    std::string path = name;
    g_free(name);
    return path;
}

// A window and its view. The object outlives its widgets: work that other threads posted before
// the user closed the window still runs after it, in the same turn of the loop, and finds a
// window that does nothing and answers as one that is gone.
class GtkWindowImpl final : public Window {
  public:
    GtkWindowImpl(std::string label, GtkWidget* window, GtkWidget* box, WebKitWebView* view)
        : label_(std::move(label)), window_(window), box_(box), view_(view) {
        g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                             static_cast<GtkWindowImpl*>(self)->widgets_gone();
                         }),
                         this);
    }

    const std::string& label() const override { return label_; }

    // The window's widget and view while they exist; nothing once the user has closed it.
    GtkWidget* widget() const { return window_; }
    WebKitWebView* view() const { return view_; }

    void evaluate_script(const std::string& script) override {
        if (!view_) return;
        webkit_web_view_evaluate_javascript(view_, script.c_str(),
                                            static_cast<gssize>(script.size()), nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
    }

    std::string current_url() const override {
        if (!view_) return "";
        const char* uri = webkit_web_view_get_uri(view_);
        return uri ? uri : "";
    }

    void show_save_dialog(const SaveDialogOptions& options,
                          std::function<void(std::optional<std::string>)> done) override {
        if (!window_) return done(std::nullopt);
        GtkWidget* dialog = gtk_file_chooser_dialog_new(
            options.title ? options.title->c_str() : "Save File", GTK_WINDOW(window_),
            GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel", GTK_RESPONSE_CANCEL, "_Save",
            GTK_RESPONSE_ACCEPT, nullptr);
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        gtk_file_chooser_set_create_folders(chooser, options.can_create_directories);
        if (options.default_name)
            gtk_file_chooser_set_current_name(chooser, options.default_name->c_str());
        auto add_filter = [&](const std::string& name, const std::vector<std::string>& patterns) {
            GtkFileFilter* filter = gtk_file_filter_new();
            gtk_file_filter_set_name(filter, name.c_str());
            for (const auto& pattern : patterns)
                gtk_file_filter_add_pattern(filter, pattern.c_str());
            gtk_file_chooser_add_filter(chooser, filter);
        };
        if (options.filters.empty()) add_filter("All Files", {"*"});
        for (const auto& filter : options.filters) {
            std::vector<std::string> patterns;
            for (const auto& extension : filter.extensions) patterns.push_back("*." + extension);
            add_filter(filter.name, patterns);
        }
        gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
        auto* callback = new std::function<void(std::optional<std::string>)>(std::move(done));
        g_signal_connect(
            dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                std::unique_ptr<std::function<void(std::optional<std::string>)>> done(
                    static_cast<std::function<void(std::optional<std::string>)>*>(data));
                std::optional<std::string> path;
                if (response == GTK_RESPONSE_ACCEPT) {
                    path = chosen_path(GTK_FILE_CHOOSER(d));
                    // The user kept the dialog open rather than replace the file.
                    if (path && path->empty()) return static_cast<void>(done.release());
                }
                gtk_widget_destroy(GTK_WIDGET(d));
                (*done)(std::move(path));
            }),
            callback);
        gtk_widget_show(dialog);
    }

    WindowState state() const override {
        return window_ ? gtk::window_state(GTK_WINDOW(window_)) : WindowState{};
    }
    std::optional<MonitorInfo> current_monitor() const override {
        if (!window_) return std::nullopt;
        return gtk::window_monitor(GTK_WINDOW(window_));
    }
    PhysicalPosition view_position() const override {
        return view_ ? gtk::view_position(GTK_WIDGET(view_)) : PhysicalPosition{};
    }
    PhysicalSize view_size() const override {
        return view_ ? gtk::view_size(GTK_WIDGET(view_)) : PhysicalSize{};
    }
    void toggle_maximize() override {
        if (window_) gtk::toggle_maximize(GTK_WINDOW(window_));
    }
    bool toggle_devtools() override { return view_ && gtk::toggle_inspector(view_); }

    void set_menu(std::optional<std::vector<MenuEntry>> bar) override {
        if (!window_) return;
        if (bar_) gtk_widget_destroy(bar_);
        bar_ = nullptr;
        if (!bar) return;
        bar_ = gtk::build_menu(*bar, true);
        gtk_box_pack_start(GTK_BOX(box_), bar_, FALSE, FALSE, 0);
        gtk_box_reorder_child(GTK_BOX(box_), bar_, 0);
        if (auto* accelerators = g_object_get_data(G_OBJECT(bar_), "shell-accelerators")) {
            // The window answers the bar's shortcuts; the group goes with the bar.
            gtk_window_add_accel_group(GTK_WINDOW(window_), GTK_ACCEL_GROUP(accelerators));
            g_signal_connect(bar_, "destroy", G_CALLBACK(+[](GtkWidget* bar, gpointer window) {
                                 gtk_window_remove_accel_group(
                                     GTK_WINDOW(window), GTK_ACCEL_GROUP(g_object_get_data(
                                                             G_OBJECT(bar), "shell-accelerators")));
                             }),
                             window_);
        }
    }

    void popup_menu(std::vector<MenuEntry> entries, std::optional<PhysicalPosition> at) override {
        if (view_) gtk::popup(GTK_WIDGET(view_), entries, at);
    }

    void run_editing_command(std::string_view command) override {
        if (view_) webkit_web_view_execute_editing_command(view_, std::string(command).c_str());
    }

  private:
    // The user closed the window: its widgets, the view and the menu bar among them, are freed.
    void widgets_gone() {
        window_ = box_ = bar_ = nullptr;
        view_ = nullptr;
    }

    std::string label_;
    GtkWidget* window_;
    GtkWidget* box_;  // the menu bar, when there is one, above the view
    GtkWidget* bar_ = nullptr;
    WebKitWebView* view_;
};

class GtkApp final : public App {
  public:
    explicit GtkApp(AppOptions options) : options_(std::move(options)) {}

    void register_scheme(SchemeSettings settings) override {
        schemes_.push_back(std::make_unique<SchemeSettings>(std::move(settings)));
    }

    std::expected<Window*, std::string> create_window(const WindowOptions& window,
                                                      ViewOptions view) override {
        GObjectPtr<WebKitWebsiteDataManager> data;
        if (view.data_dir) {
            std::error_code error;
            std::filesystem::create_directories(*view.data_dir, error);
            if (error) {
                return std::unexpected("cannot create the data folder " + view.data_dir->string() +
                                       ": " + error.message());
            }
            const auto dir = view.data_dir->string();
            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
            data.reset(webkit_website_data_manager_new(
                "base-data-directory", dir.c_str(), "base-cache-directory", dir.c_str(), nullptr));
            G_GNUC_END_IGNORE_DEPRECATIONS
        }
        context_ = data ? webkit_web_context_new_with_website_data_manager(data.get())
                        : webkit_web_context_new();
        WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
        for (const auto& scheme : schemes_) {
            webkit_web_context_register_uri_scheme(context_, scheme->name.c_str(),
                                                   on_scheme_request, scheme.get(), nullptr);
            if (scheme->secure) {
                webkit_security_manager_register_uri_scheme_as_secure(security,
                                                                      scheme->name.c_str());
            }
            if (scheme->cors_enabled) {
                webkit_security_manager_register_uri_scheme_as_cors_enabled(security,
                                                                            scheme->name.c_str());
            }
        }
        if (options_.automation) {
            webkit_web_context_set_automation_allowed(context_, TRUE);
            g_signal_connect(context_, "automation-started", G_CALLBACK(on_automation_started),
                             this);
        }

        WebKitUserContentManager* content = webkit_user_content_manager_new();
        auto inject = [content](const std::string& source, WebKitUserContentInjectedFrames frames) {
            WebKitUserScript* script = webkit_user_script_new(
                source.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
                nullptr);
            webkit_user_content_manager_add_script(content, script);
            webkit_user_script_unref(script);
        };
        for (const auto& source : view.scripts)
            inject(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME);
        for (const auto& source : view.frame_scripts) {
            inject(source, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES);
        }
        on_message_ = std::move(view.on_message);
        const std::string signal = "script-message-received::" + view.message_handler;
        g_signal_connect(content, signal.c_str(), G_CALLBACK(on_script_message), this);
        webkit_user_content_manager_register_script_message_handler(content,
                                                                    view.message_handler.c_str());

        auto* web_view = WEBKIT_WEB_VIEW(g_object_new(
            WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", content,
            "is-controlled-by-automation", options_.automation ? TRUE : FALSE, nullptr));
        g_object_unref(content);
        if (!has_gpu_render_node()) {
            webkit_settings_set_hardware_acceleration_policy(
                webkit_web_view_get_settings(web_view), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        }
        if (view.devtools) {
            webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(web_view),
                                                        TRUE);
        }
        local_origin_ = view.local_origin;

        GtkWidget* gtk_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        g_signal_connect(web_view, "decide-policy", G_CALLBACK(on_decide_policy), this);
        // The view's "close" (the page's window.close(), or an automation driver closing the
        // view) is left unanswered: only the user closes this window, and with it the program.
        close_question_ = window.close_question;
        if (close_question_) {
            g_signal_connect(gtk_window, "delete-event", G_CALLBACK(on_delete_event), this);
        }
        gtk_window_set_title(GTK_WINDOW(gtk_window), window.title.c_str());
        gtk_window_set_default_size(GTK_WINDOW(gtk_window), window.width, window.height);
        gtk_window_set_resizable(GTK_WINDOW(gtk_window), window.resizable);
        if (window.min_width || window.min_height) {
            GdkGeometry hints{};
            hints.min_width = window.min_width.value_or(0);
            hints.min_height = window.min_height.value_or(0);
            gtk_window_set_geometry_hints(GTK_WINDOW(gtk_window), nullptr, &hints,
                                          GDK_HINT_MIN_SIZE);
        }
        if (window.icon && window.icon->width && window.icon->height) {
            icon_pixels_ = window.icon->rgba;
            GdkPixbuf* icon = gdk_pixbuf_new_from_data(
                icon_pixels_.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                static_cast<int>(window.icon->width), static_cast<int>(window.icon->height),
                static_cast<int>(window.icon->width * 4), nullptr, nullptr);
            gtk_window_set_icon(GTK_WINDOW(gtk_window), icon);
            g_object_unref(icon);
        }
        g_signal_connect(gtk_window, "destroy",
                         G_CALLBACK(+[](GtkWidget*, gpointer) { gtk_main_quit(); }), nullptr);
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_box_pack_end(GTK_BOX(box), GTK_WIDGET(web_view), TRUE, TRUE, 0);
        gtk_container_add(GTK_CONTAINER(gtk_window), box);
        // The window object alone holds the widgets: it knows when they are gone.
        window_ = std::make_unique<GtkWindowImpl>(window.label, gtk_window, box, web_view);
        webkit_web_view_load_uri(web_view, view.url.c_str());
        gtk_widget_show_all(gtk_window);
        gtk_window_present(GTK_WINDOW(gtk_window));
        return window_.get();
    }

    void run(std::function<void()> ready) override {
        post(std::move(ready));
        gtk_main();
    }

    std::vector<MonitorInfo> monitors() const override { return gtk::monitors(); }
    std::optional<MonitorInfo> primary_monitor() const override { return gtk::primary_monitor(); }
    PhysicalPosition cursor_position() const override { return gtk::cursor_position(); }
    std::unique_ptr<StatusIcon> create_status_icon(
        std::function<void(std::string_view)> clicked) override {
        return gtk::status_icon(std::move(clicked));
    }

    void post(std::function<void()> task) override {
        g_main_context_invoke_full(
            nullptr, G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            new std::function<void()>(std::move(task)),
            [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    }

  private:
    static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                  gpointer data) {
        auto* self = static_cast<GtkApp*>(data);
        JSCValue* value = webkit_javascript_result_get_js_value(result);
        if (!jsc_value_is_string(value) || !self->on_message_) return;
        gchar* text = jsc_value_to_string(value);
        std::string message(text);
        g_free(text);
        self->on_message_(std::move(message), self->window_ ? self->window_->current_url() : "");
    }

    // The close box or Alt+F4: the page is asked first, then (when it objects) the user.
    static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
        auto* self = static_cast<GtkApp*>(data);
        switch (self->close_.requested()) {
            case CloseRequest::Next::ask_page:
                self->ask_page();
                return TRUE;
            case CloseRequest::Next::close:
                return FALSE;  // the default handler destroys the window
            case CloseRequest::Next::ask_user:
                self->follow(CloseRequest::Next::ask_user);
                return TRUE;
            default:
                return TRUE;
        }
    }

    void ask_page() {
        WebKitWebView* view = window_->view();
        const std::string_view script = page_objects_to_close_script;
        webkit_web_view_evaluate_javascript(
            view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
            +[](GObject* view, GAsyncResult* result, gpointer data) {
                auto* self = static_cast<GtkApp*>(data);
                GError* error = nullptr;
                JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view),
                                                                             result, &error);
                // A page that cannot be asked may still hold work: the user decides then.
                const bool objects = !value || jsc_value_to_boolean(value);
                if (value) g_object_unref(value);
                g_clear_error(&error);
                self->follow(self->close_.page_answered(objects));
            },
            this);
    }

    // A decision that comes once the window is gone (destroyed otherwise meanwhile) has nothing
    // left to close or to ask about.
    void follow(CloseRequest::Next next) {
        GtkWidget* widget = window_->widget();
        if (!widget) return;
        if (next == CloseRequest::Next::close) gtk_widget_destroy(widget);
        if (next == CloseRequest::Next::ask_user) ask_user(widget);
    }

    // Puts the close question, modal to the window.
    void ask_user(GtkWidget* widget) {
        const CloseQuestion& question = *close_question_;
        GtkWidget* box = gtk_message_dialog_new(
            GTK_WINDOW(widget),
            static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
            GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", question.message.c_str());
        gtk_window_set_title(GTK_WINDOW(box), question.title.c_str());
        gtk_dialog_add_buttons(GTK_DIALOG(box), question.close_anyway.c_str(), GTK_RESPONSE_ACCEPT,
                               question.keep_open.c_str(), GTK_RESPONSE_CANCEL, nullptr);
        // Return and Escape keep the window and its work.
        gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_CANCEL);
        g_signal_connect(
            box, "response", G_CALLBACK(+[](GtkDialog* dialog, gint response, gpointer data) {
                auto* self = static_cast<GtkApp*>(data);
                gtk_widget_destroy(GTK_WIDGET(dialog));
                self->follow(self->close_.user_answered(response == GTK_RESPONSE_ACCEPT));
            }),
            this);
        gtk_widget_show(box);
    }

    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer data) {
        auto* self = static_cast<GtkApp*>(data);
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(
                    WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            const char* uri =
                webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            const std::string_view target = uri ? uri : "";
            const std::string_view origin = self->local_origin_;
            const bool local = target == origin ||
                               (target.starts_with(origin) &&
                                (target[origin.size()] == '/' || target[origin.size()] == '?' ||
                                 target[origin.size()] == '#'));
            if (!local) {
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
        }
        return FALSE;
    }

    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                      gpointer data) {
        auto* self = static_cast<GtkApp*>(data);
        WebKitApplicationInfo* info = webkit_application_info_new();
        webkit_application_info_set_name(info, self->options_.name.c_str());
        webkit_automation_session_set_application_info(session, info);
        webkit_application_info_unref(info);
        g_signal_connect(session, "create-web-view",
                         G_CALLBACK(+[](WebKitAutomationSession*, gpointer app) -> WebKitWebView* {
                             // None once the user has closed the window.
                             const auto& window = static_cast<GtkApp*>(app)->window_;
                             return window ? window->view() : nullptr;
                         }),
                         self);
    }

    AppOptions options_;
    std::vector<std::unique_ptr<SchemeSettings>> schemes_;
    WebKitWebContext* context_ = nullptr;
    std::string local_origin_;
    std::function<void(std::string, std::string)> on_message_;
    std::unique_ptr<GtkWindowImpl> window_;
    std::optional<CloseQuestion> close_question_;
    CloseRequest close_;
    Bytes icon_pixels_;
};

}  // namespace

std::expected<std::unique_ptr<App>, std::string> create_app(const AppOptions& options) {
    // Without a GPU render node, WebKit's DMA-BUF renderer still prepares its buffers before the
    // view's first load, which delays every cold start by a fifth of a second on such machines;
    // its shared-memory renderer shows the same pixels. Set before GTK starts and before the
    // host modules' workers exist, so no other thread reads the environment meanwhile; a value
    // the user set is kept.
    if (!has_gpu_render_node()) g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
    if (!gtk_init_check(nullptr, nullptr)) {
        return std::unexpected("cannot open the display (is DISPLAY set?)");
    }
    return std::make_unique<GtkApp>(options);
}

}  // namespace shell::platform
