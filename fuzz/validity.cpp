/*
 * Decides from a token's text whether the compiler would take it, and prints token trees for
 * reports. Quoted and raw literals are checked by passing positions along: a helper gets the index
 * where its part begins and returns the index just past it, or npos when the part is refused.
 * literal_ok chooses the helper by the literal's prefix, and whatever is left after it must be a
 * suffix. first_invalid applies the checks to a whole stream, groups included. No state is kept
 * between calls.
 */
#include "validity.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace fz {

namespace {

// The apostrophe is here because a macro receives a lifetime as a joint `'` followed by an
// identifier.
constexpr std::string_view punct_chars = "=<>!~+-*/%^&|@.,;:#$?'";

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool ascii_start(char c) { return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_continue(char c) { return ascii_start(c) || is_digit(c); }

// One UTF-8 encoded code point at `i`: its value and length, or nothing when the
// bytes are no well-formed encoding.
struct CodePoint {
    std::uint32_t value;
    std::size_t len;
};
// Reads s[i] unchecked, so `i` must be inside `s`; the bytes after it are checked against the size
// here.
std::optional<CodePoint> decode(std::string_view s, std::size_t i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    if (c < 0x80) return CodePoint{c, 1};
    std::size_t len = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 0;
    if (len == 0 || c > 0xf4 || i + len > s.size()) return std::nullopt;
    // Keeps the lead byte's payload bits. For `é` (C3 A9) the mask is 0x1f, v starts as 3, and 3
    // << 6 | 0x29 gives 0xE9.
    std::uint32_t v = c & (0x7f >> len);
    for (std::size_t k = 1; k < len; ++k) {
        if ((b(i + k) & 0xc0) != 0x80) return std::nullopt;
        v = v << 6 | (b(i + k) & 0x3f);
    }
    static constexpr std::uint32_t min_for_len[] = {0, 0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms, surrogates and values past the last code point. C0 80, for instance,
    // decodes to 0, which is below the 0x80 a two-byte form must reach.
    if (v < min_for_len[len] || v > 0x10ffff || (v >= 0xd800 && v <= 0xdfff)) return std::nullopt;
    return CodePoint{v, len};
}

bool known_letter_at(std::string_view s, std::size_t i, std::size_t& len) {
    for (std::string_view l : known_letters) {
        if (s.substr(i, l.size()) == l) {
            len = l.size();
            return true;
        }
    }
    return false;
}

// An identifier from `i` to the end of `s`.
bool ident_rest_ok(std::string_view s, std::size_t i) {
    // An empty text is no identifier. suffix_ok tests for an empty suffix itself before it calls
    // this.
    if (i >= s.size()) return false;
    bool first = true;
    while (i < s.size()) {
        std::size_t len = 1;
        if (static_cast<unsigned char>(s[i]) >= 0x80) {
            if (!known_letter_at(s, i, len)) return false;
        } else if (!(first ? ascii_start(s[i]) : ascii_continue(s[i]))) {
            return false;
        }
        i += len;
        first = false;
    }
    return true;
}

// A literal's suffix: nothing, or an identifier that runs to the end.
bool suffix_ok(std::string_view s, std::size_t i) { return i == s.size() || ident_rest_ok(s, i); }

enum class Quoted { Char, Byte, Str, ByteStr, CStr };

// The escape at `i` (a backslash) inside a literal of kind `k`; the position after
// it, or npos.
std::size_t escape_end(std::string_view s, std::size_t i, Quoted k) {
    const bool bytes = k == Quoted::Byte || k == Quoted::ByteStr;
    const bool string = k == Quoted::Str || k == Quoted::ByteStr || k == Quoted::CStr;
    if (i + 1 >= s.size()) return std::string_view::npos;
    const char e = s[i + 1];
    switch (e) {
    case 'n': case 'r': case 't': case '\\': case '\'': case '"': return i + 2;
    case '0': return k == Quoted::CStr ? std::string_view::npos : i + 2;
    case 'x': {
        if (i + 3 >= s.size() || !is_hex(s[i + 2]) || !is_hex(s[i + 3])) return std::string_view::npos;
        // In text literals `\x` stops at 7F, so the first digit may be at most 7. Digits 8 and 9
        // and all hex letters compare greater than '7'.
        if (!bytes && k != Quoted::CStr && s[i + 2] > '7') return std::string_view::npos;
        if (k == Quoted::CStr && s[i + 2] == '0' && s[i + 3] == '0') return std::string_view::npos;
        return i + 4;
    }
    case 'u': {
        if (bytes || i + 2 >= s.size() || s[i + 2] != '{') return std::string_view::npos;
        std::size_t j = i + 3, digits = 0;
        std::uint32_t v = 0;
        if (j < s.size() && s[j] == '_') return std::string_view::npos;
        for (; j < s.size() && s[j] != '}'; ++j) {
            if (s[j] == '_') continue;
            // Underscores are skipped before this count. The limit of six digits also keeps v at
            // or below 0xffffff, so it cannot overflow.
            if (!is_hex(s[j]) || ++digits > 6) return std::string_view::npos;
            v = v * 16 + static_cast<std::uint32_t>(is_digit(s[j]) ? s[j] - '0' : (s[j] | 0x20) - 'a' + 10);
        }
        if (j >= s.size() || digits == 0 || v > 0x10ffff || (v >= 0xd800 && v <= 0xdfff)) return std::string_view::npos;
        if (k == Quoted::CStr && v == 0) return std::string_view::npos;
        return j + 1;
    }
    case '\n':
        if (!string) return std::string_view::npos;
        // A line continuation: the line feed and the whitespace after it are skipped.
        i += 2;
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
        return i;
    default: return std::string_view::npos;
    }
}

// One character of literal contents at `i`, not a backslash.
std::size_t plain_char_end(std::string_view s, std::size_t i, Quoted k) {
    auto cp = decode(s, i);
    if (!cp || cp->value == '\r') return std::string_view::npos;
    if ((k == Quoted::Byte || k == Quoted::ByteStr) && cp->value >= 0x80) return std::string_view::npos;
    if (k == Quoted::CStr && cp->value == 0) return std::string_view::npos;
    // A character or byte literal needs these three written as escapes, while strings may hold
    // them as they are.
    if ((k == Quoted::Char || k == Quoted::Byte) && (cp->value == '\n' || cp->value == '\t' || cp->value == '\''))
        return std::string_view::npos;
    return i + cp->len;
}

// The quoted literal opening at `open`; the position after its closing quote.
std::size_t quoted_end(std::string_view s, std::size_t open, Quoted k) {
    const char quote = s[open];
    std::size_t i = open + 1;
    // Counts characters, not bytes, with an escape as one: `'é'` and `'\n'` have one unit, `''`
    // has none and `'ab'` has two, so the last two are refused.
    std::size_t units = 0;
    while (i < s.size() && s[i] != quote) {
        i = s[i] == '\\' ? escape_end(s, i, k) : plain_char_end(s, i, k);
        if (i == std::string_view::npos) return i;
        ++units;
    }
    if (i >= s.size()) return std::string_view::npos;
    if ((k == Quoted::Char || k == Quoted::Byte) && units != 1) return std::string_view::npos;
    return i + 1;
}

// The raw string whose `r` is at `r`; the position after its last `#`.
std::size_t raw_end(std::string_view s, std::size_t r, Quoted k) {
    std::size_t i = r + 1, hashes = 0;
    while (i < s.size() && s[i] == '#') ++i, ++hashes;
    if (hashes > 255 || i >= s.size() || s[i] != '"') return std::string_view::npos;
    ++i;
    for (;;) {
        if (i >= s.size()) return std::string_view::npos;
        // A quote closes only when as many `#` follow as were opened. In `r#"a"b"#` the quote
        // before b is content, and the one before `#` ends the string. Backslashes have no special
        // meaning here.
        if (s[i] == '"' && s.substr(i + 1, hashes) == std::string(hashes, '#')) return i + 1 + hashes;
        auto cp = decode(s, i);
        if (!cp || cp->value == '\r') return std::string_view::npos;
        if (k == Quoted::ByteStr && cp->value >= 0x80) return std::string_view::npos;
        if (k == Quoted::CStr && cp->value == 0) return std::string_view::npos;
        i += cp->len;
    }
}

// A number from `i` to the end of `s`, suffix included.
bool number_ok(std::string_view s, std::size_t i) {
    // Reading past the end gives '\0', which matches none of the characters tested below, so
    // lookahead needs no bounds checks.
    const auto at = [&](std::size_t k) { return k < s.size() ? s[k] : '\0'; };
    if (s[i] == '0' && (at(i + 1) == 'x' || at(i + 1) == 'o' || at(i + 1) == 'b')) {
        const char base = at(i + 1);
        const auto digit = [&](char c) {
            return base == 'x' ? is_hex(c) : base == 'o' ? (c >= '0' && c <= '7') : (c == '0' || c == '1');
        };
        i += 2;
        std::size_t digits = 0;
        for (; i < s.size() && (digit(s[i]) || s[i] == '_'); ++i) digits += s[i] != '_';
        // `0x_` has no digit, and in `0b12` the 2 does not belong to the base. It must be refused
        // here, since a suffix cannot start with a digit.
        if (digits == 0 || is_digit(at(i))) return false;
        return suffix_ok(s, i);
    }
    while (i < s.size() && (is_digit(s[i]) || s[i] == '_')) ++i;
    // The dot belongs to the number only if no second dot, letter, underscore or non-ASCII byte
    // follows. `1..2` and `1.foo` keep their dot, which suffix_ok then refuses because they are
    // several tokens.
    if (at(i) == '.' && at(i + 1) != '.' && !ascii_start(at(i + 1)) && static_cast<unsigned char>(at(i + 1)) < 0x80) {
        ++i;
        if (!is_digit(at(i))) return i == s.size();  // `1.`
        while (i < s.size() && (is_digit(s[i]) || s[i] == '_')) ++i;
    }
    if (at(i) == 'e' || at(i) == 'E') {
        ++i;
        if (at(i) == '+' || at(i) == '-') ++i;
        // Underscores do not count as digits, so `1e_` is refused. In `2.5e-3f32` the count is 1
        // and `f32` is left as the suffix.
        std::size_t digits = 0;
        for (; i < s.size() && (is_digit(s[i]) || s[i] == '_'); ++i) digits += s[i] != '_';
        if (digits == 0) return false;
    }
    return suffix_ok(s, i);
}

} // namespace

bool valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        auto cp = decode(s, i);
        if (!cp) return false;
        i += cp->len;
    }
    return true;
}

