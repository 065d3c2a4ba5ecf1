// Function items: parameters, signatures and the item itself; parsers and their
// conversion to tokens.
#include "macro_bridge/syntax_fn.hpp"

#include "syntax_scan.hpp"

#include <type_traits>

namespace mb {

namespace what = msg::what;
using detail::peek_single_colon;
using detail::take_one;

namespace {

using Param = std::variant<FnArg, Variadic>;

// `"..."` or `r"..."`, `r#"..."#`: the literals that name an ABI.
bool is_string_literal(const TokenTree& t) {
    const std::string_view text = t.text();
    return text.starts_with('"') || text.starts_with("r\"") || text.starts_with("r#");
}

bool at_param_end(const Cursor& c) { return c.eof() || is_punct(*c, ','); }

// The number of tokens `self`, `mut self`, `&self`, `&mut self`, `&'a self` or
// `&'a mut self` take when `c` is at one that forms a whole receiver or, without
// `&`, one followed by `: Type`; 0 when `c` is at no receiver.
std::size_t receiver_length(const Cursor& c) {
    // Looks ahead on a copy and leaves `c` in place. For `&'a mut self` the result is 5, because a
    // lifetime takes two tokens.
    Cursor r = c;
    const bool by_ref = !r.eof() && is_punct(*r, '&');
    if (by_ref) {
        r.bump();
        if (r.peek_lifetime()) r.bump(2);
    }
    if (r.peek_ident("mut")) r.bump();
    if (!r.peek_ident("self")) return 0;
    r.bump();
    if (at_param_end(r) || (!by_ref && peek_single_colon(r))) return c.remaining() - r.remaining();
    return 0;
}

// One parameter with its attributes; the cursor stops at the `,` after it or the end.
Result<Param> parse_param(Cursor& c) {
    MB_TRY(attrs, parse_outer_attributes(c));
    // Set after the attributes, so `tokens` leaves them out; print puts them back from `attrs`.
    Cursor start = c;
    if (c.peek_op("...")) {
        c.bump(3);
        return Param(Variadic{std::move(attrs), start.until(c)});
    }
    FnArg arg;
    arg.attrs = std::move(attrs);
    if (const std::size_t n = receiver_length(c)) {
        arg.kind = FnArgKind::Receiver;
        c.bump(n);
        if (peek_single_colon(c)) {
            c.bump();
            MB_TRY(ty, parse_type(c));
            arg.ty = std::move(ty);
        }
        arg.tokens = start.until(c);
        return Param(std::move(arg));
    }
    while (!at_param_end(c) && !peek_single_colon(c)) c.bump(c.peek_op("::") ? 2 : 1);
    // No tokens before the `:` or `,` means that the pattern is missing, as in `: u8`.
    if (c == start) return expected(c, what::pattern);
    if (!peek_single_colon(c)) return expected(c, what::colon);
    c.bump();
    // The named form, `args: ...`; its tokens include the name and the colon.
    if (c.peek_op("...")) {
        c.bump(3);
        return Param(Variadic{std::move(arg.attrs), start.until(c)});
    }
    MB_TRY(ty, parse_type(c));
    arg.ty = std::move(ty);
    arg.tokens = start.until(c);
    return Param(std::move(arg));
}

Error variadic_here(const Variadic& v) {
    return Error::spanning(v.tokens.front().span, v.tokens.back().span, format(msg::variadic_not_param));
}

Status parse_params(const TokenTree& paren, Signature& sig) {
    Cursor c = Cursor::inside(paren);
    return parse_comma_list(
        c, what::comma_or_paren,
        [&](Cursor& at) -> Status {
            if (sig.variadic) return Error::at(at.span(), format(msg::variadic_not_last));
            MB_TRY(param, parse_param(at));
            if (Variadic* v = std::get_if<Variadic>(&param)) sig.variadic = std::move(*v);
            else sig.inputs.push_back(std::get<FnArg>(std::move(param)));
            return success();
        },
        &sig.commas);
}

// Attributes, visibility and signature; `c` stops at the body.
Status parse_fn_head(Cursor& c, ItemFn& f) {
    MB_TRY(attrs, parse_outer_attributes(c));
    f.attrs = std::move(attrs);
    MB_TRY(vis, parse_visibility(c));
    f.vis = std::move(vis);
    MB_TRY(sig, parse_signature(c));
    f.sig = std::move(sig);
    if (!peek_block(c)) return expected(c, what::curly_braces);
    return success();
}

// The body, taken over: inner attributes, then the statements.
Status parse_fn_body(TokenTree body, ItemFn& f) {
    TokenTree& brace = detail::open_block(body, f.block);
    Cursor in = Cursor::inside(brace);
    MB_TRY(inner, parse_inner_attributes(in));
    for (Attribute& a : inner) f.attrs.push_back(std::move(a));
    MB_TRY(stmts, detail::read_stmts(brace.stream(), in));
    f.block.stmts = std::move(stmts);
    return success();
}

} // namespace

Result<FnArg> parse_fn_arg(Cursor& c) {
    MB_TRY(param, parse_param(c));
    // FnArg has no form for a variadic, so a caller asking for a single parameter gets an error
    // over its tokens.
    if (const Variadic* v = std::get_if<Variadic>(&param)) return variadic_here(*v);
    return std::get<FnArg>(std::move(param));
}

Result<FnArg> parse_fn_arg(const TokenStream& ts) {
    return parse_whole(Cursor(ts), [](Cursor& c) { return parse_fn_arg(c); });
}

Result<Signature> parse_signature(Cursor& c) {
    Signature sig;
    if (c.peek_ident("const")) sig.constness = take_one(c);
    if (c.peek_ident("async")) sig.asyncness = take_one(c);
    if (c.peek_ident("unsafe")) {
        sig.unsafety = take_one(c);
    } else if (c.peek_ident("safe") && (c.peek_ident("fn", 1) || c.peek_ident("extern", 1))) {
        sig.safety = take_one(c);
    }
    if (c.peek_ident("extern")) {
        sig.abi.push_back(take_one(c));
        if (c.peek_literal() && is_string_literal(*c)) sig.abi.push_back(take_one(c));
    }
    if (!c.peek_ident("fn")) return expected(c, what::fn_keyword);
    sig.fn_token = take_one(c);
    MB_TRY(ident, detail::parse_name(c));
    sig.ident = std::move(ident);
    MB_TRY(generics, parse_generics(c));
    sig.generics = std::move(generics);
    if (!c.peek_group(Delimiter::Parenthesis)) return expected(c, what::parentheses);
    MB_CHECK(parse_params(*c, sig));
    sig.paren = detail::shell(*c);
    c.bump();
    if (c.peek_op("->")) {
        sig.arrow.push_back(take_one(c));
        sig.arrow.push_back(take_one(c));
        MB_TRY(output, parse_type(c));
        sig.output = std::move(output);
    }
    if (c.peek_ident("where")) {
        Cursor start = c;
        c.bump();
        detail::skip_angled(c, [&start](const Cursor& at) {
            return (peek_block(at) && !detail::at_macro_braces(start, at)) || is_punct(*at, ';');
        });
        sig.where_clause = WhereClause{start.until(c)};
    }
    return sig;
}

Result<ItemFn> parse_item_fn(Cursor& c) {
    ItemFn f;
    MB_CHECK(parse_fn_head(c, f));
    TokenTree body = *c;
    c.bump();
    MB_CHECK(parse_fn_body(std::move(body), f));
    return f;
}

Result<ItemFn> parse_item_fn(TokenStream ts) {
    ItemFn f;
    Cursor c(ts);
    MB_CHECK(parse_fn_head(c, f));
    const Cursor after = c.next();
    MB_CHECK(parse_fn_body(std::move(ts[c.index_in(ts)]), f));
    if (!after.eof()) return unexpected_token(after);
    return f;
}

Span ItemFn::start() const {
    if (!attrs.empty() && attrs.front().style == AttrStyle::Outer) return attrs.front().start();
    if (!vis.inherited()) return vis.tokens.front().span;
    for (const std::optional<TokenTree>* q : {&sig.constness, &sig.asyncness, &sig.unsafety, &sig.safety}) {
        if (q->has_value()) return (*q)->span;
    }
    if (!sig.abi.empty()) return sig.abi.front().span;
    return sig.fn_token.span;
}

Span ItemFn::end() const { return block.brace.span; }

void to_tokens(const FnArg& a, TokenStream& out) {
    to_tokens(a.attrs, out);
    extend(out, a.tokens);
}

void to_tokens(const Signature& s, TokenStream& out) {
    for (const std::optional<TokenTree>* q : {&s.constness, &s.asyncness, &s.unsafety, &s.safety}) {
        if (q->has_value()) out.push_back(**q);
    }
    extend(out, s.abi);
    out.push_back(s.fn_token);
    out.push_back(s.ident);
    extend(out, s.generics.tokens);

    TokenStream params;
    std::size_t count = 0;  // parameters written so far
    // The comma before the next parameter: the one written after the last.
    auto comma = [&] {
        if (count > 0) params.push_back(count <= s.commas.size() ? s.commas[count - 1] : make_punct(','));
        ++count;
    };
    for (const FnArg& a : s.inputs) {
        comma();
        to_tokens(a, params);
    }
    if (s.variadic) {
        comma();
        to_tokens(s.variadic->attrs, params);
        extend(params, s.variadic->tokens);
    }
    if (count > 0 && s.commas.size() == count) params.push_back(s.commas.back());
    out.push_back(regroup(s.paren, std::move(params)));

    extend(out, s.arrow);
    if (s.output) extend(out, s.output->tokens);
    if (s.where_clause) extend(out, s.where_clause->tokens);
}

namespace {

// Outer attributes, visibility and signature into `out`; the inner attributes into
// `inner`, for the head of the body. `Attrs` is the attribute vector, moved or not.
template <class Attrs>
void fn_head_tokens(Attrs&& attrs, const ItemFn& f, TokenStream& out, TokenStream& inner) {
    for (auto& a : attrs) {
        TokenStream& to = a.style == AttrStyle::Outer ? out : inner;
        if constexpr (std::is_const_v<std::remove_reference_t<decltype(a)>>) extend(to, a.tokens);
        else extend(to, std::move(a.tokens));
    }
    extend(out, f.vis.tokens);
    to_tokens(f.sig, out);
}

} // namespace

void to_tokens(const ItemFn& f, TokenStream& out) {
    TokenStream inner;
    fn_head_tokens(f.attrs, f, out, inner);
    out.push_back(to_group(f.block, std::move(inner)));
}

void to_tokens(ItemFn&& f, TokenStream& out) {
    TokenStream inner;
    fn_head_tokens(std::move(f.attrs), f, out, inner);
    out.push_back(to_group(std::move(f.block), std::move(inner)));
}

} // namespace mb
