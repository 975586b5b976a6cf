// The shell and opener plugins: addresses a page asks to open go to the system's default handler,
// after each plugin's own check. Refusals do not repeat the address, which may carry a key.

#include <algorithm>
#include <regex>

#include "runtime/plugins.hpp"
#include "runtime/url_scope.hpp"

namespace qv::runtime {

namespace {

bool has_blank_or_control(std::string_view target) {
    return std::ranges::any_of(target, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7f;
    });
}

/// The text under `key`, refusing a request to open it with a program of the page's choosing.
Result<std::string> target_arg(const CommandCall& call, std::string_view key) {
    const ArgSpec spec[] = {{key, ArgType::text}, {"with", ArgType::any, true}};
    if (auto ok = check_args(call, spec); !ok) return fail(ok.error());
    if (call.args.contains("with") && !call.args["with"].is_null())
        return fail("Command " + call.name + " opens only with the system's default handler");
    return call.args[std::string(key)].get<std::string>();
}

/// Opens on a worker thread: handing over to another program may block.
void open_later(const CommandCall& call, std::shared_ptr<Desktop> desktop, std::string target) {
    call.app->spawn([call, desktop = std::move(desktop), target = std::move(target)] {
        auto opened = desktop->open_with_default_handler(target);
        if (opened) call.resolve(nullptr);
        else call.reject(opened.error());
    });
}

class ShellPlugin final : public Plugin {
public:
    ShellPlugin(std::shared_ptr<Desktop> desktop, std::string_view open_pattern)
        : desktop_(std::move(desktop)), open_pattern_(std::string(open_pattern), std::regex::ECMAScript) {}

    std::string_view name() const override { return "shell"; }

    bool on_command(std::string_view command, const CommandCall& call) override {
        if (command != "open") return false;
        if (auto path = checked_path(call); !path) call.reject(path.error());
        else open_later(call, desktop_, std::move(*path));
        return true;
    }

private:
    Result<std::string> checked_path(const CommandCall& call) const {
        auto path = target_arg(call, "path");
        if (!path) return path;
        // The pattern only checks how the target begins; a blank or a line break further on could
        // still make the handler read a second target.
        if (!std::regex_search(*path, open_pattern_) || has_blank_or_control(*path))
            return fail("The shell refused to open the target: only mailto:, tel:, http:// and https:// "
                        "addresses without blanks can be opened");
        return path;
    }

    std::shared_ptr<Desktop> desktop_;
    std::regex open_pattern_;
};

class OpenerPlugin final : public Plugin {
public:
    explicit OpenerPlugin(std::shared_ptr<Desktop> desktop) : desktop_(std::move(desktop)) {}

    std::string_view name() const override { return "opener"; }

    bool on_command(std::string_view command, const CommandCall& call) override {
        if (command != "open_url") return false;
        if (auto url = checked_url(call); !url) call.reject(url.error());
        else open_later(call, desktop_, std::move(*url));
        return true;
    }

private:
    static Result<std::string> checked_url(const CommandCall& call) {
        auto url = target_arg(call, "url");
        if (!url) return url;
        if (!acl::url_in_scope(acl::scope_for_command(call.app->context().acl, call.name), *url))
            return fail("The opener refused the URL: it is outside the opener's scope");
        return url;
    }

    std::shared_ptr<Desktop> desktop_;
};

}  // namespace

std::unique_ptr<Plugin> shell_plugin(std::shared_ptr<Desktop> desktop, std::string_view open_pattern) {
    return std::make_unique<ShellPlugin>(std::move(desktop), open_pattern);
}

std::unique_ptr<Plugin> opener_plugin(std::shared_ptr<Desktop> desktop) {
    return std::make_unique<OpenerPlugin>(std::move(desktop));
}

}  // namespace qv::runtime
