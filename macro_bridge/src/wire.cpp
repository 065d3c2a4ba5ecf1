// The byte format exchanged with the Rust side (see wire.hpp).
#include "macro_bridge/wire.hpp"

#include "macro_bridge/compile_error.hpp"
#include "macro_bridge/messages.hpp"

#include <limits>
#include <string_view>
#include <utility>
#include <vector>

namespace mb {

namespace {

// The smallest encodings, used to bound what a count may claim before reserving.
constexpr std::size_t min_token_size = 1 + 1 + 4 + 1;  // a Punct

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

Error malformed(std::string_view what) {
    return Error::at(Span::call_site(), format(msg::malformed_input, what));
}

// The tokens are the compiler's: they are taken as they come (detail::Trusted), but
// for what the format itself can get wrong. A leaf token (kind 0, 1 or 2) after its
// kind byte.
Result<TokenTree> decode_leaf(Reader& r, std::uint8_t kind) {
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
    default:
        return malformed("unknown token kind");
    }
}

// A stream being read: the group it is the inside of (none for the outermost), the
// tokens read so far and how many are left.
struct Level {
    TokenTree group;
    TokenStream tokens;
    std::uint32_t left = 0;
};

Result<Level> open_level(Reader& r, TokenTree group) {
    std::uint32_t count = 0;
    if (!r.u32(count)) return malformed("truncated token count");
    if (count > r.left() / min_token_size) return malformed("token count larger than the buffer");
    Level l{std::move(group), {}, count};
    l.tokens.reserve(count);
    return l;
}

// One stream with the groups written out inside it, read without recursion.
Result<TokenStream> decode_tokens(Reader& r, const GroupSource* groups) {
    std::vector<Level> stack;
    MB_TRY(root, open_level(r, TokenTree{}));
    stack.push_back(std::move(root));
    for (;;) {
        if (stack.back().left == 0) {
            if (stack.size() == 1) return std::move(stack.back().tokens);
            Level done = std::move(stack.back());
            stack.pop_back();
            TokenTree g = make_group(done.group.delimiter(), std::move(done.tokens), done.group.span);
            g.open = done.group.open;
            g.close = done.group.close;
            stack.back().tokens.push_back(std::move(g));
            continue;
        }
        --stack.back().left;
        std::uint8_t kind = 0;
        if (!r.u8(kind)) return malformed("truncated token");
        if (kind != 3 && kind != 4) {
            MB_TRY(leaf, decode_leaf(r, kind));
            stack.back().tokens.push_back(std::move(leaf));
            continue;
        }
        std::uint8_t delimiter = 0;
        Span span, open, close;
        if (!r.u8(delimiter) || !r.span(span) || !r.span(open) || !r.span(close)) return malformed("truncated group");
        if (delimiter > 3) return malformed("bad delimiter");
        if (kind == 4) {
            std::uint32_t handle = 0;
            if (!r.u32(handle)) return malformed("truncated group");
            if (groups == nullptr) return malformed("group reference without a loader");
            stack.back().tokens.push_back(
                detail::Trusted::reference(static_cast<Delimiter>(delimiter), span, open, close, handle, groups));
            continue;
        }
        TokenTree g = make_group(static_cast<Delimiter>(delimiter), {}, span);
        g.open = open;
        g.close = close;
        MB_TRY(inner, open_level(r, std::move(g)));
        stack.push_back(std::move(inner));
    }
}

// Appends to a byte string; a count beyond the format's u32 makes it fail.
class Writer {
public:
    void u8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }

    void u32(std::uint32_t v) {
        const char bytes[4] = {static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff),
                               static_cast<char>((v >> 16) & 0xff), static_cast<char>((v >> 24) & 0xff)};
        out_.append(bytes, 4);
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

    // Without recursion: the streams being written, each with the next token's index.
    void stream(const TokenStream& ts) {
        std::vector<std::pair<const TokenStream*, std::size_t>> open{{&ts, 0}};
        count(ts.size());
        while (!open.empty()) {
            auto& [at, next] = open.back();
            if (next == at->size()) {
                open.pop_back();
                continue;
            }
            const TokenTree& t = (*at)[next++];
            if (!token(t)) continue;
            count(t.stream().size());
            open.emplace_back(&t.stream(), 0);
        }
    }

    Result<std::string> finish() && {
        if (too_long_) return Error::internal(msg::too_long_to_encode);
        return std::move(out_);
    }

private:
    // Writes `t`, but for the contents of a group written out, which follow: true then.
    bool token(const TokenTree& t) {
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
            u8(t.is_reference() ? 4 : 3);
            u8(static_cast<std::uint8_t>(t.delimiter()));
            u32(t.span.index);
            u32(t.open.index);
            u32(t.close.index);
            // A reference goes back as it came; only the groups the macro built are
            // written out.
            if (!t.is_reference()) return true;
            u32(t.handle());
            break;
        }
        return false;
    }

    std::string out_;
    bool too_long_ = false;
};

} // namespace

Result<TokenStream> decode_stream(const std::uint8_t* data, std::size_t len, const GroupSource* groups) {
    Reader r(data, len);
    MB_TRY(ts, decode_tokens(r, groups));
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
