/*
 * Writes token streams in the wire format and reads them back, both as a macro's answer and as its
 * input. A stream is a token count followed by its tokens, and a group carries its own count and
 * tokens. encode sends whole trees, while encode_level sends one level and replaces groups by
 * handles that Groups::load resolves later. Both readers share Reader and read_trees and differ in
 * what they accept: decode_answer explains the first fault, while read_input only says whether the
 * bytes are well formed. Groups and SpanCounter carry state between calls, so one exchange must
 * keep using the same ones.
 */
#include "wire.hpp"

#include "validity.hpp"

#include <string_view>

namespace fz {

namespace {

// Low byte first: 0x01020304 is written as 04 03 02 01, which Reader::u32 puts together again.
void put_u32(Bytes& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}
void put_str(Bytes& out, const std::string& s) {
    put_u32(out, static_cast<std::uint32_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
}

// Spans are numbered afresh in writing order and the tokens' own span fields are ignored. The
// identifier `a` alone takes 15 bytes: 4 for the count, 1 for the kind, 1 for the raw flag, 4 for
// the span, 4 for the length and 1 for the text.
void encode_into(Bytes& out, const Stream& ts, SpanCounter& spans) {
    put_u32(out, static_cast<std::uint32_t>(ts.size()));
    for (const Tok& t : ts) {
        out.push_back(static_cast<std::uint8_t>(t.kind));
        switch (t.kind) {
        case Kind::Ident:
            out.push_back(t.raw ? 1 : 0);
            put_u32(out, spans.next++);
            put_str(out, t.text);
            break;
        case Kind::Punct:
            out.push_back(t.spacing);
            put_u32(out, spans.next++);
            out.push_back(static_cast<std::uint8_t>(t.text[0]));
            break;
        case Kind::Literal:
            put_u32(out, spans.next++);
            put_str(out, t.text);
            break;
        case Kind::Group:
            out.push_back(t.delimiter);
            // A group uses three numbers, for the whole, the opening and the closing, in the order
            // in which the readers take them.
            for (int k = 0; k < 3; ++k) put_u32(out, spans.next++);
            encode_into(out, t.inner, spans);
            break;
        }
    }
}

} // namespace

// Stores pointers to the groups of `ts` in `groups.sent`, so `ts` must stay alive and unchanged as
// long as handles may be loaded or come back in an answer.
Bytes encode_level(const Stream& ts, Groups& groups) {
    Bytes out;
    put_u32(out, static_cast<std::uint32_t>(ts.size()));
    for (const Tok& t : ts) {
        if (t.kind != Kind::Group) {
            Bytes one = encode(Stream{t}, *groups.spans);
            // encode begins with a four-byte count of 1. It is dropped because the level's own
            // count is already written.
            out.insert(out.end(), one.begin() + 4, one.end());
            continue;
        }
        out.push_back(4);
        out.push_back(t.delimiter);
        for (int k = 0; k < 3; ++k) put_u32(out, groups.spans->next++);
        // The handle is the index the group is about to get in `sent`, so it must be written
        // before the push_back.
        put_u32(out, static_cast<std::uint32_t>(groups.sent.size()));
        groups.sent.push_back(&t);
    }
    return out;
}

// An unknown handle gives false and leaves the outputs untouched. Otherwise the bytes belong to
// `level` and last only until the next load replaces them. Loading a group gives its child groups
// new handles, also when it is loaded a second time.
bool Groups::load(void* ctx, std::uint32_t handle, const std::uint8_t** data, std::size_t* len) {
    auto* self = static_cast<Groups*>(ctx);
    if (handle >= self->sent.size()) return false;
    const Tok* g = self->sent[handle];
    self->level = encode_level(g->inner, *self);
    *data = self->level.data();
    *len = self->level.size();
    return true;
}

namespace {

// Reads front to back; a short read sets `truncated` and yields zeros.
struct Reader {
    const std::uint8_t* data;
    std::size_t len;
    std::size_t pos = 0;
    bool truncated = false;

