// The window after the user has closed it, on a real X display (the test runs under its own
// Xvfb). Other threads post work for the window at any time; what they posted before the close
// is still run after it, in the same turn of the loop, and must find a window that does nothing
// rather than the freed widgets of the destroyed one.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <thread>

#include "platform/platform.hpp"
#include "platform/testing/window_calls.hpp"

namespace shell::platform {
namespace {

constexpr const char* window_title = "closed window test";

// A page that objects to being closed, as the workspace does with unsaved corrections, and
// says when it is ready.
constexpr const char* page =
    "<!doctype html><title>page</title><script>"
    "addEventListener('beforeunload', (event) => event.preventDefault());"
    "window.webkit.messageHandlers.ipc.postMessage('ready');"
    "</script>";

// The same page, then busy for a while (as with a long draw), so that it answers no question.
constexpr const char* busy_page =
    "<!doctype html><title>page</title><script>"
    "addEventListener('beforeunload', (event) => event.preventDefault());"
    "window.webkit.messageHandlers.ipc.postMessage('ready');"
    "const until = Date.now() + 1500; while (Date.now() < until) {}"
    "</script>";

// The question the window puts when the page objects, in the program's words.
const CloseQuestion close_question{"关闭窗口", "关闭窗口将丢失这些修改。", "继续编辑",
                                   "放弃修改并关闭"};

// An app whose shell scheme answers every request with `document`; `automation`: as for a
// WebDriver.
std::expected<std::unique_ptr<App>, std::string> app_serving(const char* document,
                                                             bool automation) {
    auto app = create_app({"closed window test", "1.0.0", automation});
    if (app) {
        (*app)->register_scheme(
            {"shell", true, false, false, [document](SchemeRequest, SchemeResponder respond) {
                 const std::string_view text = document;
                 respond({200, {{"Content-Type", "text/html"}}, Bytes(text.begin(), text.end())});
             }});
    }
    return app;
}

GtkWidget* find_toplevel(bool (*wanted)(GtkWidget*)) {
    GList* toplevels = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* item = toplevels; item && !found; item = item->next) {
        auto* widget = GTK_WIDGET(item->data);
        if (gtk_widget_get_visible(widget) && wanted(widget)) found = widget;
    }
    g_list_free(toplevels);
    return found;
}

GtkWidget* main_window() {
    return find_toplevel([](GtkWidget* widget) {
        const char* title = gtk_window_get_title(GTK_WINDOW(widget));
        return title && std::string(title) == window_title;
    });
}

GtkWidget* close_question_box() {
    return find_toplevel([](GtkWidget* widget) -> bool { return GTK_IS_MESSAGE_DIALOG(widget); });
}

// The close box: the window manager's delete event, handled at once.
void press_close_box() {
    GdkEvent* event = gdk_event_new(GDK_DELETE);
    event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(main_window())));
    event->any.send_event = TRUE;
    gtk_main_do_event(event);
    gdk_event_free(event);
}

void answer_close_anyway() {
    gtk_dialog_response(GTK_DIALOG(close_question_box()), GTK_RESPONSE_ACCEPT);
}

// Fails the test and closes the window if it is still open after a minute, so that a close that
// never happens ends the test instead of hanging it; removed with g_source_remove.
guint close_watchdog() {
    return g_timeout_add_seconds(
        60,
        +[](gpointer) -> gboolean {
            ADD_FAILURE() << "the window did not close";
            if (GtkWidget* open = main_window()) gtk_widget_destroy(open);
            return G_SOURCE_REMOVE;
        },
        nullptr);
}

// GTK, GLib and WebKit check each object they are handed; a call on a widget or view that is
// gone ends in such a check's complaint (or worse, once the freed memory is reused). The freed
// objects are the libraries' own, whose reads AddressSanitizer does not see, so the complaints
// are the test's evidence.
void fail_on_library_complaints() {
    g_log_set_default_handler(
        +[](const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
            if (level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_ERROR)) {
                ADD_FAILURE() << (domain ? domain : "") << ": " << message;
            } else {
                g_log_default_handler(domain, level, message, nullptr);
            }
        },
        nullptr);
}

struct Case {
    const char* name;
    bool ask_first;  // the window asks the page, and then the user, before it closes
};

class ClosedWindow : public ::testing::TestWithParam<Case> {};

