// The syntax layer, part one: paths, meta items, attributes and visibilities, their
// parsers and their conversion to tokens (syntax_attr.cpp).
//
// Every node keeps the tokens it was parsed from, so its conversion to tokens
// (`to_tokens`, the rvalue forms moving the tokens) mirrors parsing field by field
// and every token keeps its span. Parsers are small recursive-descent functions over
// a Cursor; they advance the cursor past what they read and return errors as values.
// The `parse_*` functions taking a TokenStream read the whole stream and report
// leftovers as "unexpected token".
#pragma once

#include "macro_bridge/cursor.hpp"
#include "macro_bridge/error.hpp"
#include "macro_bridge/tokens.hpp"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace mb {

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

// `pub`, `pub(crate)`, `pub(self)`, `pub(super)`, `pub(in path)`; empty when inherited.
struct Visibility {
    TokenStream tokens;
    bool inherited() const { return tokens.empty(); }
};

Result<Path> parse_path(Cursor& c);  // a path as an attribute or meta item names it
Result<Meta> parse_meta(Cursor& c);
Result<Meta> parse_meta(const TokenStream& ts);
Result<Attribute> parse_attribute(Cursor& c);                      // one outer or inner attribute
Result<std::vector<Attribute>> parse_outer_attributes(Cursor& c);  // zero or more
Result<std::vector<Attribute>> parse_inner_attributes(Cursor& c);  // zero or more
Result<Visibility> parse_visibility(Cursor& c);                    // may be empty

// `#[name(args)]`, every token but those of `args` at the call site.
Attribute make_outer_attribute(Name name, TokenStream args);

void to_tokens(const Path& p, TokenStream& out);
void to_tokens(const Meta& m, TokenStream& out);
void to_tokens(const Attribute& a, TokenStream& out);
void to_tokens(const std::vector<Attribute>& attrs, TokenStream& out);
void to_tokens(std::vector<Attribute>&& attrs, TokenStream& out);
void to_tokens(const Visibility& v, TokenStream& out);

} // namespace mb
