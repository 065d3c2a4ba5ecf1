// Statements of a function body: the static items that open it, then tokens.
#include "macro_bridge/syntax.hpp"

#include "syntax_scan.hpp"

namespace mb {

namespace what = detail::what;
using detail::peek_single_colon;
using detail::take;

namespace {

// Whether a static item starts at `c`: attributes (`#` and brackets, whatever they
// hold: the item's parser judges them), visibility, then `static` followed by `mut`
// or by a name and `:`. A `static ||` closure is no item.
bool at_static_item(Cursor c) {
    while (!c.eof() && is_punct(*c, '#') && c.peek_group(Delimiter::Bracket, 1)) c.bump(2);
    // The cursor came in by value, so parsing the visibility here is pure lookahead and the
    // caller's position stays put.
    if (!parse_visibility(c).ok()) return false;
    // The null test makes sure a token follows `static`, which the return below dereferences.
    if (!c.peek_ident("static") || c.get(1) == nullptr) return false;
    if (c.peek_ident("mut", 1)) return true;
    return detail::ident_in(*c.get(1)) != nullptr && peek_single_colon(c.next(2));
}

} // namespace

// Moves the caller's cursor as each part is read, so after an error it stands past the parts
// already taken. The colon, type, `=`, expression and `;` are all required; attributes, visibility
// and `mut` may be absent.
Result<StaticItem> parse_static_item(Cursor& c) {
    StaticItem s;
    MB_TRY(attrs, parse_outer_attributes(c));
    s.attrs = std::move(attrs);
    MB_TRY(vis, parse_visibility(c));
    s.vis = std::move(vis);
    if (!c.peek_ident("static")) return expected(c, what::static_keyword);
    s.static_token = take(c, 1).front();
    if (c.peek_ident("mut")) s.mutability = take(c, 1).front();
    MB_TRY(ident, detail::parse_name(c));
    s.ident = std::move(ident);
    if (!peek_single_colon(c)) return expected(c, what::colon);
    s.colon = take(c, 1).front();
    MB_TRY(ty, parse_type(c));
    s.ty = std::move(ty);
    if (!detail::peek_eq(c)) return expected(c, what::eq);
    s.eq = take(c, 1).front();
    // The expression is kept as raw tokens up to the first `;` at this level. The one in `[0; 4]`
    // lies inside a group, which is a single token here, so it does not end the search.
    Cursor expr = c;
    while (!c.eof() && !is_punct(*c, ';')) c.bump();
    // Tested before the missing `;`, so `= ;` and a bare `=` at the end both report a missing
    // expression, while `= 1` with nothing after it reports the `;`.
    if (c == expr) return expected(c, what::expression);
    s.expr = expr.until(c);
    if (c.eof()) return expected(c, what::semi);
    s.semi = take(c, 1).front();
    return s;
}

// Static items are split off only while they stand at the front. From the first token that starts
// none, the whole remainder becomes one token statement, even if another static item appears later
// in it. An empty body gives an empty vector.
Result<std::vector<Stmt>> parse_stmts(Cursor& c) {
    std::vector<Stmt> stmts;
    while (at_static_item(c)) {
        MB_TRY(s, parse_static_item(c));
        stmts.push_back(Stmt{std::move(s)});
    }
    if (!c.eof()) {
        stmts.push_back(Stmt{c.rest()});
        c.bump(c.remaining());
    }
    return stmts;
}

// Expects exactly one statement: tokens after a static item's `;` are an error, whereas a stream
// that does not open with a static item is accepted whole without being parsed.
Result<Stmt> parse_stmt(const TokenStream& ts) {
    Cursor c(ts);
    if (at_static_item(c)) {
        MB_TRY(s, parse_static_item(c));
        MB_CHECK(detail::expect_end(c));
        return Stmt{std::move(s)};
    }
    if (c.eof()) return expected(c, what::statement);
    return Stmt{ts};
}

// Emits the parts in the order parse_static_item reads them, so a new field has to be added at the
// same place in both.
TokenStream print(const StaticItem& s) {
    TokenStream out = print(s.attrs);
    extend(out, s.vis.tokens);
    out.push_back(s.static_token);
    if (s.mutability) out.push_back(*s.mutability);
    out.push_back(s.ident);
    out.push_back(s.colon);
    extend(out, s.ty.tokens);
    out.push_back(s.eq);
    extend(out, s.expr);
    out.push_back(s.semi);
    return out;
}

TokenStream print(const Stmt& s) {
    if (const StaticItem* item = s.static_item()) return print(*item);
    return std::get<TokenStream>(s.node);
}

TokenStream print(const std::vector<Stmt>& stmts) {
    TokenStream out;
    for (const Stmt& s : stmts) extend(out, print(s));
    return out;
}

} // namespace mb
