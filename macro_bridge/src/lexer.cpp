/*
 * Turns Rust source text into nested token trees. The main loop skips trivia, keeps a stack of
 * open groups and hands everything else to token(). Literals take two steps: literal_end() finds
 * how far one reaches, then literal_problem() judges what is inside, so the first step may accept
 * more than the language does. Doc comments come out as doc attributes. With a SpanTable, each
 * span is an index into recorded byte ranges, from which the source text can be recovered.
 * is_literal_text() runs the same two literal steps on a lone text.
 */
#include "macro_bridge/lexer.hpp"

#include "macro_bridge/messages.hpp"

#include <cctype>
#include <cstdint>
#include <string>

namespace mb {

Span SpanTable::add(std::size_t begin, std::size_t end) {
    // A span is the index of its range, so ranges must not be removed or reordered while spans are
    // in use.
    ranges.push_back(Range{begin, end});
    return Span{static_cast<std::uint32_t>(ranges.size() - 1)};
}

std::string_view SpanTable::text(std::string_view source, Span start, Span end) const {
    // Index 0 stands for no range: as a start it gives empty text, as an end it means that the
    // start span supplies both bounds.
    if (start.index == 0 || start.index >= ranges.size() || end.index >= ranges.size()) return {};
    std::size_t b = ranges[start.index].begin;
    std::size_t e = end.index == 0 ? ranges[start.index].end : ranges[end.index].end;
    // Spans given in reverse order, or ranges reaching past this source, give empty text, which
    // also keeps substr within bounds.
    if (b > e || e > source.size()) return {};
    return source.substr(b, e - b);
}

namespace {

using detail::is_ident_continue;
using detail::is_ident_start;
using detail::is_punct_char;
using detail::Trusted;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// The length of the UTF-8 sequence that starts with `c` (1 for a stray byte).
std::size_t utf8_len(unsigned char c) { return c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 1; }

enum class Quote { Char, Byte, Str, ByteStr, CStr };

// What is wrong with the escape at `s[i]` (a backslash) in a literal of kind `k`;
// `i` moves past it.
const Message<0>* escape_problem(std::string_view s, std::size_t& i, Quote k) {
    const bool bytes = k == Quote::Byte || k == Quote::ByteStr;
    // Past the end this yields '\0', which no case below matches, so a truncated escape becomes an
    // error and not an out-of-range read.
    const auto at = [&](std::size_t j) { return j < s.size() ? s[j] : '\0'; };
    const char e = at(i + 1);
    // Steps over the backslash and the letter; longer escapes advance further. After a problem `i`
    // may be left inside the escape, which does no harm because literal_problem returns at once.
    i += 2;
    switch (e) {
    case 'n': case 'r': case 't': case '\\': case '\'': case '"': return nullptr;
    case '0': return k == Quote::CStr ? &msg::nul_in_c_string : nullptr;
    case 'x':
        if (!is_hex(at(i)) || !is_hex(at(i + 1))) return &msg::bad_numeric_escape;
        i += 2;
        // `i` is past both digits by now, so `at(i - 2)` is the first one: `\x7f` passes in a char
        // or string and `\x80` does not, while byte and C strings go up to `\xff`.
        if (!bytes && k != Quote::CStr && at(i - 2) > '7') return &msg::hex_escape_out_of_range;
        if (k == Quote::CStr && at(i - 2) == '0' && at(i - 1) == '0')
            return &msg::nul_in_c_string;
        return nullptr;
    case 'u': {
        if (bytes) return &msg::unicode_escape_in_bytes;
        if (at(i) != '{') return &msg::incorrect_unicode_escape;
        ++i;
        std::uint32_t v = 0;
        std::size_t digits = 0;
        if (at(i) == '_') return &msg::unicode_escape_bad_start;
        for (; i < s.size() && s[i] != '}'; ++i) {
            if (s[i] == '_') continue;
            if (!is_hex(s[i])) return &msg::unicode_escape_bad_char;
            if (++digits > 6) return &msg::overlong_unicode_escape;
            // `| 0x20` turns an upper-case letter into lower case: 'F' becomes 'f', and 'f' - 'a'
            // + 10 is 15.
            v = v * 16 + static_cast<std::uint32_t>(is_digit(s[i]) ? s[i] - '0' : (s[i] | 0x20) - 'a' + 10);
        }
        if (at(i) != '}') return &msg::unterminated_unicode_escape;
        ++i;
        if (digits == 0) return &msg::empty_unicode_escape;
        // Values past the last code point and surrogates are not Unicode scalar values, so neither
        // a char nor a string can hold them.
        if (v > 0x10ffff || (v >= 0xd800 && v <= 0xdfff)) return &msg::invalid_unicode_escape;
        if (k == Quote::CStr && v == 0) return &msg::nul_in_c_string;
        return nullptr;
    }
    case '\n':
        // Before a newline the backslash continues a string on the next line and swallows the
        // whitespace there; character literals have no such form.
        if (k == Quote::Char || k == Quote::Byte) return &msg::unknown_escape;
        while (at(i) == ' ' || at(i) == '\t' || at(i) == '\n' || at(i) == '\r') ++i;
        return nullptr;
    default: return &msg::unknown_escape;
    }
}

// What the compiler refuses in the literal `s` whose extent the lexer found, or
// nullptr: digits outside a number's base, an exponent without digits, bad escapes,
// characters that must be escaped, bytes outside ASCII in byte literals.
const Message<0>* literal_problem(std::string_view s) {
    const auto at = [&](std::size_t j) { return j < s.size() ? s[j] : '\0'; };
    // `s` must not be empty: token() passes at least one character, and is_literal_text turns
    // empty text away first.
    if (is_digit(s[0])) {
        std::size_t i = 0;
        if (s[0] == '0' && (at(1) == 'x' || at(1) == 'o' || at(1) == 'b')) {
            const char base = s[1];
            std::size_t digits = 0;
            for (i = 2; i < s.size() && (is_hex(s[i]) || s[i] == '_'); ++i) {
                if (s[i] == '_') continue;
                // A hex letter after binary or octal digits belongs to the suffix: `0b1f32` counts
                // one digit and stops at the `f`. In `0x1f32` all four are digits.
                if (base != 'x' && !is_digit(s[i])) break;  // the suffix begins
                if ((base == 'b' && s[i] > '1') || (base == 'o' && s[i] > '7'))
                    return base == 'b' ? &msg::invalid_digit_base_2 : &msg::invalid_digit_base_8;
                ++digits;
            }
            return digits == 0 ? &msg::no_digits : nullptr;
        }
        while (i < s.size() && (is_digit(s[i]) || s[i] == '_' || s[i] == '.')) ++i;
        if (at(i) == 'e' || at(i) == 'E') {
            ++i;
            if (at(i) == '+' || at(i) == '-') ++i;
            std::size_t digits = 0;
            // Underscores are stepped over but not counted, so `1e_5` passes and `1e_` has no
            // exponent digits.
            for (; i < s.size() && (is_digit(s[i]) || s[i] == '_'); ++i) digits += s[i] != '_';
            if (digits == 0) return &msg::no_exponent_digits;
        }
        return nullptr;
    }
    Quote str = Quote::Str, chr = Quote::Char;
    std::size_t p = 0;
    if (s[0] == 'b') str = Quote::ByteStr, chr = Quote::Byte, p = 1;
    else if (s[0] == 'c') str = Quote::CStr, p = 1;
    const bool raw = at(p) == 'r';
    // The prefix has chosen the family, and the quote now chooses within it: `b'` gives Byte, `b"`
    // and `br"` give ByteStr.
    const Quote k = at(p) == '\'' ? chr : str;
    std::size_t i = p + (raw ? 1 : 0), hashes = 0;
    while (at(i) == '#') ++i, ++hashes;
    const char quote = s[i++];
    std::size_t units = 0;
    for (;;) {
        if (i >= s.size()) return nullptr;  // the lexer found the end; a raw string ends in `"#…`
        const char c = s[i];
        // A raw string closes only at a quote followed by as many hashes as it opened with: in
        // `r##"a"#b"##` the quote after `a` has one and is passed over. `i + 1` is at most the
        // size, so substr cannot throw.
        if (c == quote && (!raw || s.substr(i + 1, hashes) == std::string(hashes, '#'))) break;
        if (c == '\\' && !raw) {
            if (const Message<0>* problem = escape_problem(s, i, k)) return problem;
        } else {
            const unsigned char u = static_cast<unsigned char>(c);
            // Raw strings get here as well, so a `\r\n` line ending inside one is refused.
            if (c == '\r') return &msg::bare_cr;
            if ((k == Quote::ByteStr || k == Quote::Byte) && u >= 0x80) return &msg::non_ascii_in_byte_literal;
            if (k == Quote::CStr && c == '\0') return &msg::nul_in_c_string;
            if ((k == Quote::Char || k == Quote::Byte) && (c == '\n' || c == '\t' || c == '\''))
                return &msg::char_must_be_escaped;
            // Moves by whole UTF-8 sequences so that `units` counts characters and not bytes: an
            // accented letter of two bytes is still one unit.
            i += utf8_len(u);
        }
        ++units;
    }
    // `'\nab'` arrives here with three units, because after a leading escape literal_end only
    // looks for the closing quote.
    if ((k == Quote::Char || k == Quote::Byte) && units != 1) return &msg::char_too_long;
    return nullptr;
}

// The shared state is pos_. skip_trivia, token and doc_comment advance it, while literal_end and
// the other end finders only compute an index, so asking whether a literal starts here changes
// nothing. The source is held as a view and must outlive the lexer.
class Lexer {
public:
    Lexer(std::string_view src, SpanTable* table) : src_(src), table_(table) {}

