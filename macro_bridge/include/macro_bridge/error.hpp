// Errors as values, the one way out of every parser, check and macro.
//
// An Error is either
// - a compile error: one or more diagnostics, each a message with the span range it
//   covers, rendered at the library boundary as `::core::compile_error!` invocations;
// - or a failure: the text with which the expansion ends (the compiler reports it
//   as the macro's error). Bugs of the macro itself are failures that start with
//   "internal error in macro: ".
// Result<T> carries an Error or a value. Nothing here throws. compile_error.hpp
// renders an Error as tokens.
#pragma once

#include "macro_bridge/span.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace mb {

// ---------------------------------------------------------------------------
// Message texts with `{}` placeholders, counted when the text is compiled: a
// Message<N> has exactly N of them, and format() takes exactly N arguments.

namespace detail {
constexpr std::size_t count_placeholders(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '{' && text[i + 1] == '}') ++n;
    }
    return n;
}
// Not constexpr: reaching it while a Message is built at compile time is an error.
void message_has_wrong_placeholder_count();
} // namespace detail

template <std::size_t N>
struct Message {
    std::string_view text;

    consteval Message(const char* t) : text(t) {
        if (detail::count_placeholders(text) != N) detail::message_has_wrong_placeholder_count();
    }
};

namespace detail {
std::string fill_placeholders(std::string_view text, const std::string_view* args, std::size_t n);
} // namespace detail

// The text with its placeholders replaced, in order, by `args`.
template <std::size_t N, class... Args>
std::string format(const Message<N>& m, const Args&... args) {
    static_assert(sizeof...(Args) == N, "the message takes another number of arguments");
    const std::array<std::string_view, N> values{std::string_view(args)...};
    return detail::fill_placeholders(m.text, values.data(), N);
}
inline std::string format(const Message<0>& m) { return std::string(m.text); }

// ---------------------------------------------------------------------------

// One compile error: a message covering the tokens from `start` to `end` (one
// token: start == end).
struct Diagnostic {
    std::string message;
    Span start;
    Span end;
};

class Error {
public:
    static Error at(Span s, std::string message) { return spanning(s, s, std::move(message)); }
    static Error spanning(Span start, Span end, std::string message);
    // The expansion ends with `text` instead of tokens.
    static Error failure(std::string text);
    // A bug of the macro: the failure "internal error in macro: " followed by `what`.
    static Error internal(std::string_view what);

    bool is_failure() const { return failure_.has_value(); }
    // The diagnostics, in the order they were combined; empty for a failure.
    const std::vector<Diagnostic>& diagnostics() const { return diagnostics_; }
    const std::string& failure_text() const { return *failure_; }

    // The first diagnostic's message and span, or the failure text (and the call site).
    const std::string& message() const { return failure_ ? *failure_ : diagnostics_.front().message; }
    Span start() const { return failure_ ? Span::call_site() : diagnostics_.front().start; }
    Span end() const { return failure_ ? Span::call_site() : diagnostics_.front().end; }

    // Adds the diagnostics of `other` after these; a failure on either side wins.
    void combine(Error other);

private:
    Error() = default;
    std::vector<Diagnostic> diagnostics_;
    std::optional<std::string> failure_;
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::in_place_index<1>, std::move(value)) {}
    Result(Error error) : v_(std::in_place_index<0>, std::move(error)) {}

    bool ok() const { return v_.index() == 1; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<1>(v_); }
    const T& value() const& { return std::get<1>(v_); }
    T&& value() && { return std::get<1>(std::move(v_)); }
    const Error& error() const& { return std::get<0>(v_); }
    Error&& error() && { return std::get<0>(std::move(v_)); }

private:
    std::variant<Error, T> v_;
};

// Success without a value, or an error.
struct Ok {};
using Status = Result<Ok>;
inline Status success() { return Ok{}; }

// Evaluates `expr` (a Result); returns its error from the enclosing function, or
// declares `var` holding its value.
#define MB_TRY(var, expr)                                                   \
    auto var##_result_ = (expr);                                            \
    if (!var##_result_.ok()) return std::move(var##_result_).error();       \
    auto var = std::move(var##_result_).value()

// Evaluates `expr` (a Status or Result whose value is not needed).
#define MB_CHECK(expr)                                                      \
    do {                                                                    \
        auto mb_check_result_ = (expr);                                     \
        if (!mb_check_result_.ok()) return std::move(mb_check_result_).error(); \
    } while (0)

} // namespace mb
