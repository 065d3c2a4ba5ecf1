// The syntax layer: types and generics, their parsers and their conversion to tokens
// (syntax_type.cpp).
#pragma once

#include "macro_bridge/cursor.hpp"
#include "macro_bridge/error.hpp"
#include "macro_bridge/tokens.hpp"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace mb {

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

Result<Type> parse_type(Cursor& c);  // reads up to a top-level `,` `;` `=` `{` `where` or the end
Result<Generics> parse_generics(Cursor& c);  // may be empty

// `&'lifetime mut inner`, or `&mut inner` without a lifetime.
Type make_mut_reference(std::optional<Name> lifetime, const Type& inner);

void to_tokens(const Type& t, TokenStream& out);

} // namespace mb
