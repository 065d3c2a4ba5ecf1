// The byte format exchanged with the Rust side (see wire.hpp) and the C entry-point
// convention that every exported macro goes through.
#include "macro_bridge/wire.hpp"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace mb {

namespace {

// The smallest encodings, used to bound what a count may claim before reserving.
constexpr std::size_t min_token_size = 1 + 1 + 4 + 1;  // a Punct

// Decoding accepts these characters alone as punctuation; brackets are absent because they travel
// as group delimiters.
bool is_punct_char(std::uint8_t c) {
    constexpr std::string_view chars = "=<>!~+-*/%^&|@.,;:#$?'";
    return c != 0 && chars.find(static_cast<char>(c)) != std::string_view::npos;
}

// Reads a buffer front to back; every read checks what is left.
class Reader {
public:
    // A null pointer is treated as an empty buffer whatever length came with it, so the first read
    // fails instead of dereferencing null.
    Reader(const std::uint8_t* data, std::size_t len) : data_(data), len_(data ? len : 0) {}

    // Cannot wrap, because each read checks the remaining length before it advances and pos_ thus
    // never passes len_.
    std::size_t left() const { return len_ - pos_; }

    bool u8(std::uint8_t& v) {
        if (left() < 1) return false;
        v = data_[pos_++];
        return true;
    }

    bool u32(std::uint32_t& v) {
        if (left() < 4) return false;
        // The lowest byte comes first: 01 02 00 00 reads as 513. Each byte is widened to 32
        // unsigned bits before shifting, since a shift by 24 could otherwise run into the sign bit
        // of an int.
        v = static_cast<std::uint32_t>(data_[pos_]) | static_cast<std::uint32_t>(data_[pos_ + 1]) << 8 |
            static_cast<std::uint32_t>(data_[pos_ + 2]) << 16 | static_cast<std::uint32_t>(data_[pos_ + 3]) << 24;
        pos_ += 4;
        return true;
    }

    bool str(std::string& v) {
        std::uint32_t n = 0;
        // Comparing the length with what is left avoids computing pos_ + n, which might overflow.
        // When the text is too short the length prefix is already consumed, so a failed read must
        // end the decoding, as it does in every caller here.
        if (!u32(n) || left() < n) return false;
        v.assign(reinterpret_cast<const char*>(data_ + pos_), n);
        pos_ += n;
        return true;
    }

