// The compiled configuration.

#include <gtest/gtest.h>

#include <regex>

#include "config/app_config.hpp"

namespace {

using qv::runtime::Json;

// Pins the configuration returned by qv::config::app_config() and the helpers that build its
// content security policy, updater key and open pattern. The tests cover identity, the single main
// window and each of its settings, the optional settings that stay unset, the policy string,
// capabilities and build paths, plugin settings, and the shape of the updater key. config is bound
// once at namespace scope, so every test reads the same object.
const qv::runtime::AppConfig& config = qv::config::app_config();

TEST(AppConfig, Identity) {
    EXPECT_EQ(config.product_name, "Quorvane");
    EXPECT_EQ(config.version, "1.0.3");
    EXPECT_EQ(config.identifier, "com.quorvane.app");
}

// These are the values the configuration sets for its one window, and any change to them must be
// mirrored here.
TEST(AppConfig, OneWindowMainWithEveryListedSetting) {
    ASSERT_EQ(config.windows.size(), 1u);
    const qv::runtime::WindowConfig& w = config.windows[0];
    EXPECT_EQ(w.label, "main");
    EXPECT_TRUE(w.create);
    EXPECT_EQ(w.url, "index.html");
    EXPECT_EQ(w.title, "Quorvane");
    EXPECT_EQ(w.width, 600);
    EXPECT_EQ(w.height, 820);
    EXPECT_TRUE(w.center);
    EXPECT_FALSE(w.resizable);
    EXPECT_FALSE(w.maximizable);
    EXPECT_TRUE(w.minimizable);
    EXPECT_TRUE(w.closable);
    EXPECT_FALSE(w.fullscreen);
    EXPECT_FALSE(w.maximized);
    EXPECT_TRUE(w.focus);
    EXPECT_TRUE(w.focusable);
    EXPECT_TRUE(w.visible);
    EXPECT_TRUE(w.transparent);
    EXPECT_FALSE(w.decorations);
    EXPECT_FALSE(w.shadow);
    EXPECT_FALSE(w.always_on_top);
    EXPECT_FALSE(w.always_on_bottom);
    EXPECT_FALSE(w.skip_taskbar);
    EXPECT_FALSE(w.content_protected);
    EXPECT_FALSE(w.visible_on_all_workspaces);
    EXPECT_TRUE(w.drag_drop_enabled);
    EXPECT_FALSE(w.incognito);
    EXPECT_FALSE(w.zoom_hotkeys_enabled);
    EXPECT_FALSE(w.browser_extensions_enabled);
    EXPECT_FALSE(w.use_https_scheme);
    EXPECT_TRUE(w.general_autofill_enabled);
    EXPECT_EQ(w.scroll_bar_style, "default");
    EXPECT_EQ(w.title_bar_style, "visible");
    EXPECT_FALSE(w.hidden_title);
    EXPECT_FALSE(w.accept_first_mouse);
    EXPECT_FALSE(w.disable_input_accessory_view);
    EXPECT_TRUE(w.allow_link_preview);
}

TEST(AppConfig, EveryOtherWindowSettingIsUnset) {
    const qv::runtime::WindowConfig& w = config.windows[0];
    // Each optional setting converts to false when unset. This single combined check does not say
    // which member failed.
    EXPECT_FALSE(w.user_agent || w.x || w.y || w.min_width || w.min_height || w.max_width || w.max_height ||
                 w.prevent_overflow || w.window_classname || w.theme || w.traffic_light_position ||
                 w.tabbing_identifier || w.additional_browser_args || w.window_effects || w.parent || w.proxy_url ||
                 w.devtools || w.background_color || w.background_throttling || w.data_directory ||
                 w.data_store_identifier || w.activity_name || w.created_by_activity_name ||
                 w.requested_by_scene_identifier);
}

TEST(AppConfig, PolicyHasSixDirectivesOverTheBackendOrigin) {
    // The backend and crash-report origins come from the build, so the expected policy is
    // assembled from them. The crash origin is added only when it is non-empty.
    const std::string backend(qv::config::backend_origin());
    std::string connect = "connect-src 'self' " + backend;
    if (!qv::config::crash_report_origin().empty()) connect += " " + std::string(qv::config::crash_report_origin());
    EXPECT_EQ(config.security.csp, "default-src 'self'; " + connect +
                                       "; img-src 'self' data: https://*.googleusercontent.com; media-src 'none'; "
                                       "object-src 'none'; script-src 'self'");
}

TEST(AppConfig, PolicyForTheProductionHost) {
    // An empty crash origin adds nothing, leaving only 'self' and the backend origin in
    // connect-src.
    std::string policy = qv::config::content_security_policy("https://api.quorvane.com", "");
    EXPECT_EQ(policy,
              "default-src 'self'; connect-src 'self' https://api.quorvane.com; img-src 'self' data: "
              "https://*.googleusercontent.com; media-src 'none'; object-src 'none'; script-src 'self'");
    EXPECT_EQ(policy.back(), '\'');  // no semicolon after the last directive
}

TEST(AppConfig, ACrashReportOriginIsAdmittedByConnectSrc) {
    // A non-empty crash origin follows the backend origin in connect-src, separated by one space.
    EXPECT_EQ(qv::config::content_security_policy("https://api.example.com", "https://o1.ingest.example.io"),
              "default-src 'self'; connect-src 'self' https://api.example.com https://o1.ingest.example.io; img-src "
              "'self' data: https://*.googleusercontent.com; media-src 'none'; object-src 'none'; script-src 'self'");
}

TEST(AppConfig, CapabilityBuildAndBundle) {
    EXPECT_EQ(config.security.capabilities, std::vector<std::string>{"main-window"});
    EXPECT_EQ(config.build.dev_url, "http://localhost:5173/");
    EXPECT_EQ(config.build.frontend_dist, "../dist");
    EXPECT_EQ(config.bundle.icons,
              (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                        "icons/icon.icns", "icons/icon.ico"}));
}

