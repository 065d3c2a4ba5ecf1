// Items of any kind: a function with a body is read by parse_item_fn; every other
// kind is read by a small function that knows where that kind ends, and kept as
// tokens.
#include "macro_bridge/syntax_item.hpp"

#include "syntax_scan.hpp"

namespace mb {

namespace what = msg::what;

namespace {

// Moves past the `;` that ends an item whose rest cannot hold a brace body (a use
// tree, a type, an expression): the first `;` at this level, since a `;` inside a
// type or an expression always sits in a group (`[u8; 2]`, `{ a; b }`).
Status skip_past_semi(Cursor& c) {
    while (!c.eof() && !is_punct(*c, ';')) c.bump();
    if (c.eof()) return expected(c, what::semi);
    c.bump();
    return success();
}

enum class Ending : std::uint8_t { Semi, Brace };

// Moves past the rest of an item that ends with a brace group, or with a `;` when
// `semi_ends` is set: the first of them outside angle brackets, so that a brace
// group inside generics (`<const N: usize = { 3 }>`) does not end it, nor does the
// body of a macro call in a type (`impl T for ty!{} {}`).
Result<Ending> skip_past_body(Cursor& c, bool semi_ends) {
    const Cursor from = c;
    detail::skip_angled(c, [&from](const Cursor& at) {
        return (is_group(*at, Delimiter::Brace) && !detail::at_macro_braces(from, at)) || is_punct(*at, ';');
    });
    if (c.eof() || (is_punct(*c, ';') && !semi_ends))
        return expected(c, semi_ends ? what::semi_or_curly_braces : what::curly_braces);
    const Ending ending = is_punct(*c, ';') ? Ending::Semi : Ending::Brace;
    c.bump();
    return ending;
}

// `const`, `async`, `unsafe` or `safe`, `extern` with its ABI, in that order, then `fn`.
bool at_fn(Cursor c) {
    for (const char* qualifier : {"const", "async", "unsafe"}) {
        if (c.peek_ident(qualifier)) c.bump();
    }
    if (c.peek_ident("safe")) c.bump();
    if (c.peek_ident("extern")) {
        c.bump();
        if (c.peek_literal()) c.bump();
    }
    return c.peek_ident("fn");
}

// A declared name: an identifier, raw or not a keyword.
Status skip_name(Cursor& c) {
    MB_CHECK(detail::parse_name(c));
    return success();
}

// The name of a `const` item: a name or `_`.
Status skip_const_name(Cursor& c) {
    if (c.peek_ident("_")) {
        c.bump();
        return success();
    }
    return skip_name(c);
}

// `struct`, `enum`, `union`: a name, then generics, where clause and body.
Result<ItemKind> read_adt(Cursor& c, ItemKind kind) {
    c.bump();
    MB_CHECK(skip_name(c));
    MB_CHECK(skip_past_body(c, kind == ItemKind::Struct));
    return kind;
}

// `trait` (after `unsafe` and `auto`): a body, or `= bounds;` for an alias.
Result<ItemKind> read_trait(Cursor& c) {
    c.bump();
    MB_CHECK(skip_name(c));
    MB_TRY(ending, skip_past_body(c, true));
    return ending == Ending::Brace ? ItemKind::Trait : ItemKind::TraitAlias;
}

// `impl` (after `unsafe`): generics, `!`, trait, `for`, type, where clause, body.
Result<ItemKind> read_impl(Cursor& c) {
    c.bump();
    if (c.peek_group(Delimiter::Brace)) return expected(c, what::type);
    MB_CHECK(skip_past_body(c, false));
    return ItemKind::Impl;
}

// `extern` (after `unsafe`), its optional ABI and the brace group of the block.
Result<ItemKind> read_extern_block(Cursor& c) {
    c.bump();
    if (c.peek_literal()) c.bump();
    if (!c.peek_group(Delimiter::Brace)) return expected(c, what::curly_braces);
    c.bump();
    return ItemKind::ExternBlock;
}

// `mod name;` or `mod name { ... }`.
Result<ItemKind> read_mod(Cursor& c) {
    c.bump();
    MB_CHECK(skip_name(c));
    if (c.peek_group(Delimiter::Brace) || (!c.eof() && is_punct(*c, ';'))) {
        c.bump();
        return ItemKind::Mod;
    }
    return expected(c, what::semi_or_curly_braces);
}

// A macro's delimited arguments: a brace group ends the item, a parenthesis or
// bracket group needs a `;` after it.
Status skip_macro_args(Cursor& c) {
    if (c.peek_group(Delimiter::Brace)) {
        c.bump();
        return success();
    }
    if (!c.peek_group(Delimiter::Parenthesis) && !c.peek_group(Delimiter::Bracket)) {
        return expected(c, what::macro_arguments);
    }
    c.bump();
    if (c.eof() || !is_punct(*c, ';')) return expected(c, what::semi);
    c.bump();
    return success();
}

// `path!(...)`, `path![...]`, `path!{...}`, or `macro_rules! name ...`; with `c` at
// the path. Anything else that starts with a path is no item.
Result<ItemKind> read_macro(Cursor& c) {
    const Cursor start = c;
    auto path = parse_path(c);
    if (!path.ok() || c.eof() || !is_punct(*c, '!')) return expected(start, what::item);
    c.bump();
    const TokenTree* single = path.value().single_ident();
    if (single != nullptr && is_ident(*single, "macro_rules") && c.peek_any_ident()) {
        MB_CHECK(skip_name(c));
        MB_CHECK(skip_macro_args(c));
        return ItemKind::MacroRules;
    }
    MB_CHECK(skip_macro_args(c));
    return ItemKind::MacroCall;
}

// An item whose rest cannot hold a brace body: `keywords` leading words, the name
// `name` reads (none without it), then everything up to the `;`.
Result<ItemKind> read_to_semi(Cursor& c, std::size_t keywords, Status (*name)(Cursor&), ItemKind kind) {
    c.bump(keywords);
    if (name) MB_CHECK(name(c));
    MB_CHECK(skip_past_semi(c));
    return kind;
}

// Every kind but functions, after the attributes and visibility: recognises the
// kind by its leading keywords and moves past the item.
Result<ItemKind> read_other(Cursor& c) {
    if (c.peek_ident("use")) return read_to_semi(c, 1, nullptr, ItemKind::Use);
    if (c.peek_ident("extern") && c.peek_ident("crate", 1)) return read_to_semi(c, 2, nullptr, ItemKind::ExternCrate);
    if (c.peek_ident("const")) return read_to_semi(c, 1, skip_const_name, ItemKind::Const);
    if (c.peek_ident("static")) return read_to_semi(c, c.peek_ident("mut", 1) ? 2 : 1, skip_name, ItemKind::Static);
    if (c.peek_ident("type")) return read_to_semi(c, 1, skip_name, ItemKind::TypeAlias);
    if (c.peek_ident("struct")) return read_adt(c, ItemKind::Struct);
    if (c.peek_ident("enum")) return read_adt(c, ItemKind::Enum);
    // `union` is a keyword only where a name follows it.
    if (c.peek_ident("union") && c.get(1) != nullptr && ident_in(*c.get(1)) != nullptr) {
        return read_adt(c, ItemKind::Union);
    }
    if (c.peek_ident("mod")) return read_mod(c);

    Cursor k = c;
    const bool unsafety = k.peek_ident("unsafe");
    if (unsafety) k.bump();
    if (k.peek_ident("impl")) {
        c = k;
        return read_impl(c);
    }
    if (k.peek_ident("extern")) {
        c = k;
        return read_extern_block(c);
    }
    if (k.peek_ident("auto") && k.peek_ident("trait", 1)) k.bump();
    if (k.peek_ident("trait")) {
        c = k;
        return read_trait(c);
    }
    if (unsafety) return expected(k, what::item);
    if (!c.eof() && (c->kind() == TokenKind::Ident || c.peek_op("::"))) return read_macro(c);
    return expected(c, what::item);
}

} // namespace

ItemKind Item::kind() const {
    if (const auto* other = std::get_if<OtherItem>(&node)) return other->kind;
    return ItemKind::Fn;
}

namespace {

// Whether a function with a body starts at `c`. A declaration, or an error in its
// attributes, visibility or signature, is for parse_item to tell.
bool fn_with_body_at(Cursor c) {
    return parse_outer_attributes(c).ok() && parse_visibility(c).ok() && at_fn(c) && parse_signature(c).ok() &&
           peek_block(c);
}

Result<Item> as_item(Result<ItemFn> f) {
    if (!f.ok()) return std::move(f).error();
    Result<Item> item = Item{};
    item.value().node = std::move(f).value();
    return item;
}

} // namespace

Result<Item> parse_item(Cursor& c) {
    if (fn_with_body_at(c)) return as_item(parse_item_fn(c));
    const Cursor start = c;
    MB_TRY(attrs, parse_outer_attributes(c));
    MB_TRY(vis, parse_visibility(c));
    ItemKind kind = ItemKind::FnDecl;
    if (at_fn(c)) {
        MB_CHECK(parse_signature(c));
        if (c.eof() || !is_punct(*c, ';')) return expected(c, what::semi_or_curly_braces);
        c.bump();
    } else {
        MB_TRY(other, read_other(c));
        kind = other;
    }
    return Item{OtherItem{kind, std::move(attrs), std::move(vis), start.until(c)}};
}

Result<Item> parse_item(TokenStream ts) {
    if (fn_with_body_at(Cursor(ts))) return as_item(parse_item_fn(std::move(ts)));
    return parse_whole(Cursor(ts), [](Cursor& c) { return parse_item(c); });
}

void to_tokens(const Item& item, TokenStream& out) {
    if (const ItemFn* f = item.fn()) to_tokens(*f, out);
    else extend(out, std::get<OtherItem>(item.node).tokens);
}

void to_tokens(Item&& item, TokenStream& out) {
    if (ItemFn* f = item.fn()) to_tokens(std::move(*f), out);
    else extend(out, std::move(std::get<OtherItem>(item.node).tokens));
}

} // namespace mb
