// Paths, meta items, attributes and visibilities: parsers and printers.
#include "macro_bridge/syntax_attr.hpp"

#include "syntax_scan.hpp"

namespace mb {

namespace what = msg::what;
using detail::peek_eq;

// The pointer leads into `segments`, so it is good only while the path lives and its segments stay
// unchanged.
const TokenTree* Path::single_ident() const {
    if (leading_colon || generic_args || segments.size() != 1) return nullptr;
    return &segments.front();
}

namespace {

// Invisible groups do not count: they mark a substituted fragment, not arguments written in
// delimiters.
bool peek_delimited_group(const Cursor& c) {
    return !c.eof() && c->kind() == TokenKind::Group && c->delimiter() != Delimiter::None;
}

// One segment of `p`: an identifier (keywords included), or an invisible group
// holding a whole path (a `$p:path` substitution), whose segments are taken over.
Status parse_segment(Cursor& c, Path& p) {
    if (c.peek_group(Delimiter::None)) {
        MB_TRY(inner, parse_whole(look_through(Cursor::inside(*c)), [](Cursor& in) { return parse_path(in); }));
        // A `::` in front of a substituted path counts only when the group opens the whole path;
        // after `x::` it is dropped. This has to run before the segments are added, since it tests
        // whether there are any yet.
        p.leading_colon = p.leading_colon || (p.segments.empty() && inner.leading_colon);
        p.generic_args = p.generic_args || inner.generic_args;
        for (TokenTree& s : inner.segments) p.segments.push_back(std::move(s));
        c.bump();
        return success();
    }
    if (c.eof() || c->kind() != TokenKind::Ident) return expected(c, what::identifier);
    p.segments.push_back(*c);
    c.bump();
    return success();
}

} // namespace

Result<Path> parse_path(Cursor& c) {
    // The copy marks where the path began, so that `start.until(c)` can later cut out exactly the
    // tokens consumed, invisible groups included.
    Cursor start = c;
    Path p;
    if (c.peek_op("::")) {
        p.leading_colon = true;
        c.bump(2);
    }
    for (;;) {
        MB_CHECK(parse_segment(c, p));
        // `a::<T>` and `a<T>` both carry arguments. The token after the `::` is looked at before
        // anything is consumed, because in `a::b` the `::` belongs to the next segment.
        const bool turbofish = c.peek_op("::") && c.get(2) != nullptr && is_punct(*c.get(2), '<');
        if (turbofish) c.bump(2);
        if (turbofish || (!c.eof() && is_punct(*c, '<'))) {
            MB_CHECK(detail::skip_angle_brackets(c));
            p.generic_args = true;
        }
        // A `::` promises another segment, so a trailing one, as in `a::`, ends in parse_segment's
        // error.
        if (!c.peek_op("::")) break;
        c.bump(2);
    }
    p.tokens = start.until(c);
    return p;
}

Result<Meta> parse_meta(Cursor& c) {
    Cursor start = c;
    Meta m;
    if (c.peek_group(Delimiter::None)) {
        // A `$m:meta` substitution: the group holds a whole meta item.
        MB_TRY(inner, parse_whole(look_through(Cursor::inside(*c)), [](Cursor& in) { return parse_meta(in); }));
        c.bump();
        // A substituted list or name-value item is complete and returns here, with the invisible
        // group as its tokens. A bare path goes on, because arguments may still be written after
        // the group, as in `$m(x)` or `$m = 1`.
        if (inner.kind != MetaKind::Path) {
            inner.tokens = start.until(c);
            return inner;
        }
        m.path = std::move(inner.path);
        m.path.tokens = start.until(c);
    } else {
        MB_TRY(path, parse_path(c));
        m.path = std::move(path);
    }
    if (peek_delimited_group(c)) {
        // The contents are stepped over unparsed and remain available through the item's tokens.
        m.kind = MetaKind::List;
        c.bump();
    } else if (peek_eq(c)) {
        m.kind = MetaKind::NameValue;
        c.bump();
        // The value runs to the next comma at this level. Commas inside a group are hidden in its
        // single token, so `a = f(1, 2), b` stops after the parentheses.
        Cursor value = c;
        while (!c.eof() && !is_punct(*c, ',')) c.bump();
        // Nothing was consumed, as in `a =` or `a = ,`, so the value is missing.
        if (c == value) return expected(c, what::expression);
    }
    m.tokens = start.until(c);
    return m;
}

Result<Meta> parse_meta(const TokenStream& ts) {
    return parse_whole(Cursor(ts), [](Cursor& c) { return parse_meta(c); });
}

Result<Attribute> parse_attribute(Cursor& c) {
    Cursor start = c;
    Attribute a;
    if (c.eof() || !is_punct(*c, '#')) return expected(c, what::hash);
    c.bump();
    if (!c.eof() && is_punct(*c, '!')) {
        a.style = AttrStyle::Inner;
        c.bump();
    }
    if (!c.peek_group(Delimiter::Bracket)) return expected(c, what::square_brackets);
    // `#[$m]` with a `$m:meta` substitution: the contents are one invisible group.
    Cursor in = look_through(Cursor::inside(*c));
    MB_TRY(path, parse_path(in));
    a.path = std::move(path);
    if (peek_delimited_group(in)) {
        a.args_kind = AttrArgs::Delimited;
        a.args = in->stream();
        in.bump();
    } else if (peek_eq(in)) {
        in.bump();
        if (in.eof()) return expected(in, what::expression);
        a.args_kind = AttrArgs::NameValue;
        // Unlike in parse_meta, the value takes everything left in the brackets, commas included,
        // since an attribute holds a single item.
        a.args = in.rest();
        in.bump(in.remaining());
    }
    // Refuses leftovers such as the `c` in `#[a(b) c]`.
    if (!in.eof()) return unexpected_token(in);
    c.bump();
    a.tokens = start.until(c);
    return a;
}

Result<std::vector<Attribute>> parse_outer_attributes(Cursor& c) {
    std::vector<Attribute> attrs;
    // The bracket group has to come right after the `#`, so an inner attribute `#![...]` ends the
    // loop and is not taken for an outer one.
    while (!c.eof() && is_punct(*c, '#') && c.peek_group(Delimiter::Bracket, 1)) {
        MB_TRY(a, parse_attribute(c));
        attrs.push_back(std::move(a));
    }
    return attrs;
}

Result<std::vector<Attribute>> parse_inner_attributes(Cursor& c) {
    std::vector<Attribute> attrs;
    // All three tokens are checked before one is consumed, so a `#` that opens something else
    // stays with the caller.
    while (!c.eof() && is_punct(*c, '#') && c.get(1) != nullptr && is_punct(*c.get(1), '!') &&
           c.peek_group(Delimiter::Bracket, 2)) {
        MB_TRY(a, parse_attribute(c));
        attrs.push_back(std::move(a));
    }
    return attrs;
}

Result<Visibility> parse_visibility(Cursor& c) {
    Visibility v;
    if (c.peek_group(Delimiter::None)) {
        // A `$vis:vis` substitution; an empty one is dropped.
        Cursor in = look_through(Cursor::inside(*c));
        MB_TRY(inner, parse_visibility(in));
        // The group is consumed only when a visibility is all it holds. One that holds, say, a
        // type stays at `c` for the next parser, and the result is empty.
        if (in.eof()) {
            if (!inner.inherited()) v.tokens.push_back(*c);
            c.bump();
        }
        return v;
    }
    // A missing visibility is no error: the result is empty and `c` has not moved.
    if (!c.peek_ident("pub")) return v;
    Cursor start = c;
    c.bump();
    if (c.peek_group(Delimiter::Parenthesis)) {
        Cursor in = Cursor::inside(*c);
        bool restricted = false;
        if (in.remaining() == 1) {
            // `pub(crate)` is a restriction, while in `pub(String)` the parentheses belong to what
            // follows.
            restricted = in.peek_ident("crate") || in.peek_ident("self") || in.peek_ident("super");
        } else if (in.peek_ident("in")) {
            in.bump();
            auto path = parse_path(in);
            // The parse only serves as a test: the path must be valid and fill the parentheses. A
            // failure is not returned but leaves the group in place.
            restricted = path.ok() && in.eof();
        }
        // `pub (A, B)` in a tuple struct is `pub` and a type: the group stays.
        if (restricted) c.bump();
    }
    v.tokens = start.until(c);
    return v;
}

Attribute make_outer_attribute(Name name, TokenStream args) {
    Attribute a;
    a.path.segments.push_back(make_ident(name));
    a.path.tokens = a.path.segments;
    a.args_kind = AttrArgs::Delimited;
    // Copied here because the same arguments are moved into the group below; the attribute keeps
    // them both as `args` and inside `tokens`.
    a.args = args;
    TokenStream inside = a.path.tokens;
    inside.push_back(make_group(Delimiter::Parenthesis, std::move(args)));
    a.tokens = {make_punct('#'), make_group(Delimiter::Bracket, std::move(inside))};
    return a;
}

// Printing uses the stored tokens and not the parsed fields, so a change to a field such as `path`
// shows in the output only if `tokens` is changed too.
void to_tokens(const Path& p, TokenStream& out) { extend(out, p.tokens); }
void to_tokens(const Meta& m, TokenStream& out) { extend(out, m.tokens); }
void to_tokens(const Attribute& a, TokenStream& out) { extend(out, a.tokens); }

void to_tokens(const std::vector<Attribute>& attrs, TokenStream& out) {
    for (const Attribute& a : attrs) extend(out, a.tokens);
}

// For attributes that are no longer needed: their tokens are moved out, so the elements must not
// be printed again.
void to_tokens(std::vector<Attribute>&& attrs, TokenStream& out) {
    for (Attribute& a : attrs) extend(out, std::move(a.tokens));
}

void to_tokens(const Visibility& v, TokenStream& out) { extend(out, v.tokens); }

} // namespace mb
