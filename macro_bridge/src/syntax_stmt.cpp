// Statements of a function body, the static items that open it and then tokens, and
// blocks of them.
#include "macro_bridge/syntax_stmt.hpp"

#include "syntax_scan.hpp"

#include <iterator>

namespace mb {

namespace what = msg::what;
using detail::peek_single_colon;
using detail::take_one;

namespace {

// Whether a static item starts at `c`: attributes (`#` and brackets, whatever they
// hold: the item's parser judges them), visibility, then `static` followed by `mut`
// or by a name and `:`. A `static ||` closure is no item.
bool at_static_item(Cursor c) {
    while (!c.eof() && is_punct(*c, '#') && c.peek_group(Delimiter::Bracket, 1)) c.bump(2);
    if (!parse_visibility(c).ok()) return false;
    if (!c.peek_ident("static") || c.get(1) == nullptr) return false;
    if (c.peek_ident("mut", 1)) return true;
    return ident_in(*c.get(1)) != nullptr && peek_single_colon(c.next(2));
}

} // namespace

Result<StaticItem> parse_static_item(Cursor& c) {
    StaticItem s;
    MB_TRY(attrs, parse_outer_attributes(c));
    s.attrs = std::move(attrs);
    MB_TRY(vis, parse_visibility(c));
    s.vis = std::move(vis);
    if (!c.peek_ident("static")) return expected(c, what::static_keyword);
    s.static_token = take_one(c);
    if (c.peek_ident("mut")) s.mutability = take_one(c);
    MB_TRY(ident, detail::parse_name(c));
    s.ident = std::move(ident);
    if (!peek_single_colon(c)) return expected(c, what::colon);
    s.colon = take_one(c);
    MB_TRY(ty, parse_type(c));
    s.ty = std::move(ty);
    if (!detail::peek_eq(c)) return expected(c, what::eq);
    s.eq = take_one(c);
    Cursor expr = c;
    while (!c.eof() && !is_punct(*c, ';')) c.bump();
    if (c == expr) return expected(c, what::expression);
    s.expr = expr.until(c);
    if (c.eof()) return expected(c, what::semi);
    s.semi = take_one(c);
    return s;
}

namespace {

// The brace group `t` is, or the one an invisible group holds (at any depth).
const TokenTree* brace_in(const TokenTree& t) {
    const TokenTree* at = &t;
    while (is_group(*at, Delimiter::None) && at->stream().size() == 1) at = &at->stream().front();
    return is_group(*at, Delimiter::Brace) ? at : nullptr;
}

} // namespace

TokenTree& detail::open_block(TokenTree& t, Block& b) {
    TokenTree* at = &t;
    while (is_group(*at, Delimiter::None)) {
        b.invisible.push_back(detail::shell(*at));
        at = &at->stream().front();
    }
    b.brace = detail::shell(*at);
    return *at;
}

Result<std::vector<Stmt>> detail::read_stmts(TokenStream& body, Cursor c) {
    std::vector<Stmt> stmts;
    while (at_static_item(c)) {
        MB_TRY(s, parse_static_item(c));
        stmts.push_back(Stmt{std::move(s)});
    }
    if (c.eof()) return stmts;
    const std::size_t from = c.index_in(body);
    if (from == 0) {
        stmts.push_back(Stmt{std::move(body)});
    } else {
        stmts.push_back(Stmt{TokenStream(std::make_move_iterator(body.begin() + static_cast<std::ptrdiff_t>(from)),
                                         std::make_move_iterator(body.end()))});
    }
    return stmts;
}

Result<std::vector<Stmt>> parse_stmts(TokenStream body) { return detail::read_stmts(body, Cursor(body)); }

bool peek_block(const Cursor& c) { return !c.eof() && brace_in(*c) != nullptr; }

Result<Block> parse_block(TokenTree brace) {
    if (brace_in(brace) == nullptr) return Error::at(brace.span, format(msg::expected, what::curly_braces));
    Block b;
    TokenTree& inner = detail::open_block(brace, b);
    MB_TRY(stmts, detail::read_stmts(inner.stream(), Cursor::inside(inner)));
    b.stmts = std::move(stmts);
    return b;
}


Result<Stmt> parse_stmt(const TokenStream& ts) {
    Cursor c(ts);
    if (at_static_item(c)) {
        MB_TRY(s, parse_whole(c, [](Cursor& at) { return parse_static_item(at); }));
        return Stmt{std::move(s)};
    }
    if (c.eof()) return expected(c, what::statement);
    return Stmt{ts};
}

namespace {

// The fields of a static item in order; `Item` is the item, moved or not.
template <class Item>
void static_item_tokens(Item&& s, TokenStream& out) {
    to_tokens(std::forward<Item>(s).attrs, out);
    extend(out, s.vis.tokens);
    out.push_back(s.static_token);
    if (s.mutability) out.push_back(*s.mutability);
    out.push_back(s.ident);
    out.push_back(s.colon);
    extend(out, s.ty.tokens);
    out.push_back(s.eq);
    extend(out, std::forward<Item>(s).expr);
    out.push_back(s.semi);
}

} // namespace

void to_tokens(const StaticItem& s, TokenStream& out) { static_item_tokens(s, out); }
void to_tokens(StaticItem&& s, TokenStream& out) { static_item_tokens(std::move(s), out); }

void to_tokens(const Stmt& s, TokenStream& out) {
    if (const StaticItem* item = s.static_item()) to_tokens(*item, out);
    else extend(out, std::get<TokenStream>(s.node));
}

void to_tokens(Stmt&& s, TokenStream& out) {
    if (StaticItem* item = std::get_if<StaticItem>(&s.node)) to_tokens(std::move(*item), out);
    else extend(out, std::move(std::get<TokenStream>(s.node)));
}

void to_tokens(const std::vector<Stmt>& stmts, TokenStream& out) {
    for (const Stmt& s : stmts) to_tokens(s, out);
}

void to_tokens(std::vector<Stmt>&& stmts, TokenStream& out) {
    for (Stmt& s : stmts) to_tokens(std::move(s), out);
}

namespace {

// The brace group with `body`, in the invisible groups the block came in.
TokenTree block_group(const Block& b, TokenStream body) {
    TokenTree group = regroup(b.brace, std::move(body));
    for (auto g = b.invisible.rbegin(); g != b.invisible.rend(); ++g) group = regroup(*g, {std::move(group)});
    return group;
}

} // namespace

TokenTree to_group(const Block& b, TokenStream head) {
    to_tokens(b.stmts, head);
    return block_group(b, std::move(head));
}

TokenTree to_group(Block&& b, TokenStream head) {
    to_tokens(std::move(b.stmts), head);
    return block_group(b, std::move(head));
}

void to_tokens(const Block& b, TokenStream& out) { out.push_back(to_group(b)); }
void to_tokens(Block&& b, TokenStream& out) { out.push_back(to_group(std::move(b))); }

} // namespace mb
