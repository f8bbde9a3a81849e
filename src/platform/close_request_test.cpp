#include "platform/close_request.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace shell::platform {
namespace {

using Next = CloseRequest::Next;

enum class Event { request, page_lets_go, page_objects, user_keeps, user_closes };

Next apply(CloseRequest& close, Event event) {
    switch (event) {
        case Event::request:
            return close.requested();
        case Event::page_lets_go:
            return close.page_answered(false);
        case Event::page_objects:
            return close.page_answered(true);
        case Event::user_keeps:
            return close.user_answered(false);
        case Event::user_closes:
            return close.user_answered(true);
    }
    return Next::wait;
}

struct Case {
    const char* name;
    std::vector<Event> events;
    std::vector<Next> expected;
    bool under_way;
};

class CloseRequestOrder : public testing::TestWithParam<Case> {};

TEST_P(CloseRequestOrder, AsksThePageThenTheUser) {
    const Case& c = GetParam();
    CloseRequest close;
    std::vector<Next> seen;
    for (const Event event : c.events) seen.push_back(apply(close, event));
    EXPECT_EQ(seen, c.expected);
    EXPECT_EQ(close.under_way(), c.under_way);
}

using enum Event;
INSTANTIATE_TEST_SUITE_P(
    Cases, CloseRequestOrder,
    testing::Values(
        Case{"NothingUnsaved", {request, page_lets_go}, {Next::ask_page, Next::close}, true},
        Case{"UserKeepsTheWindow",
             {request, page_objects, user_keeps},
             {Next::ask_page, Next::ask_user, Next::keep_open},
             false},
        Case{"UserClosesAnyway",
             {request, page_objects, user_closes},
             {Next::ask_page, Next::ask_user, Next::close},
             true},
        // After "keep open" the next close asks the page afresh.
        Case{"AsksAgainAfterKeeping",
             {request, page_objects, user_keeps, request, page_objects},
             {Next::ask_page, Next::ask_user, Next::keep_open, Next::ask_page, Next::ask_user},
             false},
        Case{"QuestionOnScreenIgnoresFurtherRequests",
             {request, page_objects, request, request},
             {Next::ask_page, Next::ask_user, Next::wait, Next::wait},
             false},
        // A page that does not answer cannot hold the window, nor can a second press close a
        // busy page's work unasked: asking again asks the user, whose word stands even if the
        // page answers meanwhile.
        Case{"SilentPageLeavesItToTheUserOnTheSecondRequest",
             {request, request, page_lets_go, user_closes},
             {Next::ask_page, Next::ask_user, Next::wait, Next::close},
             true},
        Case{"UserKeepsABusyPagesWindowOnTheSecondRequest",
             {request, request, page_objects, user_keeps},
             {Next::ask_page, Next::ask_user, Next::wait, Next::keep_open},
             false},
        // The page's own before-unload (a reload) and stray answers are not a close request.
        Case{"AnswersWithoutARequestAreIgnored",
             {page_objects, page_lets_go, user_closes, user_keeps},
             {Next::wait, Next::wait, Next::wait, Next::wait},
             false}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace shell::platform