    std::size_t left() const { return len - pos; }
    std::uint8_t u8() {
        // The comma expression sets the flag and returns 0.
        if (left() < 1) return truncated = true, 0;
        return data[pos++];
    }
    std::uint32_t u32() {
        // Moving to the end makes every later read that needs bytes fall short too, so a caller
        // can read several fields and test `truncated` once.
        if (left() < 4) return truncated = true, pos = len, 0;
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) v |= static_cast<std::uint32_t>(data[pos + k]) << (8 * k);
        pos += 4;
        return v;
    }
    std::string str() {
        std::uint32_t n = u32();
        // The length is compared with what is left before the string is built, so a false length
        // cannot cause a huge allocation.
        if (truncated || left() < n) return truncated = true, pos = len, std::string();
        std::string s(reinterpret_cast<const char*>(data + pos), n);
        pos += n;
        return s;
    }
};

// What reading one token found: the end of the reading (a fault, already noted), a
// token without contents, or a group whose `children` tokens follow it.
struct Step {
    // Stop is the default, so a plain `Step{}` ends the reading.
    enum What { Stop, Leaf, Open } what = Stop;
    std::uint32_t children = 0;
};

// Reads `count` token trees into `out` without recursion, as the Rust side walks
// streams: `read_token(t, level)` reads one token into `t` (`level` is the nesting
// level a group opened there has) and says what it was. False when it stopped.
template <class ReadToken>
bool read_trees(Stream& out, std::uint32_t count, ReadToken read_token) {
    struct Frame {
        Stream* tokens;
        std::uint32_t left;
    };
    // An explicit stack, so nesting in the data does not use up the call stack while reading. A
    // frame's pointer into its parent's vector stays valid because the parent gets no new token
    // until the child frame is popped.
    std::vector<Frame> stack{{&out, count}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.left == 0) {
            stack.pop_back();
            continue;
        }
        // Counted down before the push below, which may move the stack's storage and leave `top`
        // dangling.
        --top.left;
        Tok t;
        // With only the outermost frame on the stack the level is 1, so a group at the top of the
        // stream has level 1 and one directly inside it level 2.
        const Step step = read_token(t, stack.size());
        if (step.what == Step::Stop) return false;
        top.tokens->push_back(std::move(t));
        if (step.what == Step::Open) stack.push_back(Frame{&top.tokens->back().inner, step.children});
    }
    return true;
}

struct AnswerReader {
    Reader r;
    const SpanTable& spans;
    bool check_tokens;
    std::string problem;
    const Groups* groups = nullptr;

    bool fail(std::string p) {
        // Keeps the first message, since later faults may only follow from it. The constant false
        // lets callers write `return fail(...)`.
        if (problem.empty()) problem = std::move(p);
        return false;
    }
    bool span(std::uint32_t& s, const char* what) {
        s = r.u32();
        if (r.truncated) return fail("answer truncated");
        // An answer may only use spans the table knows; an index outside it is reported together
        // with the token part that carried it.
        if (!spans.has(s)) return fail(std::string("span index ") + std::to_string(s) + " of " + what + " is not in the table");
        return true;
    }
    bool text(std::string& s) {
        s = r.str();
        if (r.truncated) return fail("answer truncated");
        // Texts from the compiler are UTF-8; raw wire input may not be, and copies of it
        // are no fault of the macros.
        if (check_tokens && !valid_utf8(s)) return fail("answer holds a text that is not UTF-8");
        return true;
    }

    // The answer's stream. Groups are read iteratively like the Rust side does (and
    // like it, a group that repeats an input group byte for byte comes out the same).
    bool stream(Stream& out) {
        std::uint32_t count = r.u32();
        if (r.truncated) return fail("answer truncated");
        return read_trees(out, count, [&](Tok& t, std::size_t) {
            Step step{Step::Leaf};
            return token(t, step) ? step : Step{};
        });
    }

