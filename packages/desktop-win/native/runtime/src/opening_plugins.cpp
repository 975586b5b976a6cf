// The shell and opener plugins: addresses a page asks to open go to the system's default handler,
// after each plugin's own check. Refusals do not repeat the address, which may carry a key.

#include <re2/re2.h>

#include <functional>

#include "runtime/log.hpp"
#include "runtime/plugins.hpp"
#include "runtime/url_scope.hpp"

namespace qv::runtime {

namespace {

/// {<key>: target, with?}: the target, refusing a request to open it with a program of the page's
/// choosing.
template <class Keys>
struct OpenArgs {
    std::string target;
    std::optional<Json> with;
    static constexpr auto fields() {
        return std::tuple{arg_field(Keys::target, &OpenArgs::target), arg_field("with", &OpenArgs::with)};
    }
};
struct PathKey {
    static constexpr std::string_view target = "path";
};
struct UrlKey {
    static constexpr std::string_view target = "url";
};

using Check = std::function<Result<void>(const CommandCall&, const std::string&)>;

/// A plugin of one command that opens, with the system's default handler, the address its check
/// lets through. It runs on a worker thread: the check reads text of any length, and handing over
/// to another program may block.
template <class Keys>
class OpeningPlugin final : public Plugin {
public:
    OpeningPlugin(std::string_view name, std::string_view command, std::shared_ptr<Desktop> desktop, Check check)
        : name_(name), command_(command), desktop_(std::move(desktop)), check_(std::move(check)) {}

    std::string_view name() const override { return name_; }

    std::vector<CommandRow> commands() override {
        return {command(
            std::string(command_),
            [desktop = desktop_, check = check_](const CommandCall& call, const OpenArgs<Keys>& args) -> Result<Json> {
                if (args.with) return fail("Command " + call.name + " opens only with the system's default handler");
                if (auto allowed = check(call, args.target); !allowed) return fail(allowed.error());
                if (auto opened = desktop->open_with_default_handler(args.target); !opened) return fail(opened.error());
                return nullptr;
            },
            RunOn::worker)};
    }

private:
    std::string_view name_;  // string literals (see below)
    std::string_view command_;
    std::shared_ptr<Desktop> desktop_;
    Check check_;
};

}  // namespace

std::unique_ptr<Plugin> shell_plugin(std::shared_ptr<Desktop> desktop, std::string_view open_pattern) {
    // RE2 matches in time linear in the input and without recursion, so an address of any length
    // is merely refused or opened; the configured pattern uses nothing RE2 lacks.
    auto pattern = std::make_shared<const re2::RE2>(open_pattern, re2::RE2::Quiet);
    if (!pattern->ok())
        log::line("[shell] the open pattern cannot be used, every target is refused: " + pattern->error());
    return std::make_unique<OpeningPlugin<PathKey>>(
        "shell", "open", std::move(desktop),
        [pattern = std::move(pattern)](const CommandCall&, const std::string& path) -> Result<void> {
            // The pattern only checks how the target begins; a blank or a line break further on
            // could still make the handler read a second target.
            if (!pattern->ok() || !re2::RE2::PartialMatch(path, *pattern) || acl::has_blank_or_control(path))
                return fail(
                    "The shell refused to open the target: only mailto:, tel:, http:// and https:// "
                    "addresses without blanks can be opened");
            return {};
        });
}

std::unique_ptr<Plugin> opener_plugin(std::shared_ptr<Desktop> desktop) {
    return std::make_unique<OpeningPlugin<UrlKey>>(
        "opener", "open_url", std::move(desktop), [](const CommandCall& call, const std::string& url) -> Result<void> {
            if (!acl::url_in_scope(acl::scope_for_command(call.app->context().acl, call.name), url))
                return fail("The opener refused the URL: it is outside the opener's scope");
            return {};
        });
}

}  // namespace qv::runtime
