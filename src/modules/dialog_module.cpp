/*
 * Provides the "dialog" host module's save command. read_save_request turns the JSON payload into
 * a SaveDialogRequest and keeps only the final name of a suggested path. The command sets the
 * caller's window as owner and hands the request to the presenter. A chosen path is added to the
 * shared file scope and returned as JSON, and a cancel returns null. The module also carries the
 * compiled dialog page script.
 */
#include "modules/dialog_module.hpp"

#include "platform/platform.hpp"

namespace shell::modules {

// Compiled in from scripts/dialog.js.
extern const std::string_view dialog_script;

namespace {

using nlohmann::json;

// Missing or non-string members read as nullopt, so for example a numeric title is dropped without
// an error.
std::optional<std::string> optional_text(const json& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// The name that the dialog proposes: the suggestion's last part alone. The page suggests an
// uploaded file's name as the service hands it back, and the dialog takes separators in its name
// field as folders, so "../x" or "/home/u/.bashrc" would save outside the folder it shows.
std::optional<std::string> proposed_name(const std::optional<std::string>& suggestion) {
    if (!suggestion) return std::nullopt;
    // filename() of "photo.jpg/" is empty and of ".." is "..", so both are refused rather than
    // proposed.
    const auto name = platform::path_from_utf8(*suggestion).filename();
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    return platform::utf8_of(name);
}

}  // namespace

std::expected<SaveDialogRequest, std::string> read_save_request(const bridge::Value& payload) {
    const auto* args = std::get_if<json>(&payload);
    if (!args || !args->is_object()) return std::unexpected("invalid args for command save");
    SaveDialogRequest request;
    const auto options = args->find("options");
    // Absent or null options give the defaults: no name, no title, no filters, and directories may
    // be created.
    if (options == args->end() || options->is_null()) return request;
    if (!options->is_object()) return std::unexpected("invalid args `options` for command save");
    request.default_path = proposed_name(optional_text(*options, "defaultPath"));
    request.title = optional_text(*options, "title");
    if (const auto create = options->find("canCreateDirectories");
        create != options->end() && create->is_boolean()) {
        request.can_create_directories = create->get<bool>();
    }
    if (const auto filters = options->find("filters");
        filters != options->end() && filters->is_array()) {
        for (const auto& filter : *filters) {
            FileFilter entry;
            // One non-object filter refuses the whole request, while non-string extensions and a
            // non-array "extensions" are skipped.
            if (!filter.is_object())
                return std::unexpected("invalid args `options` for command save");
            entry.name = optional_text(filter, "name").value_or("");
            if (const auto ext = filter.find("extensions");
                ext != filter.end() && ext->is_array()) {
                for (const auto& e : *ext) {
                    if (e.is_string()) entry.extensions.push_back(e.get<std::string>());
                }
            }
            request.filters.push_back(std::move(entry));
        }
    }
    return request;
}

bridge::HostModule dialog_module(std::shared_ptr<FileScope> scope, SaveDialogPresenter present) {
    return {"dialog", {std::string(dialog_script)}, [scope, present](const bridge::ModuleSetup&) {
                bridge::CommandTable commands;
                commands["save"] =
                    [scope,
                     present](const bridge::Invocation& invocation) -> bridge::CommandResult {
                    auto request = read_save_request(invocation.call.payload);
                    if (!request) return std::unexpected(request.error());
                    // The calling window replaces the "main" default as owner.
                    request->owner_window = invocation.caller.window;
                    auto chosen = present(*request);
                    // A cancel answers JSON null and leaves the scope unchanged.
                    if (!chosen) return json(nullptr);
                    // The dialog's answer itself enters the scope, exactly as returned.
                    scope->allow(*chosen);
                    return json(std::move(*chosen));
                };
                return std::expected<bridge::CommandTable, std::string>(std::move(commands));
            }};
}

}  // namespace shell::modules
