// Token scanning shared by the syntax parsers (syntax_*.cpp); not installed.
#pragma once

#include "macro_bridge/cursor.hpp"
#include "macro_bridge/error.hpp"
#include "macro_bridge/tokens.hpp"

#include <cstddef>
#include <string_view>

namespace mb::detail {

// What the parsers report missing (as `expected(c, what)` words it), and their
// other messages; each spelled here once.
namespace what {
inline constexpr std::string_view identifier = "identifier";
inline constexpr std::string_view expression = "expression";
inline constexpr std::string_view type = "type";
inline constexpr std::string_view pattern = "pattern";
inline constexpr std::string_view statement = "statement";
inline constexpr std::string_view parentheses = "parentheses";
inline constexpr std::string_view square_brackets = "square brackets";
inline constexpr std::string_view curly_braces = "curly braces";
inline constexpr std::string_view hash = "`#`";
inline constexpr std::string_view colon = "`:`";
inline constexpr std::string_view eq = "`=`";
inline constexpr std::string_view semi = "`;`";
inline constexpr std::string_view closing_angle = "`>`";
inline constexpr std::string_view comma_or_paren = "`,` or `)`";
inline constexpr std::string_view fn_keyword = "`fn`";
inline constexpr std::string_view static_keyword = "`static`";
} // namespace what

namespace message {
inline constexpr std::string_view found_underscore = "expected identifier, found `_`";
inline constexpr std::string_view found_keyword = "expected identifier, found keyword"; // then `kw`
inline constexpr std::string_view variadic_not_last = "`...` must be the last parameter";
inline constexpr std::string_view variadic_not_param = "expected parameter, found variadic `...`";
} // namespace message

// The identifier `t` stands for: `t` itself, or the only token of an invisible
// group around one (looked through at any depth). nullptr for anything else.
const TokenTree* ident_in(const TokenTree& t);

// An `=` that does not begin `==` or `=>`.
bool peek_eq(const Cursor& c);
// A `:` that does not begin `::`.
bool peek_single_colon(const Cursor& c);

// Advances `c` over whole tokens (groups are atoms), counting angle brackets one
// `<` or `>` at a time (`>>` closes two levels; `->` and `=>` close none and, like
// `==`, are passed over as one operator), and stops at the first token outside all
// angle brackets for which `stop(c)` holds, or at the end.
template <class Stop>
void skip_angled(Cursor& c, Stop stop) {
    std::size_t depth = 0;
    while (!c.eof()) {
        if (depth == 0 && stop(static_cast<const Cursor&>(c))) return;
        if (c.peek_op("->") || c.peek_op("==") || c.peek_op("=>")) {
            c.bump(2);
            continue;
        }
        if (is_punct(*c, '<')) {
            ++depth;
        } else if (is_punct(*c, '>') && depth > 0) {
            --depth;
        }
        c.bump();
    }
}

// Whether the brace group at `at` is the body of a macro call written in a type
// (`ty!{}`): the two tokens before it, inside the run that begins at `from` in the
// same stream, are an identifier (no keyword) and `!`. Such a group ends no type. A type also
// ends at a block in an invisible group (a `$b:block` body).
bool at_macro_braces(const Cursor& from, const Cursor& at);

// With `c` at `<`: moves past the matching `>`. Missing `>`: "expected `>`" at the end.
Status skip_angle_brackets(Cursor& c);

// Copies the next `n` tokens and moves past them.
TokenStream take(Cursor& c, std::size_t n);

// A name the code declares (a function's or a static's): an identifier, raw or not
// a keyword. Moves past it; the invisible group around one is looked through.
Result<TokenTree> parse_name(Cursor& c);

// Leftovers after a whole-stream parse: success at the end, else "unexpected token".
Status expect_end(const Cursor& c);

} // namespace mb::detail