    Result<TokenStream> run() {
        struct Frame {
            TokenStream tokens;
            char close;
            std::size_t open_at;
        };
        std::vector<Frame> stack;
        // The bottom frame collects the top-level tokens and has no closing character. It is not
        // popped, so `stack.back()` is valid throughout the loop.
        stack.push_back(Frame{{}, 0, 0});
        for (;;) {
            MB_CHECK(skip_trivia());
            if (pos_ >= src_.size()) break;
            const std::size_t start = pos_;
            const char c = src_[pos_];
            if (c == '(' || c == '[' || c == '{') {
                ++pos_;
                stack.push_back(Frame{{}, c == '(' ? ')' : c == '[' ? ']' : '}', start});
                continue;
            }
            if (c == ')' || c == ']' || c == '}') {
                // A closer must fit the innermost open group: after `([` only `]` will do, and at
                // top level none will. The size is tested first for that reason.
                if (stack.size() == 1 || stack.back().close != c)
                    return Error::at(span(start, start + 1), format(msg::unexpected_closing_delimiter, std::string_view(&c, 1)));
                ++pos_;
                // The frame is taken off before the group is stored, so that `stack.back()` is the
                // parent the finished group belongs to.
                Frame f = std::move(stack.back());
                stack.pop_back();
                const Delimiter d = c == ')' ? Delimiter::Parenthesis : c == ']' ? Delimiter::Bracket : Delimiter::Brace;
                TokenTree g = make_group(d, std::move(f.tokens), span(f.open_at, pos_));
                g.open = span(f.open_at, f.open_at + 1);
                g.close = span(start, pos_);
                stack.back().tokens.push_back(std::move(g));
                continue;
            }
            MB_CHECK(token(stack.back().tokens));
        }
        if (stack.size() > 1) {
            // The innermost open group is reported: for `({` that is the `{`.
            std::size_t at = stack.back().open_at;
            return Error::at(span(at, at + 1), format(msg::unclosed_delimiter));
        }
        return std::move(stack.back().tokens);
    }

private:
    // Without a table there is nowhere to record a range, so every token gets the call-site span.
    Span span(std::size_t b, std::size_t e) { return table_ ? table_->add(b, e) : Span::call_site(); }
    // The '\0' past the end lets callers look several characters ahead without a bounds check of
    // their own.
    char at(std::size_t i) const { return i < src_.size() ? src_[i] : '\0'; }