    // One token of the answer; a group's count of tokens goes into `step`.
    bool token(Tok& t, Step& step) {
        const std::uint8_t kind = r.u8();
        if (r.truncated) return fail("answer truncated");
        switch (kind) {
        case 0:
            t.kind = Kind::Ident;
            t.raw = r.u8() != 0;
            if (!span(t.span, "an identifier") || !text(t.text)) return false;
            if (check_tokens && !ident_ok(t.text, t.raw))
                return fail(std::string("identifier `") + (t.raw ? "r#" : "") + t.text + "` is refused by Ident::new" +
                            (t.raw ? "_raw" : ""));
            break;
        case 1: {
            t.kind = Kind::Punct;
            t.spacing = r.u8() != 0 ? 1 : 0;
            if (!span(t.span, "a punctuation")) return false;
            const std::uint8_t c = r.u8();
            if (r.truncated) return fail("answer truncated");
            // Checked even when `check_tokens` is off, unlike identifiers and literals.
            if (!punct_ok(static_cast<char>(c))) return fail("punctuation character " + std::to_string(c) + " is not one");
            t.text.assign(1, static_cast<char>(c));
            break;
        }
        case 2:
            t.kind = Kind::Literal;
            if (!span(t.span, "a literal") || !text(t.text)) return false;
            if (check_tokens && !literal_ok(t.text)) return fail("`" + t.text + "` is not one literal");
            break;
        case 3: {
            t.kind = Kind::Group;
            t.delimiter = r.u8();
            if (r.truncated) return fail("answer truncated");
            if (t.delimiter > 3) return fail("unknown delimiter " + std::to_string(t.delimiter));
            if (!span(t.span, "a group") || !span(t.open, "a group's opening") || !span(t.close, "a group's closing"))
                return false;
            const std::uint32_t n = r.u32();
            if (r.truncated) return fail("answer truncated");
            step = Step{Step::Open, n};
            break;
        }
        case 4: {
            // A reference: the compiler's own group comes back, as it was sent.
            const std::uint8_t delimiter = r.u8();
            // The three spans must be in the table but are then dropped, because the copied group
            // brings its own.
            std::uint32_t ignored = 0;
            if (!span(ignored, "a group") || !span(ignored, "a group's opening") ||
                !span(ignored, "a group's closing"))
                return false;
            const std::uint32_t handle = r.u32();
            if (r.truncated) return fail("answer truncated");
            if (!groups || handle >= groups->sent.size())
                return fail("answer refers to group " + std::to_string(handle) + ", which it was not given");
            if (delimiter != groups->sent[handle]->delimiter) return fail("reference with another delimiter");
            // The whole subtree is copied at once. `step` stays a Leaf, so read_trees does not
            // look for children in the answer.
            t = *groups->sent[handle];
            break;
        }
        default: return fail("unknown token kind " + std::to_string(kind));
        }
        return true;
    }
};

} // namespace

Bytes encode(const Stream& ts, SpanCounter& spans) {
    Bytes out;
    encode_into(out, ts, spans);
    return out;
}

Decoded decode_answer(const std::uint8_t* data, std::size_t len, const SpanTable& spans, bool check_tokens,
                      const Groups* groups) {
    Decoded d;
    if (data == nullptr) {
        d.problem = "no answer buffer (out of memory)";
        return d;
    }
    AnswerReader a{Reader{data, len}, spans, check_tokens, {}, groups};
    Answer answer;
    const std::uint8_t status = a.r.u8();
    if (a.r.truncated) {
        d.problem = "answer truncated";
        return d;
    }
    // Status 1 is followed by a failure text, status 0 by a token stream; any other value is a
    // fault.
    if (status == 1) {
        answer.failed = true;
        if (!a.text(answer.failure)) return Decoded{std::nullopt, a.problem};
    } else if (status == 0) {
        if (!a.stream(answer.tokens)) return Decoded{std::nullopt, a.problem};
    } else {
        d.problem = "unknown answer status " + std::to_string(status);
        return d;
    }
    // The answer must fill the buffer exactly, so surplus bytes are reported even when everything
    // before them was readable.
    if (a.r.pos != len) {
        d.problem = "bytes left after the answer";
        return d;
    }
    d.answer = std::move(answer);
    return d;
}

