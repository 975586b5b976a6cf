#pragma once
// Typed command arguments: a command declares one struct of its arguments, and the call's JSON
// object is decoded into it in one step, so what a command reads is what it declares.
//
//   struct OpenArgs {
//       std::string url;
//       std::optional<bool> new_window;
//       static constexpr auto fields() {
//           return std::tuple{arg_field("url", &OpenArgs::url), arg_field("newWindow", &OpenArgs::new_window)};
//       }
//   };
//
// Field types: std::string, bool, double, std::int64_t, Json (any value), JsonObject, std::optional
// of one of them (absent or null gives an empty optional), or a type with an ArgDecoder of its own.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "runtime/command.hpp"
#include "runtime/result.hpp"

namespace qv::runtime {

/// The problem of a required argument that is absent or null.
inline constexpr std::string_view kMissingKey = "missing required key";

/// "expected <what>, found <the value's kind>", e.g. "expected text, found an integer".
std::string expected_found(std::string_view what, const Json& value);

/// Reads one argument of type T from its JSON value (null when the key is absent; the decoder may
/// move from it). The error is the problem alone; the table adds the command and the key.
template <class T>
struct ArgDecoder;

namespace detail {
template <class T, std::string_view const& kind, bool (Json::*is)() const noexcept>
struct ScalarDecoder {
    static Result<T> decode(Json& value) {
        if (value.is_null()) return fail(std::string(kMissingKey));
        if (!(value.*is)()) return fail(expected_found(kind, value));
        return value.template get<T>();
    }
};
inline constexpr std::string_view kText = "text";
inline constexpr std::string_view kBoolean = "a boolean";
inline constexpr std::string_view kNumber = "a number";
inline constexpr std::string_view kInteger = "an integer";
}  // namespace detail

template <>
struct ArgDecoder<std::string> {
    static Result<std::string> decode(Json& value) {
        if (value.is_null()) return fail(std::string(kMissingKey));
        if (!value.is_string()) return fail(expected_found(detail::kText, value));
        return std::move(value.get_ref<std::string&>());
    }
};
template <>
struct ArgDecoder<bool> : detail::ScalarDecoder<bool, detail::kBoolean, &Json::is_boolean> {};
template <>
struct ArgDecoder<double> : detail::ScalarDecoder<double, detail::kNumber, &Json::is_number> {};
template <>
struct ArgDecoder<std::int64_t> : detail::ScalarDecoder<std::int64_t, detail::kInteger, &Json::is_number_integer> {};

template <>
struct ArgDecoder<Json> {
    static Result<Json> decode(Json& value) {
        if (value.is_null()) return fail(std::string(kMissingKey));
        return std::move(value);
    }
};

/// An argument that must be a JSON object (its keys are the command's to read).
struct JsonObject {
    Json value = Json::object();
};

template <>
struct ArgDecoder<JsonObject> {
    static Result<JsonObject> decode(Json& value) {
        if (value.is_null()) return fail(std::string(kMissingKey));
        if (!value.is_object()) return fail(expected_found("an object", value));
        return JsonObject{std::move(value)};
    }
};

template <class T>
struct ArgDecoder<std::optional<T>> {
    static Result<std::optional<T>> decode(Json& value) {
        if (value.is_null()) return std::optional<T>();
        auto inner = ArgDecoder<T>::decode(value);
        if (!inner) return fail(std::move(inner.error()));
        return std::optional<T>(std::move(*inner));
    }
};

/// One field of an arguments struct: the key pages send and the member it fills.
template <class Args, class T>
struct ArgField {
    std::string_view key;
    T Args::* member;
};

template <class Args, class T>
constexpr ArgField<Args, T> arg_field(std::string_view key, T Args::* member) {
    return {key, member};
}

/// A command without arguments (whatever the call sends is ignored).
struct NoArgs {
    static constexpr auto fields() { return std::tuple<>{}; }
};

/// Decodes the call's argument object into Args, field by field in declaration order; the first
/// refused field gives the error, naming the command and the key. Args = Json takes the object as
/// it came.
template <class Args>
Result<Args> decode_args(const CommandCall& call, Json args) {
    if constexpr (std::is_same_v<Args, Json>) {
        return args;
    } else {
        Args decoded{};
        Result<void> outcome;
        const auto read = [&]<class T>(const ArgField<Args, T>& field) {
            Json absent;
            auto slot = args.is_object() ? args.find(field.key) : args.end();
            auto value = ArgDecoder<T>::decode(slot == args.end() ? absent : *slot);
            if (!value) {
                outcome = fail(argument_error(call, field.key, value.error()));
                return false;
            }
            decoded.*field.member = std::move(*value);
            return true;
        };
        std::apply([&](const auto&... field) { static_cast<void>((read(field) && ...)); }, Args::fields());
        if (!outcome) return fail(std::move(outcome.error()));
        return decoded;
    }
}

}  // namespace qv::runtime