bool ident_ok(std::string_view text, bool raw) {
    if (text == "$crate") return !raw;
    if (!ident_rest_ok(text, 0)) return false;
    // These names cannot be written raw; without `r#` they pass as ordinary identifiers.
    if (raw && (text == "_" || text == "self" || text == "super" || text == "crate" || text == "Self")) return false;
    return true;
}

bool punct_ok(char c) { return c != 0 && punct_chars.find(c) != std::string_view::npos; }

bool literal_ok(std::string_view s) {
    if (s.empty() || !valid_utf8(s)) return false;
    std::size_t i = 0;
    if (s[0] == '-') {
        if (s.size() < 2 || !is_digit(s[1])) return false;  // only numbers take a sign
        i = 1;
    }
    if (is_digit(s[i])) return number_ok(s, i);
    Quoted str = Quoted::Str, chr = Quoted::Char;
    std::size_t p = 0;
    // `p` is where the quote or the `r` is expected, behind a `b` or `c` prefix. `br"x"` gives p =
    // 1 and goes to raw_end as a byte string; `rb"x"` matches no branch and leaves `end` at npos.
    if (s[0] == 'b') str = Quoted::ByteStr, chr = Quoted::Byte, p = 1;
    else if (s[0] == 'c') str = Quoted::CStr, p = 1;
    const auto at = [&](std::size_t k) { return k < s.size() ? s[k] : '\0'; };
    std::size_t end = std::string_view::npos;
    if (at(p) == 'r' && (at(p + 1) == '"' || at(p + 1) == '#')) end = raw_end(s, p, str);
    else if (at(p) == '"') end = quoted_end(s, p, str);
    else if (at(p) == '\'' && s[0] != 'c') end = quoted_end(s, p, chr);
    // npos has to be tested first, because suffix_ok expects a real position.
    return end != std::string_view::npos && suffix_ok(s, end);
}