InputRead read_input(const std::uint8_t* data, std::size_t len) {
    // The checks of the C++ decoder: structure, flags, characters and non-empty
    // texts; token texts themselves are judged by validity.hpp, not here.
    InputRead in;
    Reader r{data, len};
    std::uint32_t count = r.u32();
    if (r.truncated) return in;
    const bool read = read_trees(in.tokens, count, [&](Tok& t, std::size_t level) -> Step {
        // No test for truncation is needed here: a short read gives kind 0, and the identifier
        // case then stops on `truncated`.
        const std::uint8_t kind = r.u8();
        switch (kind) {
        case 0: {
            const std::uint8_t raw = r.u8();
            t.kind = Kind::Ident;
            t.raw = raw == 1;
            t.span = r.u32();
            t.text = r.str();
            // Flags are strict here: a raw byte of 2 is refused, whereas AnswerReader takes any
            // non-zero value as true.
            if (r.truncated || raw > 1 || t.text.empty()) return Step{};
            break;
        }
        case 1: {
            t.kind = Kind::Punct;
            t.spacing = r.u8();
            t.span = r.u32();
            const char c = static_cast<char>(r.u8());
            if (r.truncated || t.spacing > 1 || !punct_ok(c)) return Step{};
            t.text.assign(1, c);
            break;
        }
        case 2:
            t.kind = Kind::Literal;
            t.span = r.u32();
            t.text = r.str();
            if (r.truncated || t.text.empty()) return Step{};
            break;
        case 3: {
            t.kind = Kind::Group;
            t.delimiter = r.u8();
            t.span = r.u32();
            t.open = r.u32();
            t.close = r.u32();
            const std::uint32_t n = r.u32();
            if (r.truncated || t.delimiter > 3) return Step{};
            in.spans.insert({t.span, t.open, t.close});
            // `depth` keeps the deepest level at which a group was opened: `((a))` reaches 2.
            if (level > in.depth) in.depth = level;
            return Step{Step::Open, n};
        }
        // Kind 4 ends here as well, so references to groups are not accepted in input; groups must
        // be written out in full.
        default: return Step{};
        }
        in.spans.insert(t.span);
        return Step{Step::Leaf};
    });
    if (!read) return in;
    in.well_formed = r.pos == len;
    return in;
}

std::optional<std::string> compile_error_message(const Stream& t) {
    const auto is = [&](std::size_t i, Kind k, std::string_view text) {
        return t[i].kind == k && t[i].text == text && !t[i].raw;
    };
    // Matches exactly `::core::compile_error!{"..."}`: seven tokens up to the `!`, then a brace
    // group holding one literal. The size is tested first, so the indexing after it stays in
    // range.
    if (t.size() != 8 || !is(0, Kind::Punct, ":") || !is(1, Kind::Punct, ":") || !is(2, Kind::Ident, "core") ||
        !is(3, Kind::Punct, ":") || !is(4, Kind::Punct, ":") || !is(5, Kind::Ident, "compile_error") ||
        !is(6, Kind::Punct, "!") || t[7].kind != Kind::Group || t[7].delimiter != 1 || t[7].inner.size() != 1 ||
        t[7].inner[0].kind != Kind::Literal)
        return std::nullopt;
    const std::string& lit = t[7].inner[0].text;
    // The size test keeps a lone `"` from counting as both the opening and the closing quote.
    if (lit.size() < 2 || lit.front() != '"' || lit.back() != '"') return std::nullopt;
    std::string out;
    for (std::size_t i = 1; i + 1 < lit.size(); ++i) {
        // The bound keeps the closing quote from being taken as an escaped character. `"a\nb"`
        // gives a, a line feed and b; a character without a case of its own stands for itself, so
        // `\"` gives a quote.
        if (lit[i] == '\\' && i + 2 < lit.size()) {
            const char c = lit[++i];
            out += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c == '0' ? '\0' : c;
        } else {
            out += lit[i];
        }
    }
    return out;
}

} // namespace fz
