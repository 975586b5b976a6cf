// bench_bare_webview <dist folder>
// The floor for start-up: a plain WebKitGTK window that serves the built web client from disk
// through a custom scheme and loads its entry page, with no shell around it. With
// QUORVANE_LOG=debug it reports "[runtime] load-finished <uri>" on stderr like the program does.

#include <cstdlib>
#include <cstring>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

// Set once in main from the command line before the web view loads, and read by serve on every
// request. The request path is appended as it is, with its leading slash, so the folder should be
// given without a trailing slash.
std::string dist_folder;

// Picks the type from the text after the last dot, matched case-sensitively. For example,
// "/assets/app.js" gives "js" and so text/javascript, while a name with no dot gives an empty
// extension and falls to application/octet-stream.
const char* content_type(const std::string& path) {
    const auto dot = path.rfind('.');
    const std::string extension = dot == std::string::npos ? "" : path.substr(dot + 1);
    if (extension == "html") return "text/html";
    if (extension == "js") return "text/javascript";
    if (extension == "css") return "text/css";
    if (extension == "svg") return "image/svg+xml";
    if (extension == "png") return "image/png";
    if (extension == "woff2") return "font/woff2";
    if (extension == "json" || extension == "webmanifest") return "application/json";
    return "application/octet-stream";
}

// A request for "/" or for an unreadable path is answered with index.html, so a client route like
// "/settings" still gets the entry page, and its type is then taken from index.html. The read
// buffer passes to the stream, which frees it with g_free; the request keeps its own reference, so
// the stream is unreferenced after finish.
void serve(WebKitURISchemeRequest* request, gpointer) {
    std::string path = webkit_uri_scheme_request_get_path(request);
    if (path.empty() || path == "/") path = "/index.html";
    gchar* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents((dist_folder + path).c_str(), &contents, &length, nullptr)) {
        path = "/index.html";
        g_file_get_contents((dist_folder + path).c_str(), &contents, &length, nullptr);
    }
    GInputStream* stream = g_memory_input_stream_new_from_data(contents, static_cast<gssize>(length), g_free);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(length), content_type(path));
    g_object_unref(stream);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    // The variable is read again on each load event, and only the exact value "debug" turns on the
    // line.
    const char* level = std::getenv("QUORVANE_LOG");
    if (event == WEBKIT_LOAD_FINISHED && level != nullptr && std::strcmp(level, "debug") == 0) {
        g_printerr("[runtime] load-finished %s\n", webkit_web_view_get_uri(view));
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Any argument count other than one folder exits with 2, before GTK is initialised.
    if (argc != 2) {
        g_printerr("usage: bench_bare_webview <dist folder>\n");
        return 2;
    }
    dist_folder = argv[1];
    gtk_init(&argc, &argv);

    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, "app", serve, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // The scheme is marked secure so its pages count as a secure origin, and CORS-enabled so the
    // page can make cross-origin requests to it.
    webkit_security_manager_register_uri_scheme_as_secure(security, "app");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 580, 720);
    GtkWidget* view = webkit_web_view_new_with_context(context);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    // Closing the window ends gtk_main, so main returns 0.
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    // The path "/" is served as index.html by serve.
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "app://localhost/");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