    // Whitespace and comments; doc comments are left for token().
    Status skip_trivia() {
        for (;;) {
            while (pos_ < src_.size() && (src_[pos_] == ' ' || src_[pos_] == '\n' || src_[pos_] == '\t' ||
                                          src_[pos_] == '\r'))
                ++pos_;
            if (at(pos_) == '/' && at(pos_ + 1) == '/') {
                // Exactly three slashes make a doc comment: `/// x` is left in place, `//// x` is
                // skipped like `// x`.
                bool doc = (at(pos_ + 2) == '/' && at(pos_ + 3) != '/') || at(pos_ + 2) == '!';
                if (doc) return success();
                while (pos_ < src_.size() && src_[pos_] != '\n') ++pos_;
                continue;
            }
            if (at(pos_) == '/' && at(pos_ + 1) == '*') {
                bool doc = (at(pos_ + 2) == '*' && at(pos_ + 3) != '*' && at(pos_ + 3) != '/') || at(pos_ + 2) == '!';
                if (doc) return success();
                MB_TRY(end, block_comment_end(pos_));
                pos_ = end;
                continue;
            }
            return success();
        }
    }

    Result<std::size_t> block_comment_end(std::size_t from) {
        std::size_t i = from + 2;
        int depth = 1;
        while (i < src_.size()) {
            if (src_[i] == '/' && at(i + 1) == '*') { ++depth; i += 2; }
            else if (src_[i] == '*' && at(i + 1) == '/') {
                i += 2;
                if (--depth == 0) return i;
            } else ++i;
        }
        return Error::at(span(from, from + 2), format(msg::unterminated_block_comment));
    }

