// The syntax layer: one item of any kind a Rust source file can hold, a function
// with a body, parsed in full as an ItemFn, or any other item, kept as its tokens
// with its kind; its parser and its conversion to tokens (syntax_item.cpp).
#pragma once

#include "macro_bridge/cursor.hpp"
#include "macro_bridge/error.hpp"
#include "macro_bridge/syntax_attr.hpp"
#include "macro_bridge/syntax_fn.hpp"
#include "macro_bridge/tokens.hpp"

#include <cstdint>
#include <variant>
#include <vector>

namespace mb {

enum class ItemKind : std::uint8_t {
    Fn,           // a function with a body: the ItemFn
    FnDecl,       // a signature followed by `;`
    Struct,       // unit, tuple or braced
    Enum,
    Union,
    TypeAlias,
    Const,
    Static,
    Mod,          // `mod m;` or `mod m { ... }`
    Use,
    ExternCrate,
    ExternBlock,  // `extern "C" { ... }`, `unsafe extern { ... }`
    Trait,        // including `unsafe` and `auto` traits
    TraitAlias,   // `trait A = B;`
    Impl,         // including `unsafe`, negative and generic impls
    MacroCall,    // `m!(...);`, `m![...];`, `m!{...}`
    MacroRules,   // `macro_rules! m { ... }`
};

// An item other than a function with a body: its outer attributes and visibility as
// parsed, and every token of the item, those included, as written.
struct OtherItem {
    ItemKind kind = ItemKind::Struct;
    std::vector<Attribute> attrs;
    Visibility vis;
    TokenStream tokens;
};

struct Item {
    std::variant<ItemFn, OtherItem> node;

    ItemKind kind() const;
    // The function when the item is a function with a body, else nullptr.
    ItemFn* fn() { return std::get_if<ItemFn>(&node); }
    const ItemFn* fn() const { return std::get_if<ItemFn>(&node); }
};

// Reads one item and advances past it. No item at the cursor: "expected item".
Result<Item> parse_item(Cursor& c);
// Reads one item that must take the whole stream; leftovers: "unexpected token". A
// function's body is moved into the item.
Result<Item> parse_item(TokenStream ts);

// The function as to_tokens(ItemFn) writes it; any other item as written.
void to_tokens(const Item& item, TokenStream& out);
void to_tokens(Item&& item, TokenStream& out);

} // namespace mb