    bool span(Span& s) { return u32(s.index); }

private:
    const std::uint8_t* data_;
    std::size_t len_;
    std::size_t pos_ = 0;
};

// Uses the call site because bytes that do not decode give no dependable token to point at.
Error malformed(std::string_view what) {
    return Error::at(Span::call_site(), "malformed token buffer from the compiler: " + std::string(what));
}

// Declared ahead because streams and tokens decode each other: a stream reads its tokens, and a
// group token reads its inner stream.
Result<TokenStream> decode_into(Reader& r, std::size_t depth);

// In each case the order of the reads joined by `||` is the byte layout itself, and has to stay in
// step with encode_into. Truncation is reported before a bad value, since values are judged once
// all the fixed fields are in.
Result<TokenTree> decode_token(Reader& r, std::size_t depth) {
    std::uint8_t kind = 0;
    if (!r.u8(kind)) return malformed("truncated token");
    TokenTree t;
    switch (kind) {
    case 0: {
        std::uint8_t raw = 0;
        if (!r.u8(raw) || !r.span(t.span) || !r.str(t.text)) return malformed("truncated identifier");
        if (raw > 1) return malformed("bad raw flag");
        if (t.text.empty()) return malformed("empty identifier");
        t.kind = TokenKind::Ident;
        t.raw = raw == 1;
        return t;
    }
    case 1: {
        std::uint8_t spacing = 0, c = 0;
        if (!r.u8(spacing) || !r.span(t.span) || !r.u8(c)) return malformed("truncated punctuation");
        if (spacing > 1) return malformed("bad spacing");
        if (!is_punct_char(c)) return malformed("bad punctuation character");
        t.kind = TokenKind::Punct;
        t.spacing = spacing == 1 ? Spacing::Joint : Spacing::Alone;
        t.text.assign(1, static_cast<char>(c));
        return t;
    }
    case 2:
        if (!r.span(t.span) || !r.str(t.text)) return malformed("truncated literal");
        if (t.text.empty()) return malformed("empty literal");
        t.kind = TokenKind::Literal;
        return t;
    case 3: {
        std::uint8_t delimiter = 0;
        if (!r.u8(delimiter) || !r.span(t.span) || !r.span(t.open) || !r.span(t.close))
            return malformed("truncated group");
        // The range test must precede the cast below, which turns the byte straight into a
        // Delimiter and so ties the enumerators' values to the wire format.
        if (delimiter > 3) return malformed("bad delimiter");
        // Bounds the recursion, and with it the stack that deep input can use. The outermost
        // stream has depth 0, so with a limit of 2 the third group in `((()))` arrives at depth 2
        // and is refused, as 2 + 1 exceeds 2. The bytes are well formed here, so the error points
        // at the group and not at the call site.
        if (depth + 1 > max_nesting)
            return Error::at(t.span, "token groups nest deeper than " + std::to_string(max_nesting) +
                                         " levels; this macro does not accept such input");
        t.kind = TokenKind::Group;
        t.delimiter = static_cast<Delimiter>(delimiter);
        MB_TRY(inner, decode_into(r, depth + 1));
        t.stream = std::move(inner);
        return t;
    }
    default:
        return malformed("unknown token kind");
    }
}

// A stream whose groups lie `depth` groups deep.
Result<TokenStream> decode_into(Reader& r, std::size_t depth) {
    std::uint32_t count = 0;
    if (!r.u32(count)) return malformed("truncated token count");
    // Rejects an impossible count before memory is reserved for it. A token takes at least 7
    // bytes, so with 20 bytes left a count of 3 is refused, since 20 / 7 is 2. Dividing also
    // avoids the overflow that multiplying the count could cause.
    if (count > r.left() / min_token_size) return malformed("token count larger than the buffer");
    TokenStream ts;
    ts.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        MB_TRY(t, decode_token(r, depth));
        ts.push_back(std::move(t));
    }
    return ts;
}

void put_u8(std::string& out, std::uint8_t v) { out.push_back(static_cast<char>(v)); }

void put_u32(std::string& out, std::uint32_t v) {
    // Lowest byte first, matching Reader::u32 and independent of the host's byte order.
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
}

void put_count(std::string& out, std::size_t n) {
    // Lengths and counts are 32 bits on the wire, so a larger one throws instead of being cut
    // short. Under run_macro the exception becomes a failure answer; direct callers of
    // encode_stream receive it themselves.
    if (n > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("token stream too long to encode");
    put_u32(out, static_cast<std::uint32_t>(n));
}

void put_str(std::string& out, std::string_view s) {
    put_count(out, s.size());
    out.append(s);
}

// Writes the layout that decode_token reads: a count, then for each token its kind byte, flag or
// delimiter if it has one, spans and contents. A change to either side needs the same change in
// the other.
void encode_into(std::string& out, const TokenStream& ts) {
    put_count(out, ts.size());
    for (const TokenTree& t : ts) {
        switch (t.kind) {
        case TokenKind::Ident:
            put_u8(out, 0);
            put_u8(out, t.raw ? 1 : 0);
            put_u32(out, t.span.index);
            put_str(out, t.text);
            break;
        case TokenKind::Punct:
            // Punctuation has a single byte and no length on the wire, so any other text size
            // would lose data or read past an empty string.
            if (t.text.size() != 1) throw std::logic_error("punctuation token of " + std::to_string(t.text.size()) + " characters");
            put_u8(out, 1);
            put_u8(out, t.spacing == Spacing::Joint ? 1 : 0);
            put_u32(out, t.span.index);
            put_u8(out, static_cast<std::uint8_t>(t.text[0]));
            break;
        case TokenKind::Literal:
            put_u8(out, 2);
            put_u32(out, t.span.index);
            put_str(out, t.text);
            break;
        case TokenKind::Group:
            put_u8(out, 3);
            put_u8(out, static_cast<std::uint8_t>(t.delimiter));
            put_u32(out, t.span.index);
            put_u32(out, t.open.index);
            put_u32(out, t.close.index);
            encode_into(out, t.stream);
            break;
        }
    }
}

// The failure text when not even a failure text could be built.
constexpr std::string_view last_resort = "internal error in macro: out of memory";

// Copies `bytes` into a malloc'ed buffer owned by the caller; on failure leaves `out`
// empty, which the Rust side reports.
void hand_over(const void* bytes, std::size_t len, mb_buffer* out) noexcept {
    // Asks for at least one byte because malloc(0) may return null, which would look like a failed
    // allocation. It has to be malloc, as mb_buffer_free releases the memory with free.
    auto* data = static_cast<std::uint8_t*>(std::malloc(len == 0 ? 1 : len));
    if (!data) return;
    std::memcpy(data, bytes, len);
    // The result is published only after the copy, so the caller sees either the untouched empty
    // buffer or a complete one.
    out->data = data;
    out->len = len;
}

} // namespace