    Status token(TokenStream& out) {
        const std::size_t start = pos_;
        const char c = src_[pos_];
        if (c == '/' && (at(pos_ + 1) == '/' || at(pos_ + 1) == '*')) return doc_comment(out);
        // Literals are tried before identifiers, or `b"x"` would lex as the name `b` and a string.
        // Zero can mean that no literal starts here, because a real end lies after pos_ and is at
        // least 1.
        if (auto lit = literal_end(); lit.ok() && lit.value() != 0) {
            pos_ = lit.value();
            const std::string_view text = src_.substr(start, pos_ - start);
            if (const Message<0>* problem = literal_problem(text)) return Error::at(span(start, pos_), format(*problem));
            out.push_back(Trusted::literal(std::string(text), span(start, pos_)));
            return success();
        } else if (!lit.ok()) {
            return std::move(lit).error();
        }
        if (c == 'r' && at(pos_ + 1) == '#' && is_ident_start(at(pos_ + 2))) {
            pos_ += 2;
            std::size_t b = pos_;
            while (pos_ < src_.size() && is_ident_continue(src_[pos_])) ++pos_;
            const std::string_view name = src_.substr(b, pos_ - b);
            // The path-segment keywords and `_` have no raw form; the compiler refuses them.
            if (!detail::can_be_raw(name)) return Error::at(span(start, pos_), format(msg::cannot_be_raw, name));
            // The name is stored without its `r#` and the flag records that it was raw; the span
            // still covers the prefix.
            out.push_back(Trusted::ident(std::string(name), span(start, pos_), true));
            return success();
        }
        if (is_ident_start(c)) {
            while (pos_ < src_.size() && is_ident_continue(src_[pos_])) ++pos_;
            out.push_back(Trusted::ident(std::string(src_.substr(start, pos_ - start)), span(start, pos_), false));
            return success();
        }
        if (is_punct_char(c)) {
            ++pos_;
            // A lifetime's `'` is glued to its name; a punct before a lifetime is not glued
            // to it, as the compiler hands them over.
            bool joint = c == '\'' || (pos_ < src_.size() && is_punct_char(src_[pos_]) && src_[pos_] != '\'');
            // In `a+=b` the `+` is Joint and the `=` Alone; in `&'a` the `&` is Alone and the `'`
            // Joint.
            out.push_back(Trusted::punct(c, joint ? Spacing::Joint : Spacing::Alone, span(start, pos_)));
            return success();
        }
        return Error::at(span(start, start + 1), format(msg::unknown_start_of_token));
    }

