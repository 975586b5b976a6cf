/*
 * Keeps the data-protection key in the Secret Service through libsecret's asynchronous calls, each
 * run on a private main context under a deadline by an Exchange. SecretServiceHome runs every
 * find_key or find_or_create_key as one Exchange: connect first, then search for the key, then,
 * only when none is found, create one in the default keyring. A timed mutex lets one exchange run
 * at a time, and an atomic time point makes calls fail at once for one bound after a timeout. The
 * key is kept as base64 text under a "purpose" attribute, and secret_service_answers reuses the
 * connect and default_collection steps.
 */
#include "runtime/data_protection/secret_service_home.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <libsecret/secret.h>
#include <mutex>
#include <sodium.h>

namespace qv::runtime {
namespace {

using Clock = std::chrono::steady_clock;

// Deleters for GLib and libsecret objects, so each one is released on every return path, including
// early errors.
struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
struct SchemaUnref {
    void operator()(SecretSchema* schema) const { secret_schema_unref(schema); }
};
struct ValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
struct TableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
// A search result owns a reference to each item, so each item is unreferenced before the list
// itself is freed.
struct ItemsFree {
    void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};
struct ContextUnref {
    void operator()(GMainContext* context) const { g_main_context_unref(context); }
};
template <typename T>
using ObjectPtr = std::unique_ptr<T, ObjectUnref>;
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;
using SchemaPtr = std::unique_ptr<SecretSchema, SchemaUnref>;
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;
using TablePtr = std::unique_ptr<GHashTable, TableUnref>;
using ItemsPtr = std::unique_ptr<GList, ItemsFree>;
using ContextPtr = std::unique_ptr<GMainContext, ContextUnref>;

constexpr const char* purpose_attribute = "purpose";
constexpr const char* purpose_value = "data-protection-key";
constexpr int base64_variant = sodium_base64_VARIANT_ORIGINAL;
// The encoded length counts the terminating NUL, so the buffer in create ends in NUL and the -1
// length given to secret_value_new_full reads the text up to it.
constexpr std::size_t encoded_key_size = sodium_base64_ENCODED_LEN(SecretKey::size, base64_variant);

constexpr const char* locked_text = "the keyring holding the key is locked; unlock it and try again";
constexpr const char* busy_text = "the Secret Service is busy with an earlier request";
constexpr const char* no_answer_text = "the Secret Service did not answer in time";

// One exchange with the Secret Service on the calling thread, limited in time. Its calls are the
// asynchronous ones, run on a private main context; when the deadline passes the call under way is
// cancelled, so a Secret Service that does not answer costs at most the bound.
class Exchange {
public:
    // Pushing the context as the thread default makes the async calls started during this exchange
    // deliver their callbacks to it; the destructor pops it, so an Exchange must end on the thread
    // that made it.
    explicit Exchange(Clock::time_point deadline)
        : deadline_(deadline), context_(g_main_context_new()), cancellable_(g_cancellable_new()) {
        g_main_context_push_thread_default(context_.get());
    }
    ~Exchange() { g_main_context_pop_thread_default(context_.get()); }
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    GCancellable* cancellable() const { return cancellable_.get(); }

    /// Starts a call by `begin(callback, data)` and runs the private context until it finishes.
    template <typename Begin>
    ObjectPtr<GAsyncResult> await(Begin begin) {
        GAsyncResult* result = nullptr;
        begin(&Exchange::on_finished, static_cast<void*>(&result));
        // The remaining time is rounded up and clamped at zero: 1.2 ms left becomes a 2 ms timer,
        // and a deadline already past fires at once.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
        GSource* timer = g_timeout_source_new(static_cast<guint>(std::max<decltype(left)>(left, 0)));
        // On expiry the cancellable is cancelled, which makes the call under way finish with an
        // error, so the loop below still ends.
        g_source_set_callback(timer, &Exchange::on_deadline, cancellable_.get(), nullptr);
        g_source_attach(timer, context_.get());
        while (result == nullptr) g_main_context_iteration(context_.get(), TRUE);
        // Once fired, the cancellable stays cancelled, so any later call in the same exchange also
        // ends at once and the deadline covers the whole exchange.
        g_source_destroy(timer);
        g_source_unref(timer);
        return ObjectPtr<GAsyncResult>(result);
    }

    // Also read by SecretServiceHome::exchange to start the period in which calls are refused
    // without waiting.
    bool timed_out() const { return g_cancellable_is_cancelled(cancellable_.get()); }

