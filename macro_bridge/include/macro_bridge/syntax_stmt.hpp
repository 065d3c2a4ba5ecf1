// The syntax layer: the statements of a function body (the static items that open
// it, then tokens) and blocks of them; their parsers and their conversion to tokens
// (syntax_stmt.cpp).
#pragma once

#include "macro_bridge/cursor.hpp"
#include "macro_bridge/error.hpp"
#include "macro_bridge/syntax_attr.hpp"
#include "macro_bridge/syntax_type.hpp"
#include "macro_bridge/tokens.hpp"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace mb {

// `#[attrs] vis static [mut] NAME: Type = expr;` as a statement in a body.
struct StaticItem {
    std::vector<Attribute> attrs;
    Visibility vis;
    TokenTree static_token;
    std::optional<TokenTree> mutability;
    TokenTree ident;
    TokenTree colon;
    Type ty;
    TokenTree eq;
    TokenStream expr;
    TokenTree semi;
};

// A statement of a body. The macros look only at the static items that open a body;
// everything from the first other statement on is kept as tokens, unexamined.
struct Stmt {
    std::variant<StaticItem, TokenStream> node;

    const StaticItem* static_item() const { return std::get_if<StaticItem>(&node); }
};

struct Block {
    TokenTree brace;  // the body's delimiter and spans, without its tokens: those are the statements
    std::vector<Stmt> stmts;
    // The invisible groups around the braces, outermost first, when the block came
    // as a macro_rules fragment (`$b:block`); printing puts them back. Their
    // contents are unused.
    std::vector<TokenTree> invisible;
};

Result<StaticItem> parse_static_item(Cursor& c);
// Reads the statements of a body, which it takes over: static items one by one while
// they open the body, then everything else, moved, as one token statement.
Result<std::vector<Stmt>> parse_stmts(TokenStream body);
Result<Stmt> parse_stmt(const TokenStream& ts);  // one statement: the static form, or tokens
// The block `brace` is, which it takes over: a brace group, or an invisible group
// around one.
Result<Block> parse_block(TokenTree brace);
// Whether a block (a brace group, or an invisible group around one) is at `c`.
bool peek_block(const Cursor& c);

void to_tokens(const StaticItem& s, TokenStream& out);
void to_tokens(StaticItem&& s, TokenStream& out);
void to_tokens(const Stmt& s, TokenStream& out);
void to_tokens(Stmt&& s, TokenStream& out);
void to_tokens(const std::vector<Stmt>& stmts, TokenStream& out);
void to_tokens(std::vector<Stmt>&& stmts, TokenStream& out);
// The block's brace group (with its delimiter spans) holding `head`, then the
// statements, in the invisible groups the block came in.
TokenTree to_group(const Block& b, TokenStream head = {});
TokenTree to_group(Block&& b, TokenStream head = {});
void to_tokens(const Block& b, TokenStream& out);
void to_tokens(Block&& b, TokenStream& out);

} // namespace mb
