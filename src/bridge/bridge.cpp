/*
 * Receives host calls either as HTTP requests of the request scheme or as text messages. It parses
 * each call, drops any call whose invoke key differs (logging a diagnostic), has the permission
 * set admit it, and then routes it: channel data fetches and resource closing are handled here,
 * and other calls go to a module's command table. A request body arriving as a reader is either
 * read whole, after which handle_request runs again, or wrapped in a BodyStream for commands that
 * take raw bytes as they arrive. Commands of modules not bound to the main thread run on the pool,
 * and their answers are posted back through the main executor.
 */
#include "bridge/bridge.hpp"

#include <charconv>
#include <exception>

#include "bridge/protocol.hpp"
#include "bridge/scripts.hpp"
#include "text/text.hpp"

namespace shell::bridge {
namespace {

// The same text serves unknown keys, unknown modules and unknown commands, so the page cannot tell
// these cases apart.
std::string not_found(std::string_view key) { return "Command " + std::string(key) + " not found"; }

// "plugin:<module>|<command>" split into its two names, or nothing for any other key.
std::optional<std::pair<std::string_view, std::string_view>> module_command(std::string_view key) {
    // "plugin:echo|back" gives ("echo", "back"). "greet" and "plugin:echo" give nothing. The split
    // is at the first '|', so a command name may itself contain '|'.
    constexpr std::string_view prefix = "plugin:";
    if (!key.starts_with(prefix)) return std::nullopt;
    const std::string_view rest = key.substr(prefix.size());
    const auto bar = rest.find('|');
    if (bar == std::string_view::npos) return std::nullopt;
    return std::pair{rest.substr(0, bar), rest.substr(bar + 1)};
}

// The length that the request announces, 0 when it names none.
std::size_t announced_length(const Headers& headers) {
    const auto text = headers.get("Content-Length");
    std::size_t length = 0;
    // from_chars leaves length at 0 when the text does not start with digits, and it stops at the
    // first non-digit, so "12abc" gives 12. The result is only passed to read_whole_body as a
    // size.
    if (text) std::from_chars(text->data(), text->data() + text->size(), length);
    return length;
}

}  // namespace

Bridge::Bridge(BridgeOptions options) : options_(std::move(options)) {
    // scripts_ starts with the bridge's own scripts, which are built from the key; add_module
    // appends each module's scripts after them.
    scripts_ = bridge_scripts(options_.invoke_key);
}

std::expected<void, std::string> Bridge::add_module(const HostModule& module,
                                                    const nlohmann::json* settings,
                                                    std::string_view app_version,
                                                    std::span<const std::string> args) {
    // The setup hands the module this bridge as its ModuleServices, so init may already use
    // resources() or open_channel().
    ModuleSetup setup{settings, app_version, args, *this};
    auto commands = module.init(setup);
    // A module that fails init leaves nothing behind: neither its commands nor its page scripts
    // are recorded.
    if (!commands) return std::unexpected(std::move(commands.error()));
    // A second module of the same name replaces the earlier commands, while its page scripts are
    // appended again.
    modules_.insert_or_assign(
        module.name, Commands{std::move(*commands), module.on_main_thread, module.streamed});
    scripts_.insert(scripts_.end(), module.page_scripts.begin(), module.page_scripts.end());
    return {};
}

std::optional<Channel> Bridge::open_channel(const nlohmann::json& argument) {
    const auto id = channel_id(argument);
    if (!id) return std::nullopt;
    // The sink posts each script to the main executor before running it, because run_script must
    // run on the main thread whatever thread sends on the channel.
    auto sink = [main = options_.main, run = options_.run_script](std::string script) {
        main([run, script = std::move(script)] { run(script); });
    };
    // The channel shares channel_data_ with the bridge, so a payload it keeps can later be taken
    // by fetch_channel_data.
    return Channel(*id, std::move(sink), channel_data_);
}

bool Bridge::key_matches(std::string_view key) const noexcept {
    const std::string_view expected = options_.invoke_key;
    // A key of the wrong length returns at once; only its length can show through timing.
    if (key.size() != expected.size()) return false;
    unsigned char difference = 0;  // no early exit, so timing tells nothing about the key
    for (std::size_t i = 0; i < key.size(); ++i) {
        difference |= static_cast<unsigned char>(key[i] ^ expected[i]);
    }
    return difference == 0;
}

bool Bridge::streams_body(const HttpRequest& request) const {
    const auto type = request.headers.get("Content-Type");
    // A body is streamed only when every condition holds: the method is POST, the media type is
    // application/octet-stream, the key names a known module not bound to the main thread, and the
    // command is in that module's streamed set.
    if (request.method != "POST" || !type || media_type(*type) != "application/octet-stream")
        return false;
    // The path arrives percent-encoded, so "plugin%3Aecho%7Ccount" becomes "plugin:echo|count"
    // before it is split.
    const std::string key = text::percent_decode(request.path);
    const auto names = module_command(key);
    if (!names) return false;
    const auto module = modules_.find(names->first);
    return module != modules_.end() && !module->second.on_main_thread &&
           module->second.streamed.contains(names->second);
}

void Bridge::handle_request(HttpRequest request, const Caller& caller,
                            std::function<void(HttpReply)> respond) {
    // The reader is taken out and the field cleared, so that the request carried through
    // read_whole_body no longer holds it. The second pass through handle_request then sees no
    // reader and goes straight to parsing.
    BodyReader reader = std::move(request.body_reader);
    request.body_reader = nullptr;
    std::shared_ptr<BodyStream> stream;
    if (reader && streams_body(request)) {
        // The command takes the body as it arrives; every check before it runs as for a body
        // read whole.
        stream = std::make_shared<BodyStream>(std::move(reader), options_.main);
    } else if (reader) {
        const auto size = announced_length(request.headers);
        // Returns at once; the completion either replies 500 with the read error (before any key
        // check) or stores the body and re-enters handle_request with the reader gone.
        return read_whole_body(
            std::move(reader), size,
            [this, request = std::move(request), caller,
             respond = std::move(respond)](std::expected<Bytes, std::string> body) mutable {
                if (!body) return respond(text_reply(500, body.error()));
                request.body = std::move(*body);
                handle_request(std::move(request), caller, std::move(respond));
            });
    }
    // A request that does not parse is answered with the reply parse_request built.
    auto call = parse_request(std::move(request));
    if (!call) {
        respond(std::move(call.error()));
        return;
    }
    // A wrong key gets no reply at all, so respond is never called. The stream created above is
    // dropped unread when this function returns.
    if (!key_matches(call->invoke_key)) {
        options_.diagnostic("ignoring a host call with an unknown invoke key: " + call->cmd);
        return;
    }
    // The stream reaches the call only after it has parsed and its key matched, so a refused call
    // never reads its body.
    call->body_stream = std::move(stream);
    dispatch(std::move(*call), caller,
             [respond = std::move(respond)](Answer answer) { respond(to_http(answer)); });
}

void Bridge::handle_message(std::string_view text, const Caller& caller) {
    auto call = parse_message(text);
    if (!call) {
        options_.diagnostic("ignoring a malformed host message: " + call.error());
        return;
    }
    if (!key_matches(call->invoke_key)) {
        options_.diagnostic("ignoring a host call with an unknown invoke key: " + call->cmd);
        return;
    }
    // callback and error are copied out because the call is moved into dispatch on the next line.
    const auto callback = call->callback;
    const auto error = call->error;
    // A page on the message path fetches kept data by a message too: that answer is the data
    // itself and goes inline, since kept once more it would be fetched again without end.
    const bool fetch = call->cmd == channel_fetch_key;
    dispatch(std::move(*call), caller, [this, callback, error, fetch](Answer answer) {
        // A successful answer goes to the callback id and a failure to the error id.
        const auto target = answer.ok ? callback : error;
        options_.run_script(fetch
                                ? inline_delivery_script(target, answer.body)
                                : delivery_script(target, std::move(answer.body), *channel_data_));
    });
}

void Bridge::dispatch(Call call, const Caller& caller, std::function<void(Answer)> answer) {
    const std::string& key = call.cmd;
    // The permission check runs before any name lookup, so an unknown command from a foreign
    // origin is refused by the ACL rather than reported as not found.
    const auto origin =
        permissions::decide_origin(caller.url, options_.local_origin, options_.served_schemes);
    const auto admission = permissions::authorize_call(*options_.permissions, key, caller.window,
                                                       caller.webview, origin);
    if (!admission) return answer(Answer::failure(admission.error()));
    using Route = permissions::Admission::Route;
    // Commands of the application itself: this program has none.
    if (admission->route == Route::application) return answer(Answer::failure(not_found(key)));
    // A channel data fetch never reaches a module and is answered synchronously here.
    if (admission->route == Route::channel_fetch) return fetch_channel_data(call, answer);

    const auto names = module_command(key);
    if (!names) return answer(Answer::failure(not_found(key)));
    const auto [module_name, command_name] = *names;
    // resources|close is served by the bridge's own table before modules_ is consulted, whatever
    // modules are added.
    if (module_name == "resources" && command_name == "close") return close_resource(call, answer);

    const auto module = modules_.find(module_name);
    if (module == modules_.end()) return answer(Answer::failure(not_found(key)));
    const auto command = module->second.table.find(command_name);
    if (command == module->second.table.end()) return answer(Answer::failure(not_found(key)));

    // The task owns copies of the handler, the call and the caller, so it can outlive this frame
    // on a pool thread. An exception thrown by the handler becomes a failure answer carrying
    // what().
    auto run = [handler = command->second, call = std::move(call), caller,
                name = std::string(command_name)] {
        try {
            auto value = handler(Invocation{name, call, caller});
            return value ? Answer{true, std::move(*value)} : Answer::failure(value.error());
        } catch (const std::exception& e) {
            return Answer::failure(e.what());
        }
    };
    // A main-thread module runs inline, on the thread that called dispatch.
    if (module->second.on_main_thread) return answer(run());
    // The command runs on the pool: run() is evaluated when the main task's capture is built, so
    // only the finished Answer crosses to the main thread.
    options_.pool([this, run = std::move(run), answer = std::move(answer)]() mutable {
        options_.main(
            [answer = std::move(answer), result = run()]() mutable { answer(std::move(result)); });
    });
}

void Bridge::fetch_channel_data(const Call& call, const std::function<void(Answer)>& answer) {
    const auto header = call.headers.get("Shell-Channel-Id");
    if (!header) return answer(Answer::failure("missing Shell-Channel-Id header"));
    std::uint32_t id = 0;
    // The header must be digits only and fit in 32 bits: "12x" and out-of-range values fail.
    // take() removes the value, so a second fetch of the same id fails.
    const auto [ptr, ec] = std::from_chars(header->data(), header->data() + header->size(), id);
    auto value = (ec == std::errc{} && ptr == header->data() + header->size())
                     ? channel_data_->take(id)
                     : std::nullopt;
    if (!value) return answer(Answer::failure("unknown channel data id " + std::string(*header)));
    answer(Answer{true, std::move(*value)});
}

void Bridge::close_resource(const Call& call, const std::function<void(Answer)>& answer) {
    const auto* args = std::get_if<nlohmann::json>(&call.payload);
    const auto rid =
        args && args->is_object() ? read_rid(args->value("rid", nlohmann::json())) : std::nullopt;
    if (!rid) return answer(Answer::failure("invalid args `rid` for command `close`"));
    const auto closed = resources_.close(*rid);
    answer(closed ? Answer::value(nullptr) : Answer::failure(closed.error()));
}

}  // namespace shell::bridge
