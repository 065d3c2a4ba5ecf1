// Token scanning shared by the syntax parsers (syntax_*.cpp); not installed.
#pragma once

#include "macro_bridge/cursor.hpp"
#include "macro_bridge/error.hpp"
#include "macro_bridge/messages.hpp"
#include "macro_bridge/syntax_stmt.hpp"
#include "macro_bridge/tokens.hpp"

#include <cstddef>
#include <string_view>

namespace mb::detail {

namespace what = msg::what;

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

// A copy of the token at `c` (not a group), moving past it.
TokenTree take_one(Cursor& c);
// The group `g` without its tokens: its delimiter and spans.
TokenTree shell(const TokenTree& g);

// A name the code declares (a function's or a static's): an identifier, raw or not
// a keyword. Moves past it; the invisible group around one is looked through.
Result<TokenTree> parse_name(Cursor& c);

// A block without statements yet, from `t`, which holds a brace group or invisible
// groups around one: the shells of the brace group and of the invisible groups.
// Returns the brace group, inside `t`.
TokenTree& open_block(TokenTree& t, Block& b);

// The statements from `c`, a cursor over `body`, to its end; the last, token
// statement is moved out of `body`.
Result<std::vector<Stmt>> read_stmts(TokenStream& body, Cursor c);

} // namespace mb::detail