// Even an empty stream needs its four-byte count, so a null or zero-length buffer is an error and
// not an empty result.
Result<TokenStream> decode_stream(const std::uint8_t* data, std::size_t len) {
    Reader r(data, len);
    MB_TRY(ts, decode_into(r, 0));
    // The stream must fill the buffer exactly; leftovers mean the two sides disagree about the
    // format.
    if (r.left() != 0) return malformed("bytes left after the token stream");
    return ts;
}

std::string encode_stream(const TokenStream& ts) {
    std::string out;
    encode_into(out, ts);
    return out;
}

// The first byte tells the receiver what follows: 0 for a token stream, 1 for a length-prefixed
// failure text.
std::string encode_output(const MacroOutput& out) {
    std::string bytes;
    if (const auto* ts = std::get_if<TokenStream>(&out)) {
        put_u8(bytes, 0);
        encode_into(bytes, *ts);
    } else {
        put_u8(bytes, 1);
        put_str(bytes, std::get<Failure>(out).text);
    }
    return bytes;
}

// Nothing thrown may cross the C boundary, so every outcome is turned into bytes in `out`: the
// macro's result, a decoding error, or a caught exception. The caller owns the buffer it gets and
// returns it through mb_buffer_free.
void run_macro(MacroFn fn, const std::uint8_t* args, std::size_t args_len, const std::uint8_t* input,
               std::size_t input_len, mb_buffer* out) noexcept {
    if (!out) return;
    // Emptied before any work, so that a failed allocation in hand_over leaves a recognisable
    // empty answer.
    out->data = nullptr;
    out->len = 0;
    std::string answer;
    try {
        try {
            Result<TokenStream> a = decode_stream(args, args_len);
            // The input is decoded only if the arguments were. The empty stream merely fills the
            // variable otherwise, and goes unused because the arguments' error is tested first.
            Result<TokenStream> i = a.ok() ? decode_stream(input, input_len) : Result<TokenStream>(TokenStream{});
            if (!a.ok()) answer = encode_output(to_compile_error(a.error()));
            else if (!i.ok()) answer = encode_output(to_compile_error(i.error()));
            else answer = encode_output(fn(std::move(a).value(), std::move(i).value()));
        } catch (const std::exception& e) {
            // Building this message allocates and can throw in turn, which is why a second try
            // encloses this one.
            answer = encode_output(Failure{std::string("internal error in macro: ") + e.what()});
        } catch (...) {
            answer = encode_output(Failure{"internal error in macro: unknown exception"});
        }
    } catch (...) {
        // Building the failure text itself failed.
        std::uint8_t bytes[1 + 4 + last_resort.size()];
        // Spells out by hand what encode_output writes for a failure, in a stack array so that no
        // string has to be allocated. The text has 38 characters, giving the byte 1, then 38 0 0
        // 0, then the text: 43 bytes in all.
        bytes[0] = 1;
        for (int k = 0; k < 4; ++k) bytes[1 + k] = static_cast<std::uint8_t>((last_resort.size() >> (8 * k)) & 0xff);
        std::memcpy(bytes + 5, last_resort.data(), last_resort.size());
        hand_over(bytes, sizeof bytes, out);
        return;
    }
    hand_over(answer.data(), answer.size(), out);
}

} // namespace mb

// Counterpart of the malloc in hand_over, and to be called once for each buffer. Null is allowed,
// as free ignores it, so an empty answer may be passed too.
extern "C" void mb_buffer_free(std::uint8_t* data) { std::free(data); }
