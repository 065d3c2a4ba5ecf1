// Token scanning shared by the syntax parsers.
#include "syntax_scan.hpp"

#include <string>

namespace mb::detail {

// The checks for the two longer operators come first in importance: a peek at `=` alone would also
// match the start of `==` or `=>`.
bool peek_eq(const Cursor& c) {
    return c.peek_op("=") && !c.peek_op("==") && !c.peek_op("=>");
}

bool peek_single_colon(const Cursor& c) {
    return c.peek_op(":") && !c.peek_op("::");
}

bool at_macro_braces(const Cursor& from, const Cursor& at) {
    if (!at.peek_group(Delimiter::Brace)) return false;
    const std::size_t index = from.remaining() - at.remaining();
    if (index < 2) return false;
    const TokenTree* bang = from.get(index - 1);
    const TokenTree* name = from.get(index - 2);
    // `impl Trait for ! {}`: a keyword before `!` names no macro.
    const TokenTree* id = ident_in(*name);
    return is_punct(*bang, '!') && id != nullptr && (id->raw() || !is_keyword(id->text()));
}

Status skip_angle_brackets(Cursor& c) {
    std::size_t depth = 0;
    // The body runs before the test because depth is still 0 at the opening `<`. For `<F: Fn() ->
    // T>`, the first token makes depth 1, `->` is jumped whole so its `>` closes nothing, and the
    // last `>` brings depth back to 0.
    do {
        if (c.eof()) return expected(c, what::closing_angle);
        if (c.peek_op("->")) {
            c.bump(2);
            continue;
        }
        if (is_punct(*c, '<')) {
            ++depth;
        } else if (is_punct(*c, '>')) {
            --depth;
        }
        c.bump();
    } while (depth > 0);
    return success();
}

TokenTree take_one(Cursor& c) {
    TokenTree t = *c;
    c.bump();
    return t;
}

TokenTree shell(const TokenTree& g) { return regroup(g, {}); }

Result<TokenTree> parse_name(Cursor& c) {
    const TokenTree* id = c.eof() ? nullptr : ident_in(*c);
    if (id == nullptr) return expected(c, what::identifier);
    if (!id->raw() && id->text() == "_") return Error::at(c.span(), format(msg::found_underscore));
    if (id->text() == "$crate") return Error::at(c.span(), format(msg::found_dollar_crate));
    if (!id->raw() && is_keyword(id->text())) {
        return Error::at(c.span(), format(msg::found_keyword, id->text()));
    }
    TokenTree name = *id;
    c.bump();
    return name;
}

} // namespace mb::detail