    /// The text for a failed call: its own reason, or that the Secret Service did not answer in time.
    std::string failure(std::string_view what, const ErrorPtr& error) const {
        if (timed_out()) return no_answer_text;
        return "the Secret Service " + std::string(what) + ": " + (error ? error->message : "no reason given");
    }

private:
    // The result is valid only during the callback, so a reference is taken; await hands it to an
    // ObjectPtr that releases it.
    static void on_finished(GObject*, GAsyncResult* result, gpointer slot) {
        *static_cast<GAsyncResult**>(slot) = G_ASYNC_RESULT(g_object_ref(result));
    }
    // Returning G_SOURCE_REMOVE makes the timer fire at most once.
    static gboolean on_deadline(gpointer cancellable) {
        g_cancellable_cancel(G_CANCELLABLE(cancellable));
        return G_SOURCE_REMOVE;
    }

    Clock::time_point deadline_;
    ContextPtr context_;
    ObjectPtr<GCancellable> cancellable_;
};

std::expected<ObjectPtr<SecretService>, std::string> connect(Exchange& exchange) {
    auto done = exchange.await([&](GAsyncReadyCallback callback, gpointer data) {
        // Opening a session here lets later searches load secret values.
        secret_service_get(SECRET_SERVICE_OPEN_SESSION, exchange.cancellable(), callback, data);
    });
    GError* raw_error = nullptr;
    ObjectPtr<SecretService> service(secret_service_get_finish(done.get(), &raw_error));
    ErrorPtr error(raw_error);
    if (!service) return std::unexpected(exchange.failure("could not be reached", error));
    return service;
}

// The default keyring, where a new key is kept; no call here ever asks to unlock it.
std::expected<ObjectPtr<SecretCollection>, std::string> default_collection(Exchange& exchange, SecretService* service) {
    auto done = exchange.await([&](GAsyncReadyCallback callback, gpointer data) {
        // SECRET_COLLECTION_NONE loads no items; only the collection and its locked state are
        // needed.
        secret_collection_for_alias(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, exchange.cancellable(),
                                    callback, data);
    });
    GError* raw_error = nullptr;
    ObjectPtr<SecretCollection> collection(secret_collection_for_alias_finish(done.get(), &raw_error));
    ErrorPtr error(raw_error);
    if (error) return std::unexpected(exchange.failure("could not find the default keyring", error));
    // No error but no collection means the service has no default alias set.
    if (!collection) return std::unexpected("the Secret Service has no default keyring");
    return collection;
}

// Destroy function for the base64 text inside a SecretValue: zeroes it up to its NUL before
// freeing, so the encoded key does not stay in freed memory.
void wipe_and_free(gpointer text) {
    sodium_memzero(text, std::strlen(static_cast<const char*>(text)));
    g_free(text);
}

class SecretServiceHome final : public KeyHome {
public:
    // The schema name is the application, and without SECRET_SCHEMA_DONT_MATCH_NAME searches match
    // only items stored under this schema.
    SecretServiceHome(const std::string& application, std::chrono::milliseconds bound)
        : schema_(secret_schema_new(application.c_str(), SECRET_SCHEMA_NONE, purpose_attribute,
                                    SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr)),
          bound_(bound) {}

    std::expected<std::optional<SecretKey>, std::string> find_key() override {
        return exchange([&](Exchange& exchange, SecretService* service) { return lookup(exchange, service); });
    }

    std::expected<SecretKey, std::string> find_or_create_key() override {
        return exchange([&](Exchange& exchange, SecretService* service) -> std::expected<SecretKey, std::string> {
            auto found = lookup(exchange, service);
            if (!found) return std::unexpected(found.error());  // a locked-away key is never replaced
            if (*found) return std::move(**found);
            return create(exchange, service);
        });
    }

private:
    // Runs `steps` as one exchange, alone (so two threads of this process never make two keys) and
    // within the bound, waiting for an earlier call included. After a call the Secret Service left
    // unanswered, calls for the next bound answer at once instead of each waiting it out again, so
    // a hung keyring cannot hold up the worker threads other commands need.
    template <typename Steps>
    auto exchange(Steps steps) -> decltype(steps(std::declval<Exchange&>(), nullptr)) {
        const auto now = Clock::now();
        // Checked before the lock, so during the period after a timeout no call waits for the
        // mutex or the bus.
        if (now < unanswered_until_.load()) return std::unexpected(no_answer_text);
        // The deadline counts from entry: with a 2 s bound and the lock won after 1.5 s, the
        // exchange itself has 0.5 s.
        const auto deadline = now + bound_;
        std::unique_lock lock(mutex_, std::defer_lock);
        if (!lock.try_lock_until(deadline)) return std::unexpected(busy_text);
        Exchange exchange(deadline);
        auto service = connect(exchange);
        // A failed connection skips the steps and passes its own text on.
        auto outcome = service ? steps(exchange, service->get()) : std::unexpected(service.error());
        // Any step that ran out of time makes calls in the next bound return no_answer_text at
        // once.
        if (exchange.timed_out()) unanswered_until_.store(Clock::now() + bound_);
        return outcome;
    }

