/*
 * Turns fuzzer bytes into the argument and item tokens of one macro call, and such tokens back
 * into bytes. Source text goes through the macros' own lexer, and the resulting tokens are then
 * held to the compiler's rules. A byte program is instead read operation by operation and builds
 * its tokens directly, with unfinished groups on a stack. Both ways end in the same MacroInputs.
 * The writer at the end emits programs that the reader understands, so operation numbers, table
 * order and length bytes are one format that both sides must keep.
 */
#include "inputs.hpp"

#include "validity.hpp"

#include "macro_bridge/lexer.hpp"

#include <array>
#include <string>
#include <vector>

namespace fz {

namespace {

// Copies the lexer's tokens into the harness's own type, one recursive call per group level. Spans
// are not copied.
Stream convert(const mb::TokenStream& ts) {
    Stream out;
    out.reserve(ts.size());
    for (const mb::TokenTree& t : ts) {
        Tok f;
        switch (t.kind()) {
        case mb::TokenKind::Ident: f = ident(t.text(), t.raw()); break;
        // An empty text becomes a NUL character here, so that the first character is not read from
        // nothing.
        case mb::TokenKind::Punct: f = punct(t.text().empty() ? '\0' : t.text()[0], t.spacing() == mb::Spacing::Joint); break;
        case mb::TokenKind::Literal: f = literal(t.text()); break;
        case mb::TokenKind::Group:
            f.kind = Kind::Group;
            // The numbers are the same ones that the Open operation carries in its argument: 0
            // parenthesis, 1 brace, 2 bracket, 3 invisible.
            f.delimiter = t.delimiter() == mb::Delimiter::Parenthesis ? 0
                          : t.delimiter() == mb::Delimiter::Brace     ? 1
                          : t.delimiter() == mb::Delimiter::Bracket   ? 2
                                                                      : 3;
            f.inner = convert(t.stream());
            break;
        }
        out.push_back(std::move(f));
    }
    return out;
}

// Returns the first identifier, in source order and inside groups too, that is marked raw and
// whose text is accepted plain but not raw. Empty means there is none.
std::string raw_keyword(const Stream& ts) {
    for (const Tok& t : ts) {
        if (t.kind == Kind::Ident && t.raw && ident_ok(t.text, false) && !ident_ok(t.text, true)) return t.text;
        if (t.kind == Kind::Group)
            if (std::string inner = raw_keyword(t.inner); !inner.empty()) return inner;
    }
    return {};
}

bool all_ascii(std::string_view s) {
    // The cast matters where char is signed: a byte such as 0xC3 would compare as a negative
    // number and pass for ASCII.
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Operations of a byte program: the low four bits of a byte select one, the high
// four are its argument; some read further bytes.
enum Op : std::uint8_t {
    // The sixteen values fill the four bits, so no byte is an unknown operation. Renumbering them
    // changes the meaning of programs already saved.
    DictIdent = 0,     // next byte: index into idents; high bit 0: raw
    NameIdent = 1,     // high bits: length - 1; that many bytes become [A-Za-z_][A-Za-z0-9_]*
    RawNameIdent = 2,  // the same, raw
    PunctOp = 3,       // next byte: character (mod 22) and, above that, spacing
    DictLiteral = 4,   // next byte: index into literals
    IntLiteral = 5,    // next two bytes: value; high bits: suffix, sign
    StrLiteral = 6,    // next byte: length; that many bytes, escaped; high bits: kind
    TextLiteral = 7,   // next byte: length; that many bytes as literal text, kept if valid
    Open = 8,          // high bits: delimiter (3: invisible)
    Close = 9,
    EndArgs = 10,      // the arguments end, the item begins
    TextIdent = 11,    // next byte: length; that many bytes as identifier text, kept if valid; high bit 0: raw
    MultiPunct = 12,   // next byte: index into multi-character punctuation
    Lifetime = 13,     // next byte: index into idents
    LetterIdent = 14,  // next byte: a known non-ASCII letter, then high bits ASCII letters
    DollarCrate = 15,
};

// Picked by one byte modulo the table's size, so entries past the 256th could not be reached, and
// adding or moving entries changes what existing programs produce.
constexpr const char* idents[] = {
    "fn", "unsafe", "pub", "crate", "self", "super", "Self", "_", "static", "mut", "const", "async", "extern",
    "where", "loop", "let", "impl", "struct", "enum", "trait", "type", "mod", "use", "for", "in", "dyn", "ref",
    "return", "if", "else", "match", "move", "safe", "union", "macro_rules", "trampoline", "true", "false",
    "cfg", "cfg_attr", "doc", "allow", "deny", "warn", "forbid", "expect", "inline", "cold", "link_section",
    "export_name", "no_mangle", "must_use", "naked", "track_caller", "deprecated", "repr", "main", "entry",
    "exception", "interrupt", "pre_init", "asm_cfg", "HardFault", "DefaultHandler", "NonMaskableInt",
    "MemoryManagement", "BusFault", "UsageFault", "SecureFault", "SVCall", "DebugMonitor", "PendSV", "SysTick",
    "ExceptionFrame", "i16", "u8", "u16", "u32", "usize", "bool", "not", "all", "any", "target_os", "feature",
    "unused", "UART0", "TIMER0", "x", "y", "core", "tolvane", "compile_error", "unimplemented", "C", "r", "b",
    "c", "a", "static_mut_refs", "non_snake_case", "__tolvane_main", "hardfault", "DefaultHandler_",
};
constexpr const char* literals[] = {
    "\"C\"", "\"none\"", "\"system\"", "0", "1", "1u8", "255u8", "-1", "-1i16", "1.5", "1.", "1e5", "2.5E-3f64",
    "0xE000_ED04", "0x1FF", "0b1010", "0o17", "'a'", "'\\n'", "'\\u{1F600}'", "'é'", "b'x'", "b'\\xff'",
    "b\"bytes\\x00\"", "r\"raw\"", "r#\"a \"quoted\" raw\"#", "br\"x\"", "c\"cstr\"", "cr#\"c\"#", "\"\"",
    "\"a\\\"b\\\\c\\n\"", "\"line\\\n   continued\"", "\"é中\"", "\"x\"suffix", "1_000_000usize", "0u32",
};
constexpr const char* multi_puncts[] = {"->", "::", "=>", "..", "..=", "...", "&&", "||", "<<", ">>", "+=", "-=",
                                         "==", "!=", "<=", ">=", "#!", "::<", "'", "&'", "$", "#"};
// The position of a character is its code in PunctOp, for reading and for writing. The length
// counts as well, since the spacing sits above it.
constexpr std::string_view punct_chars = "=<>!~+-*/%^&|@.,;:#$?'";
constexpr const char* int_suffixes[] = {"", "u8", "u32", "i16", "usize", "f32", "_", "suffix"};

// A reader that does not run past its data: at the end `next` gives 0 and `bytes` gives what is
// left. A program cut off anywhere therefore still yields tokens, and any byte string can be run.
struct Program {
    const std::uint8_t* data;
    std::size_t len;
    std::size_t pos = 0;
    bool more() const { return pos < len; }
    std::uint8_t next() { return pos < len ? data[pos++] : 0; }
    std::string bytes(std::size_t n) {
        std::string s;
        while (n-- > 0 && pos < len) s.push_back(static_cast<char>(data[pos++]));
        return s;
    }
};

std::string name(Program& p, std::size_t len) {
    static constexpr std::string_view first = "_abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    static constexpr std::string_view rest = "_abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string s;
    for (std::size_t i = 0; i < len; ++i) {
        const std::uint8_t b = p.next();
        // The first character comes from a set without digits. Bytes 1 and 54 give `a1`; once the
        // data has run out, the zeros give `_`.
        s.push_back(i == 0 ? first[b % first.size()] : rest[b % rest.size()]);
    }
    return s;
}

// The inside of a string literal of kind `kind` holding `value`, escaped here
// rather than by the macros' own escaper.
std::string quoted(std::string_view value, bool bytes) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string s;
    for (unsigned char c : value) {
        // The single quote is escaped too, so the same text can stand in character and byte
        // literals.
        if (c == '"' || c == '\\' || c == '\'') s += '\\', s += static_cast<char>(c);
        else if (c >= 0x20 && c < 0x7f) s += static_cast<char>(c);
        else if (c == '\n') s += "\\n";
        else if (c < 0x80 || bytes) s += "\\x", s += hex[c >> 4], s += hex[c & 15];
        else s += "\\u{", s += hex[c >> 4], s += hex[c & 15], s += '}';
    }
    return s;
}

Tok string_literal(Program& p, std::uint8_t kind) {
    // At most 31 bytes, fewer if the program ends first. The kind is 0 to 15, so kind 7 wraps to 1
    // and makes a byte string.
    const std::string value = p.bytes(p.next() % 32);
    switch (kind % 6) {
    case 0: return literal("\"" + quoted(value, false) + "\"");
    case 1: return literal("b\"" + quoted(value, true) + "\"");
    case 2: {
        std::string v;
        // Nothing can be escaped in a raw string. A quote could end it early, a carriage return is
        // not allowed in it, and a lone high byte may not be UTF-8, so each becomes `_`.
        for (char c : value) v += c == '"' || c == '\r' || static_cast<unsigned char>(c) >= 0x80 ? '_' : c;
        return literal("r#\"" + v + "\"#");
    }
    case 3: {
        std::string v = quoted(value, true);
        // A C string cannot hold a NUL, so a zero byte, written as `\x00` by `quoted`, becomes
        // `\x01`.
        for (std::size_t i = 0; i + 3 < v.size(); ++i)
            if (v.compare(i, 4, "\\x00") == 0) v[i + 3] = '1';
        return literal("c\"" + v + "\"");
    }
    // One byte of the value gives exactly one character after escaping. An empty value falls back
    // to `x`, since a character literal cannot be empty.
    case 4: return literal("'" + (value.empty() ? std::string("x") : quoted(value.substr(0, 1), false)) + "'");
    default: return literal("b'" + (value.empty() ? std::string("x") : quoted(value.substr(0, 1), true)) + "'");
    }
}

} // namespace

// There are three outcomes: `inputs` set, `problem` set for tokens the lexer should not have made,
// or neither for text that is no possible input. run_attribute reports the second as a finding and
// answers -1 to the third.
FromSource from_source(std::string_view text) {
    FromSource out;
    if (!valid_utf8(text)) return out;  // the compiler reads only UTF-8 source
    // The compiler turns CR LF into LF before it lexes a file.
    std::string normalized(text);
    for (std::size_t at; (at = normalized.find("\r\n")) != std::string::npos;) normalized.erase(at, 1);
    // From here on `text` points into `normalized`, which has to stay alive and unchanged for the
    // later uses.
    text = normalized;
    auto lexed = mb::lex(text);
    if (!lexed.ok()) return out;
    Stream ts = convert(lexed.value());
    // Raw forms that no identifier has are the lexer's fault whatever the text.
    if (const std::string raw = raw_keyword(ts); !raw.empty()) {
        out.problem = "the lexer made the identifier `r#" + raw + "`, which the compiler refuses";
        return out;
    }
    const std::string bad = first_invalid(ts);
    if (!bad.empty()) {
        // Raw forms the compiler has no such token for are the lexer's fault whatever
        // the text; other refusals only count for ASCII text.
        if (all_ascii(text)) out.problem = "the lexer made the " + bad + ", which the compiler refuses";
        return out;
    }
    MacroInputs in;
    std::size_t from = 0;
    // A leading parenthesized group is taken as the attribute's arguments: `(a) fn f() {}` gives
    // the arguments `a` and the item `fn f() {}`. Without one, the arguments stay empty and
    // everything is the item.
    if (!ts.empty() && ts[0].kind == Kind::Group && ts[0].delimiter == 0) {
        in.args = std::move(ts[0].inner);
        from = 1;
    }
    in.item.assign(std::make_move_iterator(ts.begin() + static_cast<std::ptrdiff_t>(from)),
                   std::make_move_iterator(ts.end()));
    out.inputs = std::move(in);
    return out;
}

MacroInputs from_program(const std::uint8_t* data, std::size_t len) {
    constexpr std::size_t max_depth = 300;  // deeper than the 256 levels the macros once refused
    MacroInputs in;
    Program p{data, len};
    Stream* root = &in.args;
    std::vector<Tok> open;  // groups being filled, innermost last
    bool in_args = true;
    // Looks up the current target at each use: the innermost open group, or the root when none is
    // open. A kept reference could dangle when `open` grows or shrinks.
    const auto out = [&]() -> Stream& { return open.empty() ? *root : open.back().inner; };
    while (p.more()) {
        const std::uint8_t b = p.next();
        // For example 0x38 is operation 8, Open, with argument 3, an invisible group.
        const std::uint8_t op = b & 15, arg = b >> 4;
        switch (op) {
        case DictIdent: {
            const char* text = idents[p.next() % std::size(idents)];
            // The raw flag is dropped for words that cannot be raw, so the token stays one the
            // compiler could hand over.
            const bool raw = (arg & 8) && ident_ok(text, true);
            out().push_back(ident(text, raw));
            break;
        }
        case NameIdent:
        case RawNameIdent: {
            std::string text = name(p, arg + 1u);
            const bool raw = op == RawNameIdent && ident_ok(text, true);
            out().push_back(ident(std::move(text), raw));
            break;
        }
        case PunctOp: {
            const std::uint8_t c = p.next();
            // With 22 characters, byte 25 gives index 3, `!`, and 25 / 22 = 1 marks it joint. Byte
            // 3 gives the same character standing alone.
            out().push_back(punct(punct_chars[c % punct_chars.size()], (c / punct_chars.size()) & 1));
            break;
        }
        case DictLiteral: out().push_back(literal(literals[p.next() % std::size(literals)])); break;
        case IntLiteral: {
            const unsigned value = p.next() | p.next() << 8;
            // The low three bits of the argument pick the suffix and the fourth the sign: argument
            // 9 with value 300 gives `-300u8`. The value is not fitted to the suffix's range.
            out().push_back(literal((arg & 8 ? "-" : "") + std::to_string(value) + int_suffixes[arg & 7]));
            break;
        }
        case StrLiteral: out().push_back(string_literal(p, arg)); break;
        case TextLiteral: {
            std::string text = p.bytes(p.next());
            // A text that is no literal adds no token, but its bytes are consumed, so the next
            // operation starts at the right place.
            if (literal_ok(text)) out().push_back(literal(std::move(text)));
            break;
        }
        case Open:
            // An Open at the depth limit is ignored, which bounds the nesting that later recursive
            // walks have to follow.
            if (open.size() < max_depth) {
                Tok g;
                g.kind = Kind::Group;
                g.delimiter = arg & 3;
                open.push_back(std::move(g));
            }
            break;
        case Close:
            if (!open.empty()) {
                // The group has to leave the stack before `out` is called, so that `out` names its
                // parent and not the group itself. A Close with nothing open is ignored.
                Tok g = std::move(open.back());
                open.pop_back();
                out().push_back(std::move(g));
            }
            break;
        case EndArgs:
            if (in_args) {
                // Groups still open belong to the arguments, so they are closed before `root`
                // moves to the item. A second EndArgs does nothing.
                while (!open.empty()) {
                    Tok g = std::move(open.back());
                    open.pop_back();
                    out().push_back(std::move(g));
                }
                in_args = false;
                root = &in.item;
            }
            break;
        case TextIdent: {
            std::string text = p.bytes(p.next());
            const bool raw = arg & 8;
            if (ident_ok(text, raw)) out().push_back(ident(std::move(text), raw));
            break;
        }
        case MultiPunct: {
            std::string_view s = multi_puncts[p.next() % std::size(multi_puncts)];
            // All characters but the last are joint: `..=` becomes two joint dots and a lone `=`.
            for (std::size_t i = 0; i < s.size(); ++i) out().push_back(punct(s[i], i + 1 < s.size()));
            break;
        }
        case Lifetime:
            // A lifetime is two tokens, as in Rust's token streams: a joint quote, then the
            // identifier.
            out().push_back(punct('\'', true));
            out().push_back(ident(idents[p.next() % std::size(idents)]));
            break;
        case LetterIdent: {
            std::string text(known_letters[p.next() % std::size(known_letters)]);
            // The argument gives the number of letters, 0 to 15; byte 27 gives `b`.
            for (unsigned i = 0; i < arg; ++i) text += static_cast<char>('a' + p.next() % 26);
            out().push_back(ident(std::move(text)));
            break;
        }
        case DollarCrate: out().push_back(ident("$crate")); break;
        }
    }
    // Closes what the program left open, innermost first, so no token is lost when it ends inside
    // a group.
    while (!open.empty()) {
        Tok g = std::move(open.back());
        open.pop_back();
        out().push_back(std::move(g));
    }
    // Arguments only: the program never began the item, so everything is the item.
    if (in_args) std::swap(in.args, in.item);
    return in;
}

namespace {

void program_of(Bytes& out, const Stream& ts) {
    for (const Tok& t : ts) {
        switch (t.kind) {
        case Kind::Ident:
            // The length has to fit in one byte, so a longer token is left out of the program. The
            // same holds for literals below.
            if (t.text.size() > 255) break;
            // 0x80 is bit 3 of the argument once the reader has shifted it down by four, the raw
            // flag of TextIdent.
            out.push_back(TextIdent | (t.raw ? 0x80 : 0));
            out.push_back(static_cast<std::uint8_t>(t.text.size()));
            out.insert(out.end(), t.text.begin(), t.text.end());
            break;
        case Kind::Punct:
            out.push_back(PunctOp);
            // The reverse of the reader's split: a joint `!` is 3 + 22 = 25.
            out.push_back(static_cast<std::uint8_t>(punct_chars.find(t.text[0]) + (t.spacing ? punct_chars.size() : 0)));
            break;
        case Kind::Literal:
            if (t.text.size() > 255) break;
            out.push_back(TextLiteral);
            out.push_back(static_cast<std::uint8_t>(t.text.size()));
            out.insert(out.end(), t.text.begin(), t.text.end());
            break;
        case Kind::Group:
            out.push_back(static_cast<std::uint8_t>(Open | t.delimiter << 4));
            program_of(out, t.inner);
            out.push_back(Close);
            break;
        }
    }
}

} // namespace

Bytes to_program(const MacroInputs& in) {
    Bytes out;
    program_of(out, in.args);
    // Written even when the arguments are empty, since without it the reader would run arguments
    // and item together into one item. The result has no leading mode byte, which run_attribute
    // strips before it calls from_program.
    out.push_back(EndArgs);
    program_of(out, in.item);
    return out;
}

} // namespace fz
