// Serialisation of a parsed URL and of its origin.

#include "runtime/url.hpp"

namespace qv::runtime::url {

std::string Url::pathname() const {
    if (opaque_path) return path.empty() ? std::string() : path[0];
    std::string out;
    for (const std::string& segment : path) out += '/' + segment;
    return out;
}

std::string Url::host_and_port() const {
    if (!host) return "";
    return port ? *host + ':' + std::to_string(*port) : *host;
}

std::string Url::href() const {
    std::string out = scheme + ':';
    if (host) {
        out += "//";
        if (!username.empty() || !password.empty()) {
            out += username;
            if (!password.empty()) out += ':' + password;
            out += '@';
        }
        out += host_and_port();
    } else if (!opaque_path && path.size() > 1 && path[0].empty()) {
        // "web+demo:/.//p": without the "/." the path's empty first segment would read as a host.
        out += "/.";
    }
    out += pathname();
    if (query) out += '?' + *query;
    if (fragment) out += '#' + *fragment;
    return out;
}

std::string Url::origin() const {
    if (scheme == "blob") {
        // A blob URL belongs to the origin of the URL in its path, when that is a web URL.
        const auto inner = parse(pathname());
        return inner && (inner->scheme == "http" || inner->scheme == "https") ? inner->origin() : "null";
    }
    if (scheme == "ftp" || scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss") {
        return scheme + "://" + host_and_port();
    }
    return "null";
}

}  // namespace qv::runtime::url
