// Sequences of calls to the shell's own modules, one per line: the module, a space, the command,
// a space, then the JSON arguments ("menu append {"rid":1,"items":[2]}"). The modules share their
// handles as in the shell, so items, menus, pictures and tray icons made by one line are used by
// the next. Every call ends in a value or an error text; a picture always holds
// width × height × 4 bytes.
#include <map>
#include <string>

#include "builtins/app_module.hpp"
#include "builtins/image_module.hpp"
#include "builtins/menu_module.hpp"
#include "builtins/path_module.hpp"
#include "builtins/test_screen.hpp"
#include "check.hpp"

namespace {

using namespace shell;
using nlohmann::json;

// The services every module is set up with: one resource table serves all modules, so a handle one
// call adds can be named by a later call to any module. Channels are opened only for arguments
// that channel_id accepts; what they send is dropped, while their kept data goes to one store
// shared by every channel.
class Services final : public bridge::ModuleServices {
  public:
    bridge::ResourceTable& resources() override { return resources_; }
    std::optional<bridge::Channel> open_channel(const json& argument) override {
        const auto id = bridge::channel_id(argument);
        if (!id) return std::nullopt;
        return bridge::Channel(
            *id, [](std::string) {}, data_);
    }

  private:
    bridge::ResourceTable resources_;
    std::shared_ptr<bridge::ChannelData> data_ = std::make_shared<bridge::ChannelData>();
};

// Decoding never yields a picture, and every file read is refused with the path in the error text,
// so no command can reach real image data or the disk.
std::optional<builtins::Picture> decode(std::span<const std::uint8_t>) { return std::nullopt; }
std::expected<bridge::Bytes, std::string> read(const std::string& path) {
    return std::unexpected("forbidden path: " + path);
}

// Rebuilt for each input, so no handles carry over between runs. The std::less<> comparator lets
// modules.contains take the line's string_view directly.
struct Shell {
    Services services;
    std::map<std::string, bridge::CommandTable, std::less<>> modules;

    Shell() {
        // The menu and tray modules share one board, and the app and event modules share one hub,
        // so what one of them makes the other sees.
        auto screen = std::make_shared<builtins::testing::Screen>();
        auto board = std::make_shared<builtins::MenuBoard>(screen);
        auto events = std::make_shared<builtins::EventHub>();
        const auto folders = [](platform::KnownFolder) {
            return std::optional<std::filesystem::path>("/home/u");
        };
        const bridge::HostModule list[] = {
            builtins::app_module({"app", "0.2.7", "com.velmoc.water", "2.0.0",
                                  [] { return std::string("unknown"); }},
                                 events),
            builtins::event_module(events),
            builtins::path_module("com.velmoc.water", folders),
            builtins::image_module(decode, read),
            builtins::menu_module(board),
            builtins::tray_module(board),
        };
        const bridge::ModuleSetup setup{nullptr, "0.2.7", {}, services};
        // Each module must initialise; otherwise the run aborts, because a missing table would
        // hide every later call to it.
        for (const auto& module : list) {
            auto commands = module.init(setup);
            FUZZ_CHECK(commands.has_value());
            modules[module.name] = std::move(*commands);
        }
    }

    // Sends the command as a local page's call with only cmd and payload set. An unknown command
    // yields an error text. An unknown module would throw from at(), which the driver prevents by
    // checking contains first.
    bridge::CommandResult call(std::string_view module, std::string_view command, json args) {
        bridge::Call request;
        request.cmd = std::string(command);
        request.payload = std::move(args);
        const bridge::Caller caller{"main", "main", "shell://localhost/index.html"};
        const auto& table = modules.at(std::string(module));
        const auto found = table.find(command);
        if (found == table.end()) return std::unexpected(std::string("no such command"));
        return found->second(bridge::Invocation{command, request, caller});
    }

    // A picture that a call made reads back as exactly its size in pixels.
    void check_picture(const json& rid) {
        const auto size = call("image", "size", json{{"rid", rid}});
        const auto pixels = call("image", "rgba", json{{"rid", rid}});
        FUZZ_CHECK(size.has_value() && pixels.has_value());
        const auto& dimensions = std::get<json>(*size);
        const auto bytes = std::get<bridge::Bytes>(*pixels).size();
        // The product is taken in 128 bits, so it cannot wrap: a width and height of 2^32 each
        // give 2^66 bytes, which as a 64-bit product would wrap to 0 and could match an empty
        // buffer.
        const unsigned __int128 wanted =
            static_cast<unsigned __int128>(dimensions["width"].get<std::uint64_t>()) *
            dimensions["height"].get<std::uint64_t>() * 4;
        FUZZ_CHECK(wanted == bytes);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Shell host;
    auto text = shell::fuzz::as_text(data, size);
    while (!text.empty()) {
        // With no newline left, find gives npos and min turns it into the text's size, so the last
        // line runs to the end. The min in remove_prefix keeps end + 1 from passing the size.
        const auto end = std::min(text.find('\n'), text.size());
        const auto line = text.substr(0, end);
        text.remove_prefix(std::min(text.size(), end + 1));
        const auto first = line.find(' ');
        // A line without two spaces has no argument part and is skipped.
        const auto second = first == std::string_view::npos ? first : line.find(' ', first + 1);
        if (second == std::string_view::npos) continue;
        const auto module = line.substr(0, first);
        if (!host.modules.contains(module)) continue;
        // Parsing without exceptions: text that is not JSON comes back discarded and its line is
        // skipped.
        auto args = json::parse(line.substr(second + 1), nullptr, false);
        if (args.is_discarded()) continue;
        const auto command = line.substr(first + 1, second - first - 1);
        const auto result = host.call(module, command, std::move(args));
        // Only a successful new or from_bytes is checked, and its whole result is passed on as the
        // picture's rid.
        if (result && module == "image" && (command == "new" || command == "from_bytes"))
            host.check_picture(std::get<json>(*result));
    }
    return 0;
}
