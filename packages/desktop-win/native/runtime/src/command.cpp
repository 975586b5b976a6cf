#include "runtime/command.hpp"

#include <optional>
#include <type_traits>

namespace qv::runtime {

Responder::~Responder() {
    // A call nobody answered still settles the page's promise.
    if (sink_) sink_(fail("the command ended without an answer"));
}

void Responder::answer(Result<Json> outcome) {
    Sink sink;
    {
        std::lock_guard lock(mutex_);
        sink = std::move(sink_);
        sink_ = nullptr;
    }
    if (sink) sink(std::move(outcome));
}

bool Responder::answered() const {
    std::lock_guard lock(mutex_);
    return !sink_;
}

namespace {

std::string_view type_text(ArgType type) {
    switch (type) {
        case ArgType::text: return "text";
        case ArgType::boolean: return "a boolean";
        case ArgType::number: return "a number";
        case ArgType::integer: return "an integer";
        case ArgType::object: return "an object";
        case ArgType::array: return "an array";
        case ArgType::any: return "any value";
    }
    return "?";
}

std::string_view json_type_text(const Json& value) {
    if (value.is_string()) return "text";
    if (value.is_boolean()) return "a boolean";
    if (value.is_number_integer()) return "an integer";
    if (value.is_number()) return "a number";
    if (value.is_object()) return "an object";
    if (value.is_array()) return "an array";
    if (value.is_null()) return "null";
    return "an unknown value";
}

bool has_type(const Json& value, ArgType type) {
    switch (type) {
        case ArgType::text: return value.is_string();
        case ArgType::boolean: return value.is_boolean();
        case ArgType::number: return value.is_number();
        case ArgType::integer: return value.is_number_integer();
        case ArgType::object: return value.is_object();
        case ArgType::array: return value.is_array();
        case ArgType::any: return true;
    }
    return false;
}

/// The argument, or null when absent.
const Json* find_arg(const CommandCall& call, std::string_view key) {
    if (!call.args.is_object()) return nullptr;
    auto it = call.args.find(key);
    return it == call.args.end() ? nullptr : &*it;
}

Result<const Json*> checked(const CommandCall& call, std::string_view key, ArgType type, bool optional) {
    const Json* value = find_arg(call, key);
    if (value == nullptr || value->is_null()) {
        if (optional) return nullptr;
        return fail(argument_error(call, key, "missing required key"));
    }
    if (!has_type(*value, type))
        return fail(argument_error(call, key, "expected " + std::string(type_text(type)) + ", found " + std::string(json_type_text(*value))));
    return value;
}

template <class T>
struct ArgTraits;
template <>
struct ArgTraits<std::string> {
    static constexpr ArgType type = ArgType::text;
    static std::string get(const Json& v) { return v.get<std::string>(); }
};
template <>
struct ArgTraits<bool> {
    static constexpr ArgType type = ArgType::boolean;
    static bool get(const Json& v) { return v.get<bool>(); }
};
template <>
struct ArgTraits<double> {
    static constexpr ArgType type = ArgType::number;
    static double get(const Json& v) { return v.get<double>(); }
};
template <>
struct ArgTraits<std::int64_t> {
    static constexpr ArgType type = ArgType::integer;
    static std::int64_t get(const Json& v) { return v.get<std::int64_t>(); }
};
template <>
struct ArgTraits<Json> {
    static constexpr ArgType type = ArgType::any;
    static Json get(const Json& v) { return v; }
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

}  // namespace

std::string argument_error(const CommandCall& call, std::string_view key, std::string_view problem) {
    return "invalid argument `" + std::string(key) + "` of command `" + call.name + "`: " + std::string(problem);
}

Result<void> check_args(const CommandCall& call, std::span<const ArgSpec> spec) {
    for (const ArgSpec& entry : spec) {
        if (auto value = checked(call, entry.key, entry.type, entry.optional); !value) return fail(value.error());
    }
    return {};
}

template <class T>
Result<T> arg(const CommandCall& call, std::string_view key) {
    if constexpr (IsOptional<T>::value) {
        using Inner = typename T::value_type;
        auto value = checked(call, key, ArgTraits<Inner>::type, true);
        if (!value) return fail(value.error());
        if (*value == nullptr) return T{};
        return T{ArgTraits<Inner>::get(**value)};
    } else {
        auto value = checked(call, key, ArgTraits<T>::type, false);
        if (!value) return fail(value.error());
        return ArgTraits<T>::get(**value);
    }
}

#define QV_ARG(T)                                                               \
    template Result<T> arg<T>(const CommandCall&, std::string_view);           \
    template Result<std::optional<T>> arg<std::optional<T>>(const CommandCall&, std::string_view);
QV_ARG(std::string)
QV_ARG(bool)
QV_ARG(double)
QV_ARG(std::int64_t)
QV_ARG(Json)
#undef QV_ARG

}  // namespace qv::runtime
