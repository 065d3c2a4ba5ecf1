// Errors as values: a message with the span it covers, and the Result that carries
// either one of them or a parsed value. Nothing here throws for control flow.
#pragma once

#include "macro_bridge/cursor.hpp"
#include "macro_bridge/tokens.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace mb {

// A compile error covering the tokens from `start` to `end`. An error at one token
// has start == end.
struct Error {
    std::string message;
    Span start;
    Span end;

    static Error at(Span s, std::string message) { return Error{std::move(message), s, s}; }
    static Error spanning(Span start, Span end, std::string message) {
        return Error{std::move(message), start, end};
    }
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

// "expected X" at the cursor's token, or "unexpected end of input, expected X" at
// the end of the cursor's scope.
Error expected(const Cursor& c, std::string_view what);
// "unexpected token" at the cursor's token: the error for tokens left over.
Error unexpected_token(const Cursor& c);

// Renders the error as `::core::compile_error! { "message" }`: the path and `!`
// carry the start span, the brace group and the message literal the end span, so
// the compiler underlines everything from the first token to the last.
TokenStream to_compile_error(const Error& e);

// The error in debug form: Error("message"), with `"` and `\` escaped and control
// characters written as escape sequences.
std::string debug_form(const Error& e);

} // namespace mb
