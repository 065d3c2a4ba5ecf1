// Token scanning shared by the syntax parsers.
#include "syntax_scan.hpp"

#include <string>

namespace mb::detail {

const TokenTree* ident_in(const TokenTree& t) {
    const TokenTree* at = &t;
    while (is_group(*at, Delimiter::None) && at->stream().size() == 1) at = &at->stream().front();
    return at->kind == TokenKind::Ident ? at : nullptr;
}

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
    return is_punct(*bang, '!') && id != nullptr && (id->raw || !is_keyword(id->text));
}

Status skip_angle_brackets(Cursor& c) {
    std::size_t depth = 0;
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

TokenStream take(Cursor& c, std::size_t n) {
    Cursor start = c;
    c.bump(n);
    return start.until(c);
}

Result<TokenTree> parse_name(Cursor& c) {
    const TokenTree* id = c.eof() ? nullptr : ident_in(*c);
    if (id == nullptr) return expected(c, what::identifier);
    if (!id->raw && id->text == "_") return Error::at(c.span(), std::string(message::found_underscore));
    if (!id->raw && is_keyword(id->text)) {
        return Error::at(c.span(), std::string(message::found_keyword) + " `" + id->text + "`");
    }
    TokenTree name = *id;
    c.bump();
    return name;
}

Status expect_end(const Cursor& c) {
    if (!c.eof()) return unexpected_token(c);
    return success();
}

} // namespace mb::detail