std::string first_invalid(const Stream& ts) {
    for (const Tok& t : ts) {
        switch (t.kind) {
        case Kind::Ident:
            if (!ident_ok(t.text, t.raw)) return std::string("identifier `") + (t.raw ? "r#" : "") + t.text + "`";
            break;
        case Kind::Punct:
            if (t.text.size() != 1 || !punct_ok(t.text[0])) return "punctuation `" + t.text + "`";
            break;
        case Kind::Literal:
            if (!literal_ok(t.text)) return "literal `" + t.text + "`";
            break;
        case Kind::Group: {
            if (t.delimiter > 3) return "group delimiter " + std::to_string(t.delimiter);
            std::string inner = first_invalid(t.inner);
            // Every message is non-empty, so an empty result from the group reliably means that
            // nothing in it was refused.
            if (!inner.empty()) return inner;
            break;
        }
        }
    }
    return {};
}

std::string to_text(const Stream& ts) {
    static constexpr const char* open[] = {"(", "{", "[", "\u27e6"};
    static constexpr const char* close[] = {")", "}", "]", "\u27e7"};
    std::string out;
    for (const Tok& t : ts) {
        if (!out.empty()) out += ' ';
        switch (t.kind) {
        case Kind::Ident: out += (t.raw ? "r#" : "") + t.text; break;
        case Kind::Punct: out += t.text; break;
        case Kind::Literal: out += t.text; break;
        case Kind::Group:
            // Masking keeps the index inside the tables even for a delimiter that first_invalid
            // would refuse.
            out += open[t.delimiter & 3];
            out += to_text(t.inner);
            out += close[t.delimiter & 3];
            break;
        }
    }
    return out;
}

} // namespace fz