// The user's close is dispatched in the same turn of the loop just before the tasks that another
// thread posted while the loop was busy: the worker posts both while the main thread waits for
// it, and the loop runs posted tasks in the order they came.
TEST_P(ClosedWindow, TasksPostedBeforeTheUsersCloseFindAWindowThatDoesNothing) {
    fail_on_library_complaints();
    auto app = app_serving(page, false);
    ASSERT_TRUE(app) << app.error();
    App* shell = app->get();
    Window* window = nullptr;
    test_support::WindowCalls calls;
    const bool ask_first = GetParam().ask_first;

    auto close_with_tasks_behind = [&](void (*close)()) {
        std::thread worker([&, close] {
            shell->post(close);
            for (int i = 0; i < 3; ++i) shell->post([&] { calls.run_all(*window); });
        });
        worker.join();
    };
    auto when_asked = [&] {
        // The page objects, so the user is asked; wait for the question.
        g_timeout_add(
            10,
            +[](gpointer data) -> gboolean {
                if (!close_question_box()) return G_SOURCE_CONTINUE;
                (*static_cast<decltype(close_with_tasks_behind)*>(data))(answer_close_anyway);
                return G_SOURCE_REMOVE;
            },
            &close_with_tasks_behind);
    };

    WindowOptions options;
    options.title = window_title;
    if (ask_first) {
        options.close_question = close_question;
    }
    ViewOptions view;
    view.url = "shell://localhost/index.html";
    view.local_origin = "shell://localhost";
    view.on_message = [&](const std::string& text, const std::string&) {
        if (text != "ready") return;
        if (!ask_first) return close_with_tasks_behind(press_close_box);
        press_close_box();
        when_asked();
    };
    const guint watchdog = close_watchdog();
    shell->run([&] {
        auto created = shell->create_window(options, std::move(view));
        ASSERT_TRUE(created) << created.error();
        window = *created;
    });
    g_source_remove(watchdog);

    EXPECT_EQ(main_window(), nullptr);
    EXPECT_EQ(calls.ran, 3);
    EXPECT_EQ(calls.url, "");
    EXPECT_FALSE(calls.state.visible);
    // The save dialog has no window to belong to: it answers at once that nothing was chosen.
    ASSERT_TRUE(calls.saved.has_value());
    EXPECT_EQ(*calls.saved, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(UsersClose, ClosedWindow,
                         ::testing::Values(Case{"CloseBoxWithoutQuestion", false},
                                           Case{"CloseAnywayAfterThePageObjected", true}),
                         [](const auto& info) { return std::string(info.param.name); });

WebKitWebView* shown_view() {
    GtkWidget* box = gtk_bin_get_child(GTK_BIN(main_window()));
    GList* children = gtk_container_get_children(GTK_CONTAINER(box));
    WebKitWebView* view = nullptr;
    for (GList* item = children; item && !view; item = item->next)
        if (WEBKIT_IS_WEB_VIEW(item->data)) view = WEBKIT_WEB_VIEW(item->data);
    g_list_free(children);
    return view;
}

// What the program gives an automation session that asks for a view to drive.
WebKitWebView* view_given_to(WebKitAutomationSession* session) {
    WebKitWebView* view = nullptr;
    g_signal_emit_by_name(session, "create-web-view", &view);
    return view;
}

// A WebDriver's session asks for a view to drive at any time, also once the user has closed the
// window (its request may come in the same turn of the loop as the close): it gets the window's
// view while there is one, and none once it is gone, never the freed one. The session is started
// as WebKit starts one for a driver.
TEST(ClosedWindowAutomation, ASessionGetsNoViewOnceTheWindowIsClosed) {
    fail_on_library_complaints();
    auto app = app_serving(page, true);
    ASSERT_TRUE(app) << app.error();
    App* shell = app->get();
    WebKitAutomationSession* session = nullptr;
    WebKitWebView* shown = nullptr;
    WebKitWebView* given_while_open = nullptr;

    WindowOptions options;
    options.title = window_title;
    ViewOptions view;
    view.url = "shell://localhost/index.html";
    view.local_origin = "shell://localhost";
    view.on_message = [&](const std::string& text, const std::string&) {
        if (text != "ready" || session) return;
        shown = shown_view();
        session = WEBKIT_AUTOMATION_SESSION(
            g_object_new(WEBKIT_TYPE_AUTOMATION_SESSION, "id", "closed-window-test", nullptr));
        g_signal_emit_by_name(webkit_web_view_get_context(shown), "automation-started", session);
        given_while_open = view_given_to(session);
        press_close_box();
    };
    const guint watchdog = close_watchdog();
    shell->run([&] {
        auto created = shell->create_window(options, std::move(view));
        ASSERT_TRUE(created) << created.error();
    });
    g_source_remove(watchdog);

    ASSERT_NE(session, nullptr);
    EXPECT_EQ(main_window(), nullptr);
    EXPECT_NE(shown, nullptr);
    EXPECT_EQ(given_while_open, shown);
    EXPECT_EQ(view_given_to(session), nullptr);
    g_object_unref(session);
}

// Two presses of the close box (a double click) while the page is too busy to answer whether it
// holds unsaved work: the second press asks the user rather than closing the work away.
TEST(ClosedWindowBusyPage, ASecondPressAsksTheUserInsteadOfClosing) {
    fail_on_library_complaints();
    auto app = app_serving(busy_page, false);
    ASSERT_TRUE(app) << app.error();
    App* shell = app->get();
    WindowOptions options;
    options.title = window_title;
    options.close_question = close_question;
    ViewOptions view;
    view.url = "shell://localhost/index.html";
    view.local_origin = "shell://localhost";
    bool asked = false;
    bool still_open = false;
    view.on_message = [&](const std::string& text, const std::string&) {
        if (text != "ready") return;
        press_close_box();
        press_close_box();
        asked = close_question_box() != nullptr;
        still_open = main_window() != nullptr;
        if (asked) gtk_dialog_response(GTK_DIALOG(close_question_box()), GTK_RESPONSE_CANCEL);
        if (GtkWidget* open = main_window()) gtk_widget_destroy(open);
    };
    const guint watchdog = close_watchdog();
    shell->run([&] {
        auto created = shell->create_window(options, std::move(view));
        ASSERT_TRUE(created) << created.error();
    });
    g_source_remove(watchdog);
    // The page's answer, cut short with the view, is handed back on the loop: taken here, while
    // the app it calls into still exists.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_TRUE(asked);
    EXPECT_TRUE(still_open);
}

}  // namespace
}  // namespace shell::platform
