#pragma once
// The shell's application builder: the per-run invoke key, the host modules in registration
// order, and the shell's run with an application context.

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "bridge/bridge.hpp"
#include "bridge/module.hpp"
#include "context/application_context.hpp"
#include "modules/dialog_module.hpp"
#include "modules/file_scope.hpp"

namespace shell {

class MainThreadDialogs;

class ShellBuilder {
  public:
    // The shell's defaults: no hooks, no command handler, no menu; a fresh invoke key.
    static ShellBuilder with_defaults();

    // Appends a host module; modules are initialised in this order when the shell runs.
    ShellBuilder& module(bridge::HostModule module) &;
    ShellBuilder&& module(bridge::HostModule module) &&;

    // Initialises the modules, runs the event loop, creates the window "main" and serves the page
    // until the window is closed; then the process ends with status 0. Comes back only with the
    // error that kept the shell from starting. A window that cannot be created once the loop runs
    // ends the process with status 101.
    std::expected<void, std::string> run(ApplicationContext context,
                                         std::vector<std::string> args) &&;

    // Adds the shell's own modules (app, event, path, window, webview, image, menu, tray) and
    // then the registered ones, each initialised with its settings from the context.
    std::expected<void, std::string> install_modules(bridge::Bridge& bridge,
                                                     const ApplicationContext& context,
                                                     std::span<const std::string> args) const;

    const std::string& invoke_key() const noexcept { return invoke_key_; }
    const std::vector<bridge::HostModule>& modules() const noexcept { return modules_; }
    // The files the page may write in this run, shared by "fs" and "dialog".
    std::shared_ptr<modules::FileScope> file_scope() const { return file_scope_; }
    // Shows the save dialog of the window "main" from a worker, waiting for the answer.
    modules::SaveDialogPresenter save_dialog_presenter() const;

  private:
    ShellBuilder();

    std::string invoke_key_;
    std::vector<bridge::HostModule> modules_;
    std::shared_ptr<modules::FileScope> file_scope_;
    std::shared_ptr<MainThreadDialogs> dialogs_;
};

}  // namespace shell
