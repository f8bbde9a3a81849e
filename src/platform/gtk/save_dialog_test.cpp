// The save dialog on a real X display (the test runs under its own Xvfb): the path it answers is
// the proposed name, exactly as the user sees it in the name field, in the folder the dialog
// shows.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <optional>
#include <string>

#include "platform/platform.hpp"
#include "platform/testing/temp_dir.hpp"

namespace shell::platform {
namespace {

GtkWidget* shown_dialog(GType type) {
    GList* toplevels = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* item = toplevels; item && !found; item = item->next) {
        auto* widget = GTK_WIDGET(item->data);
        if (gtk_widget_get_visible(widget) && G_TYPE_CHECK_INSTANCE_TYPE(widget, type))
            found = widget;
    }
    g_list_free(toplevels);
    return found;
}

GtkWidget* main_window() {
    GList* toplevels = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* item = toplevels; item && !found; item = item->next) {
        const char* title = gtk_window_get_title(GTK_WINDOW(item->data));
        if (title && std::string(title) == "save dialog test") found = GTK_WIDGET(item->data);
    }
    g_list_free(toplevels);
    return found;
}

// A press of a dialog's accept button, which comes from the loop as the user's click does: a
// dialog that asks in turn runs its own loop, in which the user's steps go on.
void press_accept(GtkWidget* dialog) {
    g_idle_add(
        +[](gpointer data) -> gboolean {
            auto* pressed = GTK_DIALOG(data);
            if (gtk_widget_get_visible(GTK_WIDGET(pressed)))
                gtk_dialog_response(pressed, GTK_RESPONSE_ACCEPT);
            g_object_unref(pressed);
            return G_SOURCE_REMOVE;
        },
        g_object_ref(dialog));
}

bool shows_folder(GtkWidget* chooser, const std::string& folder) {
    gchar* shown = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser));
    const bool same = shown && folder == shown;
    g_free(shown);
    return same;
}

struct Case {
    const char* test_name;
    const char* proposed;
    bool exists;  // a file of that name is in the folder: the user is asked and replaces it
};

class SaveDialog : public ::testing::TestWithParam<Case> {};

// The user opens the dialog in a folder of their choice, presses "Save" on the proposed name and,
// when asked, replaces the file there.
TEST_P(SaveDialog, AnswersTheProposedNameInTheShownFolder) {
    const test_support::TempDir folder("save-dialog-test");
    auto app = create_app({"save dialog test", "1.0.0", false});
    ASSERT_TRUE(app) << app.error();
    App* shell = app->get();
    Window* window = nullptr;
    std::optional<std::optional<std::string>> answered;

    const auto expected = folder.path() / GetParam().proposed;
    if (GetParam().exists) g_file_set_contents(expected.c_str(), "old", -1, nullptr);

    struct User {
        const std::string folder;
        bool folder_set = false;
        int ticks_since_save = 0;  // 0: "Save" not pressed yet
        bool asked_to_replace = false;
    } user{folder.path().string()};
    // The user's steps, one every few milliseconds, until the save dialog has answered. The
    // chooser takes a press of "Save" while it is still changing folders as no press at all, so
    // the user waits until it shows the folder and presses again when nothing happened.
    const guint steps = g_timeout_add(
        20,
        +[](gpointer data) -> gboolean {
            auto* user = static_cast<User*>(data);
            if (GtkWidget* question = shown_dialog(GTK_TYPE_MESSAGE_DIALOG)) {
                user->asked_to_replace = true;
                press_accept(question);
                return G_SOURCE_CONTINUE;
            }
            GtkWidget* dialog = shown_dialog(GTK_TYPE_FILE_CHOOSER_DIALOG);
            if (!dialog) return G_SOURCE_CONTINUE;
            if (!user->folder_set) {
                user->folder_set = gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog),
                                                                       user->folder.c_str());
                return G_SOURCE_CONTINUE;
            }
            if (!shows_folder(dialog, user->folder)) return G_SOURCE_CONTINUE;
            if (user->ticks_since_save++ % 50 == 0) press_accept(dialog);
            return G_SOURCE_CONTINUE;
        },
        &user);
    const guint watchdog = g_timeout_add_seconds(
        60,
        +[](gpointer) -> gboolean {
            ADD_FAILURE() << "the save dialog did not answer";
            if (GtkWidget* open = main_window()) gtk_widget_destroy(open);
            return G_SOURCE_CONTINUE;
        },
        nullptr);

    WindowOptions options;
    options.title = "save dialog test";
    ViewOptions view;
    view.url = "about:blank";
    shell->run([&] {
        auto created = shell->create_window(options, std::move(view));
        ASSERT_TRUE(created) << created.error();
        window = *created;
        SaveDialogOptions save;
        save.default_name = GetParam().proposed;
        window->show_save_dialog(save, [&](std::optional<std::string> path) {
            answered = std::move(path);
            // Closed as the user closes it, which ends the loop: a window left open would outlive
            // the app, and its view would call into the app once it is gone.
            gtk_widget_destroy(main_window());
        });
    });
    g_source_remove(watchdog);
    g_source_remove(steps);

    ASSERT_TRUE(answered.has_value());
    EXPECT_EQ(*answered, expected.string());
    EXPECT_EQ(user.asked_to_replace, GetParam().exists);
}

INSTANTIATE_TEST_SUITE_P(ProposedNames, SaveDialog,
                         ::testing::Values(Case{"Plain", "photo.jpg", false},
                                           Case{"PlainOverAFile", "photo.jpg", true},
                                           // GTK reads a leading "~" of typed text as home
                                           Case{"LeadingTilde", "~photo.jpg", false},
                                           Case{"LeadingTildeOverAFile", "~photo.jpg", true}),
                         [](const auto& info) { return std::string(info.param.test_name); });

}  // namespace
}  // namespace shell::platform
