// The byte format exchanged with the Rust side (see wire.hpp) and the C entry-point
// convention that every exported macro goes through.
#include "macro_bridge/wire.hpp"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace mb {

namespace {

// The smallest encodings, used to bound what a count may claim before reserving.
constexpr std::size_t min_token_size = 1 + 1 + 4 + 1;  // a Punct

bool is_punct_char(std::uint8_t c) {
    constexpr std::string_view chars = "=<>!~+-*/%^&|@.,;:#$?'";
    return c != 0 && chars.find(static_cast<char>(c)) != std::string_view::npos;
}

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
    return Error::at(Span::call_site(), "malformed token buffer from the compiler: " + std::string(what));
}

// A leaf token (kind 0, 1 or 2) after its kind byte.
Result<TokenTree> decode_leaf(Reader& r, std::uint8_t kind) {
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

// One stream with the groups written inside it, read without recursion.
Result<TokenStream> decode_tokens(Reader& r, const GroupSource* groups) {
    std::vector<Level> stack;
    MB_TRY(root, open_level(r, TokenTree{}));
    stack.push_back(std::move(root));
    for (;;) {
        if (stack.back().left == 0) {
            if (stack.size() == 1) return std::move(stack.back().tokens);
            Level done = std::move(stack.back());
            stack.pop_back();
            done.group.set_stream(std::move(done.tokens));
            stack.back().tokens.push_back(std::move(done.group));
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
                TokenTree::reference(static_cast<Delimiter>(delimiter), span, open, close, handle, groups));
            continue;
        }
        TokenTree g = make_group(static_cast<Delimiter>(delimiter), {}, span);
        g.open = open;
        g.close = close;
        MB_TRY(inner, open_level(r, std::move(g)));
        stack.push_back(std::move(inner));
    }
}

void put_u8(std::string& out, std::uint8_t v) { out.push_back(static_cast<char>(v)); }

void put_u32(std::string& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
}

void put_count(std::string& out, std::size_t n) {
    if (n > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("token stream too long to encode");
    put_u32(out, static_cast<std::uint32_t>(n));
}

void put_str(std::string& out, std::string_view s) {
    put_count(out, s.size());
    out.append(s);
}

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
            put_u8(out, t.is_reference() ? 4 : 3);
            put_u8(out, static_cast<std::uint8_t>(t.delimiter));
            put_u32(out, t.span.index);
            put_u32(out, t.open.index);
            put_u32(out, t.close.index);
            // A reference goes back as it came; only groups the macro built (a few
            // levels of its templates around references) are written out.
            if (t.is_reference()) put_u32(out, t.handle());
            else encode_into(out, t.stream());
            break;
        }
    }
}

// The failure text when not even a failure text could be built.
constexpr std::string_view last_resort = "internal error in macro: out of memory";

// Copies `bytes` into a malloc'ed buffer owned by the caller; on failure leaves `out`
// empty, which the Rust side reports.
void hand_over(const void* bytes, std::size_t len, mb_buffer* out) noexcept {
    auto* data = static_cast<std::uint8_t*>(std::malloc(len == 0 ? 1 : len));
    if (!data) return;
    std::memcpy(data, bytes, len);
    out->data = data;
    out->len = len;
}

// The compiler's groups, fetched through the Rust side's loader.
class CompilerGroups final : public GroupSource {
public:
    CompilerGroups(mb_load_fn load, void* ctx) : load_(load), ctx_(ctx) {}

    TokenStream load(std::uint32_t handle) const override {
        if (fault_) return {};
        const std::uint8_t* data = nullptr;
        std::size_t len = 0;
        if (load_ == nullptr || !load_(ctx_, handle, &data, &len)) {
            fault_ = malformed("no group " + std::to_string(handle));
            return {};
        }
        Result<TokenStream> ts = decode_stream(data, len, this);
        if (!ts.ok()) {
            fault_ = std::move(ts).error();
            return {};
        }
        return std::move(ts).value();
    }

    // The first fault met while loading, if any.
    const std::optional<Error>& fault() const { return fault_; }

private:
    mb_load_fn load_;
    void* ctx_;
    mutable std::optional<Error> fault_;
};

} // namespace

Result<TokenStream> decode_stream(const std::uint8_t* data, std::size_t len, const GroupSource* groups) {
    Reader r(data, len);
    MB_TRY(ts, decode_tokens(r, groups));
    if (r.left() != 0) return malformed("bytes left after the token stream");
    return ts;
}

std::string encode_stream(const TokenStream& ts) {
    std::string out;
    encode_into(out, ts);
    return out;
}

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

void run_macro(MacroFn fn, const std::uint8_t* args, std::size_t args_len, const std::uint8_t* input,
               std::size_t input_len, mb_load_fn load, void* ctx, mb_buffer* out) noexcept {
    if (!out) return;
    out->data = nullptr;
    out->len = 0;
    std::string answer;
    try {
        try {
            const CompilerGroups groups(load, ctx);
            Result<TokenStream> a = decode_stream(args, args_len, &groups);
            Result<TokenStream> i = a.ok() ? decode_stream(input, input_len, &groups) : Result<TokenStream>(TokenStream{});
            if (!a.ok()) answer = encode_output(to_compile_error(a.error()));
            else if (!i.ok()) answer = encode_output(to_compile_error(i.error()));
            else {
                MacroOutput result = fn(std::move(a).value(), std::move(i).value());
                // The macro's answer stands only if every group it looked into arrived.
                answer = groups.fault() ? encode_output(to_compile_error(*groups.fault())) : encode_output(result);
            }
        } catch (const std::exception& e) {
            answer = encode_output(Failure{std::string("internal error in macro: ") + e.what()});
        } catch (...) {
            answer = encode_output(Failure{"internal error in macro: unknown exception"});
        }
    } catch (...) {
        // Building the failure text itself failed.
        std::uint8_t bytes[1 + 4 + last_resort.size()];
        bytes[0] = 1;
        for (int k = 0; k < 4; ++k) bytes[1 + k] = static_cast<std::uint8_t>((last_resort.size() >> (8 * k)) & 0xff);
        std::memcpy(bytes + 5, last_resort.data(), last_resort.size());
        hand_over(bytes, sizeof bytes, out);
        return;
    }
    hand_over(answer.data(), answer.size(), out);
}

} // namespace mb

extern "C" void mb_buffer_free(std::uint8_t* data) { std::free(data); }
