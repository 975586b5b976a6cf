#include "runtime/data_protection/secret_service_home.hpp"

#include <array>
#include <cstring>
#include <libsecret/secret.h>
#include <mutex>
#include <sodium.h>

namespace qv::runtime {
namespace {

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct SchemaUnref {
    void operator()(SecretSchema* schema) const { secret_schema_unref(schema); }
};
struct PasswordFree {
    void operator()(gchar* password) const { secret_password_free(password); }  // wipes it too
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;
template <typename T>
using ObjectPtr = std::unique_ptr<T, ObjectUnref>;
using SchemaPtr = std::unique_ptr<SecretSchema, SchemaUnref>;
using PasswordPtr = std::unique_ptr<gchar, PasswordFree>;

constexpr const char* purpose_attribute = "purpose";
constexpr const char* purpose_value = "data-protection-key";
constexpr int base64_variant = sodium_base64_VARIANT_ORIGINAL;
constexpr std::size_t encoded_key_size = sodium_base64_ENCODED_LEN(SecretKey::size, base64_variant);

std::string message_of(const ErrorPtr& error) { return error ? error->message : "no reason given"; }

class SecretServiceHome final : public KeyHome {
public:
    explicit SecretServiceHome(const std::string& application)
        : schema_(secret_schema_new(application.c_str(), SECRET_SCHEMA_NONE, purpose_attribute,
                                    SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr)) {}

    std::expected<std::optional<SecretKey>, std::string> find_key() override {
        std::scoped_lock lock(mutex_);
        return lookup();
    }

    std::expected<SecretKey, std::string> find_or_create_key() override {
        // Held across look-up and store so two threads of this process never make two keys.
        std::scoped_lock lock(mutex_);
        auto found = lookup();
        if (!found) return std::unexpected(found.error());
        if (*found) return std::move(**found);

        auto key = SecretKey::random();
        if (!key) return std::unexpected(key.error());
        std::array<char, encoded_key_size> encoded{};
        sodium_bin2base64(encoded.data(), encoded.size(), key->bytes().data(), SecretKey::size, base64_variant);
        GError* raw_error = nullptr;
        const gboolean stored = secret_password_store_sync(schema_.get(), SECRET_COLLECTION_DEFAULT,
                                                           "Quorvane session encryption key", encoded.data(), nullptr,
                                                           &raw_error, purpose_attribute, purpose_value, nullptr);
        ErrorPtr error(raw_error);
        sodium_memzero(encoded.data(), encoded.size());
        if (!stored) return std::unexpected("the Secret Service could not store the key: " + message_of(error));
        return std::move(*key);
    }

private:
    std::expected<std::optional<SecretKey>, std::string> lookup() {
        GError* raw_error = nullptr;
        PasswordPtr encoded(secret_password_lookup_nonpageable_sync(schema_.get(), nullptr, &raw_error,
                                                                    purpose_attribute, purpose_value, nullptr));
        ErrorPtr error(raw_error);
        if (error) return std::unexpected("the Secret Service could not look up the key: " + message_of(error));
        if (!encoded) return std::nullopt;

        SecretKey key;
        std::size_t decoded_size = 0;
        if (sodium_base642bin(key.bytes().data(), SecretKey::size, encoded.get(), std::strlen(encoded.get()), nullptr,
                              &decoded_size, nullptr, base64_variant) != 0 ||
            decoded_size != SecretKey::size)
            return std::unexpected("the key kept in the Secret Service is damaged");
        return key;
    }

    std::mutex mutex_;
    SchemaPtr schema_;
};

}  // namespace

bool secret_service_answers() {
    GError* raw_error = nullptr;
    ObjectPtr<SecretService> service(secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &raw_error));
    ErrorPtr service_error(raw_error);
    if (!service) return false;
    raw_error = nullptr;
    ObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
        service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &raw_error));
    ErrorPtr collection_error(raw_error);
    return collection != nullptr;
}

std::unique_ptr<KeyHome> make_secret_service_home(const std::string& application) {
    return std::make_unique<SecretServiceHome>(application);
}

}  // namespace qv::runtime