    // `///x`, `//!x`, `/**x*/`, `/*!x*/` become `#[doc = "x"]` / `#![doc = "x"]`.
    Status doc_comment(TokenStream& out) {
        const std::size_t start = pos_;
        const bool inner = at(pos_ + 2) == '!';
        std::string_view body;
        if (at(pos_ + 1) == '/') {
            std::size_t e = pos_;
            while (e < src_.size() && src_[e] != '\n') ++e;
            body = src_.substr(start + 3, e - start - 3);
            // With `\r\n` line endings the `\r` is still at the end of the body, and it is no part
            // of the comment's text.
            if (!body.empty() && body.back() == '\r') body.remove_suffix(1);
            pos_ = e;
        } else {
            MB_TRY(end, block_comment_end(pos_));
            body = src_.substr(start + 3, end - start - 5);
            pos_ = end;
        }
        // All tokens made from the comment share its whole span, so an error on any of them points
        // at the comment.
        Span s = span(start, pos_);
        out.push_back(make_punct('#', inner ? Spacing::Joint : Spacing::Alone, s));
        if (inner) out.push_back(make_punct('!', Spacing::Alone, s));
        TokenStream inside{make_ident("doc", s), make_punct('=', Spacing::Alone, s), make_string_literal(body, s)};
        TokenTree g = make_group(Delimiter::Bracket, std::move(inside), s);
        out.push_back(std::move(g));
        return success();
    }

    // The end of a literal starting at pos_, 0 when no literal starts there.
  public:
    // The end includes any suffix. Errors are kept for text that can only be a broken literal;
    // whatever may still be an identifier or a lifetime gives 0. pos_ must be inside the source,
    // since the first character is read unchecked.
    Result<std::size_t> literal_end() {
        std::size_t i = pos_;
        const char c = src_[i];
        if (is_digit(c)) return suffix(number_end(i));
        // Prefixes: b, c, r, br, cr.
        std::size_t p = i;
        bool byte_or_c = false;
        if (c == 'b' || c == 'c') { p = i + 1; byte_or_c = true; }
        // `r#` opens a raw string only before a quote or another `#`; `r#name` has to fall through
        // to the raw identifier branch of token().
        if (at(p) == 'r' && (at(p + 1) == '"' || (at(p + 1) == '#' && (at(p + 2) == '"' || at(p + 2) == '#')))) {
            std::size_t q = p + 1, hashes = 0;
            while (at(q) == '#') { ++hashes; ++q; }
            if (at(q) != '"') return std::size_t{0};
            ++q;
            for (;;) {
                if (q >= src_.size()) return Error::at(span(i, i + 1), format(msg::unterminated_raw_string));
                if (src_[q] == '"') {
                    std::size_t h = 0;
                    while (h < hashes && at(q + 1 + h) == '#') ++h;
                    // `h` stops at the opening count, so a further `#` after the string is left
                    // for the next token.
                    if (h == hashes) return suffix(q + 1 + hashes);
                }
                ++q;
            }
        }
        if (at(p) == '"' && (p == i || byte_or_c)) return quoted_end(i, p, '"');
        if (at(p) == '\'' && (p == i || c == 'b')) {
            // A char literal, unless this is a lifetime (`'a` not followed by `'`).
            std::size_t q = p + 1;
            // No lifetime starts with a backslash, so from here on only the closing quote matters.
            if (at(q) == '\\') return quoted_end(i, p, '\'');
            if (q >= src_.size()) return std::size_t{0};
            if (src_[q] == '\'') return Error::at(span(i, q + 1), format(msg::empty_char));
            std::size_t len = 1;
            unsigned char u = static_cast<unsigned char>(src_[q]);
            if (u >= 0xf0) len = 4; else if (u >= 0xe0) len = 3; else if (u >= 0xc0) len = 2;
            // One character and then a quote make a literal. In `<'a, 'b>` a comma follows the
            // `a`, so the checks go on towards a lifetime.
            if (at(q + len) == '\'') return suffix(q + len + 1);
            // With a `b` prefix a lifetime is ruled out, so the missing quote is an error and not
            // a 0.
            if (p != i) return Error::at(span(i, i + 2), format(msg::unterminated_byte_literal));
            // `'ab'` is no lifetime followed by `'` but a character literal too long.
            std::size_t e = q;
            while (e < src_.size() && is_ident_continue(src_[e])) ++e;
            if (e > q && at(e) == '\'') return Error::at(span(i, e + 1), format(msg::char_too_long));
            // token() then emits the `'` as a Joint punct, and the name follows as an identifier:
            // the pair that Cursor::peek_lifetime looks for.
            return std::size_t{0};
        }
        return std::size_t{0};
    }

