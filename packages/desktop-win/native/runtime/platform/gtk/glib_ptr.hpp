#pragma once
// Ownership of GLib things, the one way the GTK backend holds them:
//   GRef<T>   one reference to a reference-counted object (GObjects, and the boxed types below);
//   GOwned<T> memory or a record GLib handed over to be freed (texts, arrays, GError).

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <utility>

namespace qv::runtime::gtk {

/// How a type is referenced: GObjects by default (a floating reference is sunk when adopted),
/// boxed types by their own functions.
template <class T>
struct GRefCount {
    static void ref(T* object) { g_object_ref(object); }
    static void unref(T* object) { g_object_unref(object); }
    static void sink(T* object) {
        if (g_object_is_floating(object)) g_object_ref_sink(object);
    }
};

template <class T, auto ref_function, auto unref_function>
struct BoxedRefCount {
    static void ref(T* boxed) { ref_function(boxed); }
    static void unref(T* boxed) { unref_function(boxed); }
    static void sink(T*) {}
};
template <>
struct GRefCount<GBytes> : BoxedRefCount<GBytes, &g_bytes_ref, &g_bytes_unref> {};
template <>
struct GRefCount<GMainLoop> : BoxedRefCount<GMainLoop, &g_main_loop_ref, &g_main_loop_unref> {};
template <>
struct GRefCount<GUri> : BoxedRefCount<GUri, &g_uri_ref, &g_uri_unref> {};
template <>
struct GRefCount<SoupMessageHeaders>
    : BoxedRefCount<SoupMessageHeaders, &soup_message_headers_ref, &soup_message_headers_unref> {};
template <>
struct GRefCount<WebKitUserScript>
    : BoxedRefCount<WebKitUserScript, &webkit_user_script_ref, &webkit_user_script_unref> {};
template <>
struct GRefCount<WebKitScriptMessageReply>
    : BoxedRefCount<WebKitScriptMessageReply, &webkit_script_message_reply_ref, &webkit_script_message_reply_unref> {};
template <>
struct GRefCount<WebKitApplicationInfo>
    : BoxedRefCount<WebKitApplicationInfo, &webkit_application_info_ref, &webkit_application_info_unref> {};

/// One reference. Copying adds a reference, destruction drops it.
template <class T>
class GRef {
public:
    GRef() = default;
    /// Takes over a reference the caller owns (what a *_new function returns). A floating
    /// reference is sunk, so the holder owns what it holds either way.
    static GRef adopt(T* object) {
        if (object != nullptr) GRefCount<T>::sink(object);
        return GRef(object);
    }
    /// Adds a reference to an object someone else owns.
    static GRef share(T* object) {
        if (object != nullptr) GRefCount<T>::ref(object);
        return GRef(object);
    }

    GRef(const GRef& other) : object_(other.object_) {
        if (object_ != nullptr) GRefCount<T>::ref(object_);
    }
    GRef(GRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    GRef& operator=(const GRef& other) {
        GRef copy(other);
        std::swap(object_, copy.object_);
        return *this;
    }
    GRef& operator=(GRef&& other) noexcept {
        GRef taken(std::move(other));
        std::swap(object_, taken.object_);
        return *this;
    }
    ~GRef() {
        if (object_ != nullptr) GRefCount<T>::unref(object_);
    }

    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    /// Gives the reference up to the caller (for an API that takes ownership).
    [[nodiscard]] T* release() { return std::exchange(object_, nullptr); }

private:
    explicit GRef(T* object) : object_(object) {}
    T* object_ = nullptr;
};

struct GFree {
    void operator()(GError* error) const { g_error_free(error); }
    void operator()(void* memory) const { g_free(memory); }
};

/// Memory (or a GError) to free when the holder goes.
template <class T>
using GOwned = std::unique_ptr<T, GFree>;

/// Text GLib allocated; an empty holder for null.
using GText = GOwned<char>;

/// Fills a GError out-parameter and keeps what it got: `GErrorSlot error; f(..., error.out());`
class GErrorSlot {
public:
    GError** out() { return &error_; }
    const char* message(const char* otherwise = "no reason given") const {
        return error_ ? error_->message : otherwise;
    }
    explicit operator bool() const { return error_ != nullptr; }
    GErrorSlot() = default;
    GErrorSlot(const GErrorSlot&) = delete;
    GErrorSlot& operator=(const GErrorSlot&) = delete;
    ~GErrorSlot() {
        if (error_ != nullptr) g_error_free(error_);
    }

private:
    GError* error_ = nullptr;
};

}  // namespace qv::runtime::gtk