    TablePtr attributes() const {
        return TablePtr(secret_attributes_build(schema_.get(), purpose_attribute, purpose_value, nullptr));
    }

    // Searches without asking to unlock anything: a key in a locked keyring is reported as locked
    // instead of raising an unlock prompt and waiting for the user.
    std::expected<std::optional<SecretKey>, std::string> lookup(Exchange& exchange, SecretService* service) {
        const TablePtr wanted = attributes();
        auto done = exchange.await([&](GAsyncReadyCallback callback, gpointer data) {
            // SECRET_SEARCH_LOAD_SECRETS without SECRET_SEARCH_UNLOCK loads secrets only of
            // unlocked items and never prompts.
            secret_service_search(service, schema_.get(), wanted.get(), SECRET_SEARCH_LOAD_SECRETS,
                                  exchange.cancellable(), callback, data);
        });
        GError* raw_error = nullptr;
        ItemsPtr items(secret_service_search_finish(service, done.get(), &raw_error));
        ErrorPtr error(raw_error);
        if (error) return std::unexpected(exchange.failure("could not look up the key", error));
        // An empty GList is null, so a null list with no error means no key was ever stored.
        if (!items) return std::nullopt;

        // Only the first match is used when several items carry the attribute.
        auto* item = static_cast<SecretItem*>(items->data);
        if (secret_item_get_locked(item)) return std::unexpected(locked_text);
        ValuePtr value(secret_item_get_secret(item));
        if (!value) return std::unexpected("the Secret Service did not give the key");
        gsize encoded_size = 0;
        const gchar* encoded = secret_value_get(value.get(), &encoded_size);
        SecretKey key;
        std::size_t decoded_size = 0;
        // The text must decode to exactly the key's size; a text too long for the buffer fails the
        // call, and a short one leaves decoded_size below the size, both reported as damaged.
        if (sodium_base642bin(key.bytes().data(), SecretKey::size, encoded, encoded_size, nullptr, &decoded_size,
                              nullptr, base64_variant) != 0 ||
            decoded_size != SecretKey::size)
            return std::unexpected("the key kept in the Secret Service is damaged");
        return key;
    }

    std::expected<SecretKey, std::string> create(Exchange& exchange, SecretService* service) {
        auto collection = default_collection(exchange, service);
        if (!collection) return std::unexpected(collection.error());
        // A locked default keyring is refused here, before a key is made, instead of triggering an
        // unlock prompt during item creation.
        if (secret_collection_get_locked(collection->get())) return std::unexpected(locked_text);

        auto key = SecretKey::random();
        if (!key) return std::unexpected(key.error());
        // The zero-filled buffer guarantees a NUL after the encoded text; the SecretValue takes it
        // and wipes it when released.
        auto* encoded = static_cast<gchar*>(g_malloc0(encoded_key_size));
        sodium_bin2base64(encoded, encoded_key_size, key->bytes().data(), SecretKey::size, base64_variant);
        const ValuePtr value(secret_value_new_full(encoded, -1, "text/plain", &wipe_and_free));  // takes `encoded`
        const TablePtr wanted = attributes();
        auto done = exchange.await([&](GAsyncReadyCallback callback, gpointer data) {
            // The label is the text keyring managers show for the item.
            secret_item_create(collection->get(), schema_.get(), wanted.get(), "Quorvane session encryption key",
                               value.get(), SECRET_ITEM_CREATE_NONE, exchange.cancellable(), callback, data);
        });
        GError* raw_error = nullptr;
        ObjectPtr<SecretItem> item(secret_item_create_finish(done.get(), &raw_error));
        ErrorPtr error(raw_error);
        // When storing fails the fresh key is dropped; nothing was saved, so the next call
        // searches and creates again.
        if (!item) return std::unexpected(exchange.failure("could not store the key", error));
        return std::move(*key);
    }

    SchemaPtr schema_;
    std::chrono::milliseconds bound_;
    std::timed_mutex mutex_;
    std::atomic<Clock::time_point> unanswered_until_{};
};

}  // namespace

// A standalone exchange outside any home: no mutex and no refusal period, and only connecting and
// finding the default keyring are checked, not whether it is locked.
bool secret_service_answers(std::chrono::milliseconds bound) {
    Exchange exchange(Clock::now() + bound);
    auto service = connect(exchange);
    return service && default_collection(exchange, service->get()).has_value();
}

std::unique_ptr<KeyHome> make_secret_service_home(const std::string& application, std::chrono::milliseconds bound) {
    return std::make_unique<SecretServiceHome>(application, bound);
}

}  // namespace qv::runtime
