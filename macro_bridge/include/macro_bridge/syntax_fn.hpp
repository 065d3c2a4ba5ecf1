// The syntax layer: function items, their parameters and signatures; parsers and
// their conversion to tokens (syntax_fn.cpp).
#pragma once

#include "macro_bridge/cursor.hpp"
#include "macro_bridge/error.hpp"
#include "macro_bridge/syntax_attr.hpp"
#include "macro_bridge/syntax_stmt.hpp"
#include "macro_bridge/syntax_type.hpp"
#include "macro_bridge/tokens.hpp"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace mb {

enum class FnArgKind : std::uint8_t { Receiver, Typed };

// One parameter: `#[attr] pat: Type`, or a receiver (`self`, `mut self`, `&self`,
// `&'a mut self`, `self: Type`).
struct FnArg {
    std::vector<Attribute> attrs;
    FnArgKind kind = FnArgKind::Typed;
    TokenStream tokens;    // the parameter after its attributes: pattern, `:`, type
    std::optional<Type> ty;  // Typed: the type after the `:`; receivers: `self: T`'s T
};

// `...` or `name: ...` as the last parameter, with its attributes.
struct Variadic {
    std::vector<Attribute> attrs;
    TokenStream tokens;  // after the attributes
};

struct Signature {
    std::optional<TokenTree> constness;
    std::optional<TokenTree> asyncness;
    std::optional<TokenTree> unsafety;
    std::optional<TokenTree> safety;  // `safe`, written in `unsafe extern` blocks
    TokenStream abi;  // `extern` and its optional string literal; empty when absent
    TokenTree fn_token;
    TokenTree ident;
    Generics generics;
    TokenTree paren;  // the parameter group's delimiter and spans, without its tokens
    std::vector<FnArg> inputs;
    std::optional<Variadic> variadic;
    // The commas after the parameters as written, in order, a trailing one included.
    // Printing puts them back; parameters added later get fresh commas between them.
    TokenStream commas;
    TokenStream arrow;       // `->`; empty when no return type is written
    std::optional<Type> output;
    std::optional<WhereClause> where_clause;
};

// A function item. `attrs` holds the outer attributes in source order, then the
// inner attributes written at the head of the body. Printing writes the outer ones,
// the visibility, the signature, then one brace group with the inner attributes and
// the statements.
struct ItemFn {
    std::vector<Attribute> attrs;
    Visibility vis;
    Signature sig;
    Block block;

    // The span of the whole item as written: its first token to the body's brace.
    Span start() const;
    Span end() const;
};

Result<Signature> parse_signature(Cursor& c);
Result<FnArg> parse_fn_arg(Cursor& c);
Result<FnArg> parse_fn_arg(const TokenStream& ts);
Result<ItemFn> parse_item_fn(Cursor& c);
// The whole stream as one function item; the body's tokens are moved into the item.
Result<ItemFn> parse_item_fn(TokenStream ts);

void to_tokens(const FnArg& a, TokenStream& out);
void to_tokens(const Signature& s, TokenStream& out);  // parameters joined by commas, as written
void to_tokens(const ItemFn& f, TokenStream& out);
void to_tokens(ItemFn&& f, TokenStream& out);

} // namespace mb