TEST(AppConfig, PluginSettings) {
    EXPECT_EQ(config.plugins.size(), 3u);
    EXPECT_EQ(config.plugins["deep-link"], Json::parse(R"({"desktop":{"schemes":["quorvane"]},"mobile":[]})"));
    EXPECT_EQ(config.plugins["shell"], Json::parse(R"({"open":true})"));
    const Json& updater = config.plugins["updater"];
    // The endpoint is the backend origin followed by /desktop/latest.json, so it moves with
    // whatever origin the build uses.
    EXPECT_EQ(updater["endpoints"], Json::array({std::string(qv::config::backend_origin()) + "/desktop/latest.json"}));
    EXPECT_EQ(updater["windows"], Json::parse(R"({"installMode":"passive"})"));
    EXPECT_EQ(updater["pubkey"], std::string(qv::config::updater_public_key));
}

std::string base64_decode(std::string_view text) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // value collects 6 bits per character and is never masked. Unsigned wraparound only drops high
    // bits that were already emitted.
    unsigned value = 0;
    int bits = 0;
    for (char c : text) {
        // Padding ends decoding, so no partial byte is emitted.
        if (c == '=') break;
        value = (value << 6) | static_cast<unsigned>(alphabet.find(c));
        bits += 6;
        // Worked example for "TWE=": T (19) and W (22) give 12 bits, which emits (19*64+22)>>4 =
        // 77, 'M'. E (4) brings the count to 10, which emits the next 8 bits, 97, 'a'. '=' then
        // stops, giving "Ma".
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((value >> bits) & 0xff));
        }
    }
    return out;
}

TEST(AppConfig, UpdaterKeyIsABase64MinisignPublicKeyFile) {
    // The regex allows 113 bytes: 39 of fixed text, 16 hex digits and a newline, then 56
    // characters and a newline. Base64 writes ceil(113/3)*4 = 152 characters, ending in one '='.
    EXPECT_EQ(qv::config::updater_public_key.size(), 152u);
    std::string file = base64_decode(qv::config::updater_public_key);
    std::smatch parts;
    // The decoded text must be exactly two lines: a comment line ending in a 16-digit upper-case
    // hex id, and a key line of RW followed by 54 base64 characters.
    ASSERT_TRUE(std::regex_match(
        file, parts, std::regex("untrusted comment: minisign public key ([0-9A-F]{16})\n(RW[A-Za-z0-9+/]{54})\n")))
        << file;
}

TEST(AppConfig, ShellOpenValidation) {
    // regex_search accepts a match anywhere in the text, so the refused leading-space case shows
    // the pattern anchors itself.
    const std::regex open(std::string(qv::config::shell_open_pattern), std::regex::ECMAScript);
    // https and http need at least two characters after //. mailto needs text after the colon, and
    // tel needs at least two digits. file, javascript and ftp links are refused.
    for (const char* accepted :
         {"https://ab", "https://example.com/x", "http://localhost:5173/", "mailto:a@b.c", "tel:12", "tel:0123456"})
        EXPECT_TRUE(std::regex_search(accepted, open)) << accepted;
    for (const char* refused : {"https://a", "https://", "file:///etc/passwd", "javascript:alert(1)", "ftp://host/x",
                                "mailto:", "tel:1", " https://example.com"})
        EXPECT_FALSE(std::regex_search(refused, open)) << refused;
}

}  // namespace