  private:
    Result<std::size_t> quoted_end(std::size_t start, std::size_t open, char quote) {
        std::size_t q = open + 1;
        while (q < src_.size()) {
            // The character after a backslash is skipped unseen, so an escaped quote does not end
            // the literal. A backslash at the very end pushes `q` past the source, which ends the
            // loop as unterminated.
            if (src_[q] == '\\') { q += 2; continue; }
            if (src_[q] == quote) return suffix(q + 1);
            ++q;
        }
        return Error::at(span(start, start + 1), format(quote == '"' ? msg::unterminated_string : msg::unterminated_char));
    }

    std::size_t number_end(std::size_t i) const {
        if (src_[i] == '0' && (at(i + 1) == 'x' || at(i + 1) == 'o' || at(i + 1) == 'b')) {
            // Binary and octal take every decimal digit here; literal_problem refuses
            // the ones outside the base.
            const bool hex = at(i + 1) == 'x';
            i += 2;
            while (i < src_.size() && ((hex ? std::isxdigit(static_cast<unsigned char>(src_[i])) : is_digit(src_[i])) ||
                                       src_[i] == '_'))
                ++i;
            return i;
        }
        auto digits = [&] { while (i < src_.size() && (is_digit(src_[i]) || src_[i] == '_')) ++i; };
        digits();
        // `1.5`, `1.` (not `1..` nor `1.foo`)
        if (at(i) == '.' && at(i + 1) != '.' && !is_ident_start(at(i + 1))) {
            ++i;
            digits();
        }
        // An `e` after the digits always begins an exponent (`1else` is no number).
        if (at(i) == 'e' || at(i) == 'E') {
            ++i;
            if (at(i) == '+' || at(i) == '-') ++i;
            // There may be no digits here, as in `1e+`; literal_problem reports that.
            digits();
        }
        return i;
    }

    // Any identifier glued to the literal is taken as its suffix, `u8` in `1u8` as much as `foo`
    // in `"a"foo`; whether it means anything is not judged.
    std::size_t suffix(std::size_t i) const {
        if (i < src_.size() && is_ident_start(src_[i]))
            while (i < src_.size() && is_ident_continue(src_[i])) ++i;
        return i;
    }

    std::string_view src_;
    SpanTable* table_;
    std::size_t pos_ = 0;
};

} // namespace

Result<TokenStream> lex(std::string_view source, SpanTable* table) { return Lexer(source, table).run(); }

bool is_literal_text(std::string_view text) {
    // A negative number is one literal token when the compiler makes it.
    if (text.size() > 1 && text[0] == '-' && is_digit(text[1])) text.remove_prefix(1);
    // Empty text has to leave here: literal_end reads the first character, and its 0 for no
    // literal would equal the size.
    if (text.empty()) return false;
    const Result<std::size_t> end = Lexer(text, nullptr).literal_end();
    // The literal must reach the end of the text, so `1+2` and `1` with a trailing space are
    // refused.
    return end.ok() && end.value() == text.size() && literal_problem(text) == nullptr;
}

} // namespace mb
