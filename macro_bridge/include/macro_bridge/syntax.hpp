// Syntax nodes for the parts of Rust the macros read, their parsers and printers.
//
// Every node keeps the tokens it was parsed from, so printing mirrors parsing field
// by field and every copied token keeps its span. Parsers are small recursive-descent
// functions over a Cursor; they advance the cursor past what they read and return
// errors as values. The `parse_*` functions taking a TokenStream read the whole
// stream and report leftovers as "unexpected token".
#pragma once

#include "macro_bridge/cursor.hpp"
#include "macro_bridge/error.hpp"
#include "macro_bridge/tokens.hpp"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace mb {

// ---------------------------------------------------------------------------
// Paths and meta items

// A path as attributes and meta items write it: `a`, `::a::b`, `a::b<T>`.
struct Path {
    TokenStream tokens;
    bool leading_colon = false;
    std::vector<TokenTree> segments;  // the identifiers, in order
    bool generic_args = false;        // any segment carries `<...>` or `::<...>`

    // The identifier when the path is exactly one identifier: no leading `::`, one
    // segment, no generic arguments. Otherwise nullptr.
    const TokenTree* single_ident() const;
};

enum class MetaKind : std::uint8_t { Path, List, NameValue };

// `path`, `path(...)` (any delimiter) or `path = expr`.
struct Meta {
    MetaKind kind = MetaKind::Path;
    Path path;
    TokenStream tokens;  // every token of the meta item, path included
};

// ---------------------------------------------------------------------------
// Attributes

enum class AttrStyle : std::uint8_t { Outer, Inner };
enum class AttrArgs : std::uint8_t { None, Delimited, NameValue };

// `#[...]` or `#![...]`. The arguments stay raw tokens until a rule reads them.
struct Attribute {
    AttrStyle style = AttrStyle::Outer;
    TokenStream tokens;  // `#`, `!` for inner, and the bracket group
    Path path;
    AttrArgs args_kind = AttrArgs::None;
    // Delimited: the tokens inside the group after the path. NameValue: the tokens
    // after `=`. None: empty.
    TokenStream args;

    Span start() const { return tokens.front().span; }
    Span end() const { return tokens.back().span; }
};

// ---------------------------------------------------------------------------
// Visibility, types, generics

// `pub`, `pub(crate)`, `pub(self)`, `pub(super)`, `pub(in path)`; empty when inherited.
struct Visibility {
    TokenStream tokens;
    bool inherited() const { return tokens.empty(); }
};

enum class TypeKind : std::uint8_t {
    Never,      // `!`
    Unit,       // `()`
    Paren,      // `(T)`, including `(())` and `(!)`
    Tuple,      // `(T,)`, `(A, B)`
    Reference,  // `&T`, `&'a T`, `&mut T`, `&'a mut T`
    Other,
};

// A type: its tokens, and enough structure to tell the shapes the rules ask about.
// An invisible group around a type (from a macro_rules substitution) is looked
// through for the kind.
struct Type {
    TokenStream tokens;
    TypeKind kind = TypeKind::Other;
    bool ref_lifetime = false;  // Reference with a lifetime
    bool ref_mut = false;       // Reference with `mut`
};

// `<...>` after a function's name; tokens empty when not written.
struct Generics {
    TokenStream tokens;      // `<`, params, `>`
    bool has_params = false; // anything written between the brackets
};

// `where ...` up to the body; a `where` with nothing after it is still a clause.
struct WhereClause {
    TokenStream tokens;
};

// ---------------------------------------------------------------------------
// Functions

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
    TokenTree paren;  // the parameter group as written (delimiter spans); contents unused
    std::vector<FnArg> inputs;
    std::optional<Variadic> variadic;
    // The commas after the parameters as written, in order, a trailing one included.
    // Printing puts them back; parameters added later get fresh commas between them.
    TokenStream commas;
    TokenStream arrow;       // `->`; empty when no return type is written
    std::optional<Type> output;
    std::optional<WhereClause> where_clause;
};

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
    TokenTree brace;  // the body group as written (spans); contents unused when printing
    std::vector<Stmt> stmts;
    // The invisible groups around the braces, outermost first, when the block came
    // as a macro_rules fragment (`$b:block`); printing puts them back. Their
    // contents are unused.
    std::vector<TokenTree> invisible;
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

// ---------------------------------------------------------------------------
// Parsers. Cursor forms advance the cursor; stream forms require the whole stream.

Result<Path> parse_path(Cursor& c);          // a path as an attribute or meta item names it
Result<Meta> parse_meta(Cursor& c);
Result<Meta> parse_meta(const TokenStream& ts);
Result<Attribute> parse_attribute(Cursor& c);          // one outer or inner attribute
Result<std::vector<Attribute>> parse_outer_attributes(Cursor& c);  // zero or more
Result<std::vector<Attribute>> parse_inner_attributes(Cursor& c);  // zero or more
Result<Visibility> parse_visibility(Cursor& c);        // may be empty
Result<Type> parse_type(Cursor& c);   // reads up to a top-level `,` `;` `=` `{` `where` or the end
Result<Generics> parse_generics(Cursor& c);            // may be empty
Result<Signature> parse_signature(Cursor& c);
Result<FnArg> parse_fn_arg(Cursor& c);
Result<FnArg> parse_fn_arg(const TokenStream& ts);
Result<StaticItem> parse_static_item(Cursor& c);
// Reads statements from the cursor to its end: static items one by one while they
// open the body, then everything else as one token statement.
Result<std::vector<Stmt>> parse_stmts(Cursor& c);
Result<Stmt> parse_stmt(const TokenStream& ts);  // one statement: the static form, or tokens
// The statements inside `brace`: a brace group, or an invisible group around one.
Result<Block> parse_block(const TokenTree& brace);
// Whether a block (a brace group, or an invisible group around one) is at `c`.
bool peek_block(const Cursor& c);
Result<ItemFn> parse_item_fn(Cursor& c);
Result<ItemFn> parse_item_fn(const TokenStream& ts);

// ---------------------------------------------------------------------------
// Printers: each node back to tokens, field by field.

TokenStream print(const Path& p);
TokenStream print(const Meta& m);
TokenStream print(const Attribute& a);
TokenStream print(const std::vector<Attribute>& attrs);
TokenStream print(const Visibility& v);
TokenStream print(const Type& t);
TokenStream print(const FnArg& a);
TokenStream print(const Signature& s);   // parameters joined by commas, as written
TokenStream print(const StaticItem& s);
TokenStream print(const Stmt& s);
TokenStream print(const std::vector<Stmt>& stmts);
// The block's brace group (with its delimiter spans) holding `head`, then the statements.
TokenTree print(const Block& b, const TokenStream& head = {});
// The block's tokens as written: its brace group, in the invisible groups it came in.
TokenTree print_written(const Block& b);
TokenStream print(const ItemFn& f);

} // namespace mb
