// Every command key that the permission set grants to the page reaches a command of the shell,
// which answers or fails with its own text, never "not found".
#include <gtest/gtest.h>

#include "bridge/bridge.hpp"
#include "lib/run.hpp"
#include "permissions/manifests.hpp"

namespace shell {
namespace {

struct Reply {
    bool ok = false;
    std::string text;
};

class InstalledShell {
  public:
    InstalledShell() {
        auto set = permissions::build_permission_set();
        EXPECT_TRUE(set.has_value());
        context_.config = shell_config();
        context_.package.name = context_.config.product_name;
        if (set) context_.permissions = std::move(*set);

        bridge::BridgeOptions options;
        options.invoke_key = builder_.invoke_key();
        options.permissions = &context_.permissions;
        options.pool = [](bridge::Task task) { task(); };
        options.main = [](bridge::Task task) { task(); };
        options.run_script = [](std::string) {};
        options.diagnostic = [](std::string_view) {};
        bridge_ = std::make_unique<bridge::Bridge>(std::move(options));
        const auto installed = builder_.install_modules(*bridge_, context_, {});
        EXPECT_TRUE(installed.has_value()) << installed.error();
    }

    const permissions::GrantMap& grants() const { return context_.permissions.grants; }

    // Calls `key` from the page with arguments that are a JSON text: no command may take that
    // for its arguments, so none gets as far as doing anything.
    Reply call(const std::string& key) {
        bridge::HttpRequest request{"POST", key, {}, {}};
        request.headers.add("Origin", "shell://localhost");
        request.headers.add("Content-Type", "application/json");
        request.headers.add("Shell-Callback", "1");
        request.headers.add("Shell-Error", "2");
        request.headers.add("Shell-Invoke-Key", builder_.invoke_key());
        const std::string body = R"("not arguments")";
        request.body.assign(body.begin(), body.end());
        Reply reply;
        bridge_->handle_request(request, {"main", "main", "shell://localhost/index.html"},
                                [&](bridge::HttpReply answer) {
                                    reply.ok = answer.headers.get("Shell-Response") == "ok";
                                    reply.text.assign(answer.body.begin(), answer.body.end());
                                });
        return reply;
    }

  private:
    ShellBuilder builder_ = register_host_modules(ShellBuilder::with_defaults());
    ApplicationContext context_;
    std::unique_ptr<bridge::Bridge> bridge_;
};

TEST(GrantedKeys, EveryGrantedKeyReachesACommandOfItsOwn) {
    InstalledShell shell;
    ASSERT_EQ(shell.grants().size(), 100u);
    for (const auto& [key, grants] : shell.grants()) {
        const auto reply = shell.call(key);
        EXPECT_FALSE(reply.ok) << key << " answered " << reply.text;
        EXPECT_EQ(reply.text.find("not allowed by ACL"), std::string::npos) << key;
        EXPECT_EQ(reply.text.find("not found"), std::string::npos) << key << ": " << reply.text;
        EXPECT_GT(reply.text.size(), 2u) << key;
    }
}

}  // namespace
}  // namespace shell
