// The byte format exchanged with the Rust side (see wire.hpp).
#include "macro_bridge/wire.hpp"

#include "macro_bridge/compile_error.hpp"
#include "macro_bridge/messages.hpp"

#include <limits>
#include <string_view>
#include <utility>

namespace mb {

namespace {

// The smallest encodings, used to bound what a count may claim before reserving.
constexpr std::size_t min_token_size = 1 + 1 + 4 + 1;  // a Punct

// Reads a buffer front to back; every read checks what is left.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t len) : data_(data), len_(data ? len : 0) {}

    std::size_t left() const { return len_ - pos_; }

    bool u8(std::uint8_t& v) {
        if (left() < 1) return false;
        v = data_[pos_++];
        return true;
    }

    bool u32(std::uint32_t& v) {
        if (left() < 4) return false;
        v = static_cast<std::uint32_t>(data_[pos_]) | static_cast<std::uint32_t>(data_[pos_ + 1]) << 8 |
            static_cast<std::uint32_t>(data_[pos_ + 2]) << 16 | static_cast<std::uint32_t>(data_[pos_ + 3]) << 24;
        pos_ += 4;
        return true;
    }

    bool str(std::string& v) {
        std::uint32_t n = 0;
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

Error malformed(std::string_view what) {
    return Error::at(Span::call_site(), format(msg::malformed_input, what));
}

Result<TokenStream> decode_into(Reader& r, std::size_t depth);

// The tokens are the compiler's: they are taken as they come (detail::Trusted), but
// for what the format itself can get wrong.
Result<TokenTree> decode_token(Reader& r, std::size_t depth) {
    std::uint8_t kind = 0;
    if (!r.u8(kind)) return malformed("truncated token");
    Span span;
    std::string text;
    switch (kind) {
    case 0: {
        std::uint8_t raw = 0;
        if (!r.u8(raw) || !r.span(span) || !r.str(text)) return malformed("truncated identifier");
        if (raw > 1) return malformed("bad raw flag");
        if (text.empty()) return malformed("empty identifier");
        return detail::Trusted::ident(std::move(text), span, raw == 1);
    }
    case 1: {
        std::uint8_t spacing = 0, c = 0;
        if (!r.u8(spacing) || !r.span(span) || !r.u8(c)) return malformed("truncated punctuation");
        if (spacing > 1) return malformed("bad spacing");
        if (!detail::is_punct_char(static_cast<char>(c))) return malformed("bad punctuation character");
        return detail::Trusted::punct(static_cast<char>(c), spacing == 1 ? Spacing::Joint : Spacing::Alone, span);
    }
    case 2:
        if (!r.span(span) || !r.str(text)) return malformed("truncated literal");
        if (text.empty()) return malformed("empty literal");
        return detail::Trusted::literal(std::move(text), span);
    case 3: {
        std::uint8_t delimiter = 0;
        Span open, close;
        if (!r.u8(delimiter) || !r.span(span) || !r.span(open) || !r.span(close)) return malformed("truncated group");
        if (delimiter > 3) return malformed("bad delimiter");
        if (depth + 1 > max_nesting) return Error::at(span, format(msg::nesting_too_deep, std::to_string(max_nesting)));
        MB_TRY(inner, decode_into(r, depth + 1));
        TokenTree t = make_group(static_cast<Delimiter>(delimiter), std::move(inner), span);
        t.open = open;
        t.close = close;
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
    if (count > r.left() / min_token_size) return malformed("token count larger than the buffer");
    TokenStream ts;
    ts.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        MB_TRY(t, decode_token(r, depth));
        ts.push_back(std::move(t));
    }
    return ts;
}

// Appends to a byte string; a count beyond the format's u32 makes it fail.
class Writer {
public:
    void u8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }

    void u32(std::uint32_t v) {
        for (int shift = 0; shift < 32; shift += 8) out_.push_back(static_cast<char>((v >> shift) & 0xff));
    }

    void count(std::size_t n) {
        if (n > std::numeric_limits<std::uint32_t>::max()) {
            too_long_ = true;
            n = 0;
        }
        u32(static_cast<std::uint32_t>(n));
    }

    void str(std::string_view s) {
        count(s.size());
        out_.append(s);
    }

    void stream(const TokenStream& ts) {
        count(ts.size());
        for (const TokenTree& t : ts) token(t);
    }

    Result<std::string> finish() && {
        if (too_long_) return Error::internal(msg::too_long_to_encode);
        return std::move(out_);
    }

private:
    void token(const TokenTree& t) {
        switch (t.kind()) {
        case TokenKind::Ident:
            u8(0);
            u8(t.raw() ? 1 : 0);
            u32(t.span.index);
            str(t.text());
            break;
        case TokenKind::Punct:
            u8(1);
            u8(t.spacing() == Spacing::Joint ? 1 : 0);
            u32(t.span.index);
            u8(static_cast<std::uint8_t>(t.text()[0]));
            break;
        case TokenKind::Literal:
            u8(2);
            u32(t.span.index);
            str(t.text());
            break;
        case TokenKind::Group:
            u8(3);
            u8(static_cast<std::uint8_t>(t.delimiter()));
            u32(t.span.index);
            u32(t.open.index);
            u32(t.close.index);
            stream(t.stream());
            break;
        }
    }

    std::string out_;
    bool too_long_ = false;
};

} // namespace

Result<TokenStream> decode_stream(const std::uint8_t* data, std::size_t len) {
    Reader r(data, len);
    MB_TRY(ts, decode_into(r, 0));
    if (r.left() != 0) return malformed("bytes left after the token stream");
    return ts;
}

Result<std::string> encode_stream(const TokenStream& ts) {
    Writer w;
    w.stream(ts);
    return std::move(w).finish();
}

Result<std::string> encode_answer(const MacroResult& result) {
    Writer w;
    if (result.ok()) {
        w.u8(0);
        w.stream(result.value());
    } else if (const Error& e = result.error(); e.is_failure()) {
        w.u8(1);
        w.str(e.failure_text());
    } else {
        w.u8(0);
        w.stream(to_compile_error(e));
    }
    return std::move(w).finish();
}

} // namespace mb
