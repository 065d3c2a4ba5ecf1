// Function items: parameters, signatures and the item itself; parsers and printers.
#include "macro_bridge/syntax.hpp"

#include "syntax_scan.hpp"

namespace mb {

namespace what = detail::what;
namespace message = detail::message;
using detail::expect_end;
using detail::peek_single_colon;
using detail::take;

namespace {

using Param = std::variant<FnArg, Variadic>;

// `"..."` or `r"..."`, `r#"..."#`: the literals that name an ABI.
bool is_string_literal(const TokenTree& t) {
    const std::string_view text = t.text;
    return text.starts_with('"') || text.starts_with("r\"") || text.starts_with("r#");
}

bool at_param_end(const Cursor& c) { return c.eof() || is_punct(*c, ','); }

// The number of tokens `self`, `mut self`, `&self`, `&mut self`, `&'a self` or
// `&'a mut self` take when `c` is at one that forms a whole receiver or, without
// `&`, one followed by `: Type`; 0 when `c` is at no receiver.
std::size_t receiver_length(const Cursor& c) {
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
    if (c == start) return expected(c, what::pattern);
    if (!peek_single_colon(c)) return expected(c, what::colon);
    c.bump();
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
    return Error::spanning(v.tokens.front().span, v.tokens.back().span,
                           std::string(message::variadic_not_param));
}

Status parse_params(const TokenTree& paren, Signature& sig) {
    Cursor c = Cursor::inside(paren);
    while (!c.eof()) {
        MB_TRY(param, parse_param(c));
        if (Variadic* v = std::get_if<Variadic>(&param)) {
            sig.variadic = std::move(*v);
            if (!c.eof() && !is_punct(*c, ',')) return expected(c, what::comma_or_paren);
            if (!c.eof()) sig.commas.push_back(take(c, 1).front());  // a trailing comma
            if (!c.eof()) return Error::at(c.span(), std::string(message::variadic_not_last));
            break;
        }
        sig.inputs.push_back(std::get<FnArg>(std::move(param)));
        if (c.eof()) break;
        if (!is_punct(*c, ',')) return expected(c, what::comma_or_paren);
        sig.commas.push_back(take(c, 1).front());
    }
    return success();
}

// The brace group `t` is, or the one an invisible group holds (at any depth).
const TokenTree* brace_in(const TokenTree& t) {
    const TokenTree* at = &t;
    while (is_group(*at, Delimiter::None) && at->stream().size() == 1) at = &at->stream().front();
    return is_group(*at, Delimiter::Brace) ? at : nullptr;
}

// A block without statements yet: its brace group and the invisible groups around
// it, with their contents dropped. `t` must hold a brace group (brace_in).
Block open_block(const TokenTree& t) {
    Block b;
    const TokenTree* at = &t;
    while (is_group(*at, Delimiter::None)) {
        b.invisible.push_back(regroup(*at, {}));
        at = &at->stream().front();
    }
    b.brace = *at;
    return b;
}

} // namespace

Result<FnArg> parse_fn_arg(Cursor& c) {
    MB_TRY(param, parse_param(c));
    if (const Variadic* v = std::get_if<Variadic>(&param)) return variadic_here(*v);
    return std::get<FnArg>(std::move(param));
}

Result<FnArg> parse_fn_arg(const TokenStream& ts) {
    Cursor c(ts);
    MB_TRY(arg, parse_fn_arg(c));
    MB_CHECK(expect_end(c));
    return arg;
}

Result<Signature> parse_signature(Cursor& c) {
    Signature sig;
    if (c.peek_ident("const")) sig.constness = take(c, 1).front();
    if (c.peek_ident("async")) sig.asyncness = take(c, 1).front();
    if (c.peek_ident("unsafe")) {
        sig.unsafety = take(c, 1).front();
    } else if (c.peek_ident("safe") && (c.peek_ident("fn", 1) || c.peek_ident("extern", 1))) {
        sig.safety = take(c, 1).front();
    }
    if (c.peek_ident("extern")) {
        const bool with_abi = c.peek_literal(1) && is_string_literal(*c.get(1));
        sig.abi = take(c, with_abi ? 2 : 1);
    }
    if (!c.peek_ident("fn")) return expected(c, what::fn_keyword);
    sig.fn_token = take(c, 1).front();
    MB_TRY(ident, detail::parse_name(c));
    sig.ident = std::move(ident);
    MB_TRY(generics, parse_generics(c));
    sig.generics = std::move(generics);
    if (!c.peek_group(Delimiter::Parenthesis)) return expected(c, what::parentheses);
    sig.paren = take(c, 1).front();
    MB_CHECK(parse_params(sig.paren, sig));
    if (c.peek_op("->")) {
        sig.arrow = take(c, 2);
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
    MB_TRY(attrs, parse_outer_attributes(c));
    f.attrs = std::move(attrs);
    MB_TRY(vis, parse_visibility(c));
    f.vis = std::move(vis);
    MB_TRY(sig, parse_signature(c));
    f.sig = std::move(sig);
    if (!peek_block(c)) return expected(c, what::curly_braces);
    f.block = open_block(*c);
    c.bump();
    Cursor body = Cursor::inside(f.block.brace);
    MB_TRY(inner, parse_inner_attributes(body));
    for (Attribute& a : inner) f.attrs.push_back(std::move(a));
    MB_TRY(stmts, parse_stmts(body));
    f.block.stmts = std::move(stmts);
    return f;
}

bool peek_block(const Cursor& c) { return !c.eof() && brace_in(*c) != nullptr; }

Result<Block> parse_block(const TokenTree& brace) {
    if (brace_in(brace) == nullptr) return Error::at(brace.span, "expected " + std::string(what::curly_braces));
    Block b = open_block(brace);
    Cursor body = Cursor::inside(b.brace);
    MB_TRY(stmts, parse_stmts(body));
    b.stmts = std::move(stmts);
    return b;
}

Result<ItemFn> parse_item_fn(const TokenStream& ts) {
    Cursor c(ts);
    MB_TRY(f, parse_item_fn(c));
    MB_CHECK(expect_end(c));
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

TokenStream print(const FnArg& a) {
    TokenStream out = print(a.attrs);
    extend(out, a.tokens);
    return out;
}

TokenStream print(const Signature& s) {
    TokenStream out;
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
        extend(params, print(a));
    }
    if (s.variadic) {
        comma();
        extend(params, print(s.variadic->attrs));
        extend(params, s.variadic->tokens);
    }
    if (count > 0 && s.commas.size() == count) params.push_back(s.commas.back());
    out.push_back(regroup(s.paren, std::move(params)));

    extend(out, s.arrow);
    if (s.output) extend(out, s.output->tokens);
    if (s.where_clause) extend(out, s.where_clause->tokens);
    return out;
}

namespace {

TokenTree wrap_invisible(const Block& b, TokenTree brace) {
    for (auto g = b.invisible.rbegin(); g != b.invisible.rend(); ++g) brace = regroup(*g, {std::move(brace)});
    return brace;
}

} // namespace

TokenTree print(const Block& b, const TokenStream& head) {
    TokenStream body = head;
    extend(body, print(b.stmts));
    return wrap_invisible(b, regroup(b.brace, std::move(body)));
}

TokenTree print_written(const Block& b) { return wrap_invisible(b, b.brace); }

TokenStream print(const ItemFn& f) {
    TokenStream out;
    TokenStream inner;
    for (const Attribute& a : f.attrs) extend(a.style == AttrStyle::Outer ? out : inner, a.tokens);
    extend(out, f.vis.tokens);
    extend(out, print(f.sig));
    out.push_back(print(f.block, inner));
    return out;
}

} // namespace mb
