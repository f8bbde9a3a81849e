#pragma once
// How a close that the user asks for (the close box, Alt+F4) is decided, the same in every
// backend: the page is asked first (its before-unload guard, through the script below); only
// when the page objects is the user asked, and then the window closes only on the user's word.
// One close is decided at a time.

#include <string>
#include <string_view>

namespace shell::platform {

// The question put to the user when the page objects to being closed.
struct CloseQuestion {
    std::string title;
    std::string message;
    std::string keep_open;     // the default answer: the window stays, the page keeps its work
    std::string close_anyway;  // the page's unsaved work is given up
};

// Asks the page in its own script: a cancelable "beforeunload" event goes to its listeners, and
// the answer is whether one of them cancelled it (the page's guard while work is unsaved). The
// engine's own before-unload run is not used: it skips pages the user has not touched yet and
// gives up on a page that answers slowly, which would close with the work.
inline constexpr std::string_view page_objects_to_close_script =
    "(() => { const event = new Event('beforeunload', { cancelable: true }); "
    "window.dispatchEvent(event); return event.defaultPrevented; })()";

class CloseRequest {
  public:
    enum class Next {
        ask_page,   // ask the page's before-unload guard; answer with page_answered
        ask_user,   // put the CloseQuestion; answer with user_answered
        close,      // close the window now
        keep_open,  // the window stays open; nothing more to do
        wait,       // a close is already being decided; this event changes nothing
    };

    // The user asked to close the window. Asking again before the page has answered puts the
    // question to the user at once: a page that never answers (hung, gone) must not keep the
    // window open, and one that is only busy (a double click on the close box while it draws)
    // may hold work that must not go without the user's word.
    Next requested() noexcept {
        switch (state_) {
            case State::idle:
                state_ = State::asking_page;
                return Next::ask_page;
            case State::asking_page:
                state_ = State::asking_user;
                return Next::ask_user;
            case State::asking_user:
            case State::closing:
                return Next::wait;
        }
        return Next::wait;
    }

    // The page's answer: whether its before-unload guard objects. An answer while no close of
    // the user is being decided (the page asked about a reload, say) is not this request's.
    Next page_answered(bool objects) noexcept {
        if (state_ != State::asking_page) return Next::wait;
        state_ = objects ? State::asking_user : State::closing;
        return objects ? Next::ask_user : Next::close;
    }

    // The user's answer to the question.
    Next user_answered(bool close_anyway) noexcept {
        if (state_ != State::asking_user) return Next::wait;
        state_ = close_anyway ? State::closing : State::idle;
        return close_anyway ? Next::close : Next::keep_open;
    }

    // Whether the user's close is under way: asked for and not refused by the user.
    bool under_way() const noexcept {
        return state_ == State::asking_page || state_ == State::closing;
    }

  private:
    enum class State { idle, asking_page, asking_user, closing };
    State state_ = State::idle;
};

}  // namespace shell::platform
