/*
 * Checks that qv::config::content_type_for picks a MIME type from a request path's last extension,
 * ignoring letter case, and falls back to application/octet-stream when no known extension is
 * found.
 */
#include "config/content_type.hpp"

#include <gtest/gtest.h>

namespace {

TEST(ContentType, FollowsTheExtension) {
    // The edge rows: ".js.map" is judged by its last extension only, and a dot in a folder name or
    // a trailing dot counts as no extension. An empty path still gets the fallback.
    const std::pair<const char*, const char*> cases[] = {
        {"/index.html", "text/html"},
        {"/assets/index-AbC123.js", "text/javascript"},
        {"/assets/worklet.mjs", "text/javascript"},
        {"/assets/index-AbC123.css", "text/css"},
        {"/assets/index-AbC123.js.map", "application/json"},
        {"/data.json", "application/json"},
        {"/images/site.webmanifest", "application/manifest+json"},
        {"/THIRD_PARTY_LICENSES.txt", "text/plain"},
        {"/images/jira.png", "image/png"},
        {"/images/LOGO.PNG", "image/png"},
        {"/images/trello.svg", "image/svg+xml"},
        {"/favicon.ico", "image/vnd.microsoft.icon"},
        {"/fonts/roboto-medium-latin.woff2", "font/woff2"},
        {"/fonts/old.woff", "font/woff"},
        {"/encoder.wasm", "application/wasm"},
        {"/sound.webm", "video/webm"},
        {"/README", "application/octet-stream"},
        {"/archive.xyz", "application/octet-stream"},
        {"/dotted.folder/file", "application/octet-stream"},
        {"/trailing.", "application/octet-stream"},
        {"", "application/octet-stream"},
    };
    // Streaming the path into the failure message names the row that failed.
    for (const auto& [name, type] : cases) EXPECT_EQ(qv::config::content_type_for(name), type) << name;
}

}  // namespace
