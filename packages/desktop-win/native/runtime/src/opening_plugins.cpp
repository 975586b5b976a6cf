// The shell and opener plugins: addresses a page asks to open go to the system's default handler,
// after each plugin's own check. Refusals do not repeat the address, which may carry a key.

#include <functional>
#include <regex>

#include "runtime/plugins.hpp"
#include "runtime/url_scope.hpp"

namespace qv::runtime {

namespace {

/// The text under `key`, refusing a request to open it with a program of the page's choosing.
Result<std::string> target_arg(const CommandCall& call, std::string_view key) {
    const ArgSpec spec[] = {{key, ArgType::text}, {"with", ArgType::any, true}};
    if (auto ok = check_args(call, spec); !ok) return fail(ok.error());
    if (call.args.contains("with") && !call.args["with"].is_null())
        return fail("Command " + call.name + " opens only with the system's default handler");
    return call.args[std::string(key)].get<std::string>();
}

/// A plugin of one command that opens, with the system's default handler, the address its check
/// lets through. Opening runs on a worker thread: handing over to another program may block.
class OpeningPlugin final : public Plugin {
public:
    using Check = std::function<Result<std::string>(const CommandCall&)>;

    OpeningPlugin(std::string_view name, std::string_view command, std::shared_ptr<Desktop> desktop, Check check)
        : name_(name), command_(command), desktop_(std::move(desktop)), check_(std::move(check)) {}

    std::string_view name() const override { return name_; }

    bool on_command(std::string_view command, const CommandCall& call) override {
        if (command != command_) return false;
        auto target = check_(call);
        if (!target) {
            call.reject(target.error());
            return true;
        }
        call.app->spawn([call, desktop = desktop_, target = std::move(*target)] {
            auto opened = desktop->open_with_default_handler(target);
            if (opened) call.resolve(nullptr);
            else call.reject(opened.error());
        });
        return true;
    }

private:
    std::string_view name_;     // string literals (see below)
    std::string_view command_;
    std::shared_ptr<Desktop> desktop_;
    Check check_;
};

}  // namespace

std::unique_ptr<Plugin> shell_plugin(std::shared_ptr<Desktop> desktop, std::string_view open_pattern) {
    std::regex pattern(std::string(open_pattern), std::regex::ECMAScript);
    return std::make_unique<OpeningPlugin>(
        "shell", "open", std::move(desktop),
        [pattern = std::move(pattern)](const CommandCall& call) -> Result<std::string> {
            auto path = target_arg(call, "path");
            if (!path) return path;
            // The pattern only checks how the target begins; a blank or a line break further on
            // could still make the handler read a second target.
            if (!std::regex_search(*path, pattern) || acl::has_blank_or_control(*path))
                return fail("The shell refused to open the target: only mailto:, tel:, http:// and https:// "
                            "addresses without blanks can be opened");
            return path;
        });
}

std::unique_ptr<Plugin> opener_plugin(std::shared_ptr<Desktop> desktop) {
    return std::make_unique<OpeningPlugin>(
        "opener", "open_url", std::move(desktop), [](const CommandCall& call) -> Result<std::string> {
            auto url = target_arg(call, "url");
            if (!url) return url;
            if (!acl::url_in_scope(acl::scope_for_command(call.app->context().acl, call.name), *url))
                return fail("The opener refused the URL: it is outside the opener's scope");
            return url;
        });
}

}  // namespace qv::runtime
