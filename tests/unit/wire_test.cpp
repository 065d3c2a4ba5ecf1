// The wire format: exact bytes of each token kind, round trips of lexed Rust, every
// kind of malformed buffer (an error, never a crash), deep nesting, and the
// entry-point convention of run_macro with the compiler's groups as references.
#include "support.hpp"

#include "macro_bridge/bridge.hpp"
#include "macro_bridge/error.hpp"
#include "macro_bridge/syntax_fn.hpp"
#include "macro_bridge/wire.hpp"

#include <cstdlib>
#include <stdexcept>

namespace {

using Bytes = std::string;

// Lowest byte first, whatever the byte order of the host: 7 becomes 07 00 00 00. The expected
// buffers are built with this helper and not with the encoder, so the two check each other.
Bytes u32(std::uint32_t v) {
    Bytes b;
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    return b;
}

// The length counts bytes, not characters, and no terminator follows: "main" is 04 00 00 00 and
// then four letters.
Bytes str(std::string_view s) { return u32(static_cast<std::uint32_t>(s.size())) + Bytes(s); }

Bytes encoded(const mb::TokenStream& ts) { return mb::encode_stream(ts).value(); }

// Without `groups` a buffer that holds a group reference is refused, since nothing could load its
// contents later.
mb::Result<mb::TokenStream> decode(const Bytes& b, const mb::GroupSource* groups = nullptr) {
    return mb::decode_stream(reinterpret_cast<const std::uint8_t*>(b.data()), b.size(), groups);
}

// Exists only because a reference token needs a source to be built with. The encoder writes out
// the handle, so the empty stream returned here must not show up in any expected bytes.
struct NoGroups final : mb::GroupSource {
    mb::TokenStream load(std::uint32_t) const override { return {}; }
} const no_groups;

TEST(Wire, EachTokenKindEncodesAsDocumented) {
    struct Row {
        const char* name;
        mb::TokenTree token;
        Bytes bytes;
    };
    // Byte strings that contain a zero are given with their length, as the conversion from a plain
    // literal would stop at the first zero. The first byte is the kind: 0 identifier, 1
    // punctuation, 2 literal, 3 group, 4 reference. A second byte holds the raw flag, spacing or
    // delimiter; a literal has none.
    const Row rows[] = {
        {"identifier", mb::make_ident("main", mb::Span{7}), Bytes("\0\0", 2) + u32(7) + str("main")},
        {"raw identifier", mb::make_raw_ident("type", mb::Span{1}), Bytes("\0\1", 2) + u32(1) + str("type")},
        {"joint punct", mb::make_punct('-', mb::Spacing::Joint, mb::Span{2}), Bytes("\1\1", 2) + u32(2) + "-"},
        {"alone punct", mb::make_punct('\'', mb::Spacing::Alone, mb::Span{0}), Bytes("\1\0", 2) + u32(0) + "'"},
        {"literal", mb::make_literal("b\"\\xff\"", mb::Span{9}).value(), Bytes("\2", 1) + u32(9) + str("b\"\\xff\"")},
        {"empty group", mb::make_group(mb::Delimiter::Bracket, {}, mb::Span{4}),
         Bytes("\3\2", 2) + u32(4) + u32(4) + u32(4) + u32(0)},
        {"reference",
         mb::detail::Trusted::reference(mb::Delimiter::Brace, mb::Span{3}, mb::Span{4}, mb::Span{5}, 9, &no_groups),
         Bytes("\4\1", 2) + u32(3) + u32(4) + u32(5) + u32(9)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A stream starts with its number of tokens, hence the 1 in front of each row's bytes.
        EXPECT_EQ(encoded({r.token}), u32(1) + r.bytes);
    }

    // Three different spans pin down their order in the buffer: whole group, opening, closing. The
    // row with the empty group cannot show this, because all its spans are 4.
    mb::TokenTree g = mb::make_group(mb::Delimiter::None, {mb::make_ident("x", mb::Span{6})}, mb::Span{3});
    g.open = mb::Span{4};
    g.close = mb::Span{5};
    EXPECT_EQ(encoded({g}),
              u32(1) + Bytes("\3\3", 2) + u32(3) + u32(4) + u32(5) + u32(1) + Bytes("\0\0", 2) + u32(6) + str("x"));
}

TEST(Wire, OutputsEncodeWithTheirStatus) {
    // The status byte comes first: 0 is followed by a token stream, 1 by the length and text of a
    // failure. The text travels unescaped, quotes and newline included.
    EXPECT_EQ(mb::encode_answer(mb::TokenStream{}).value(), Bytes("\0", 1) + u32(0));
    EXPECT_EQ(mb::encode_answer(mb::Error::failure("no \"good\"\n")).value(), Bytes("\1", 1) + str("no \"good\"\n"));
    // A compile error is answered as its tokens.
    EXPECT_EQ(mb::encode_answer(mb::Error::at(mb::Span{3}, "m")).value(),
              Bytes("\0", 1) + encoded(mb::to_compile_error(mb::Error::at(mb::Span{3}, "m"))));
}

TEST(Wire, LexedRustRoundTripsWithSpans) {
    // Together the sources hold raw identifiers, lifetimes, joined punctuation, string, byte, C
    // string and float literals, doc comments, empty groups and a name outside ASCII. The empty
    // source checks a stream with a count of 0.
    const char* sources[] = {
        "",
        "pub fn r#type<'a>(x: &'a [u8; 2]) -> ::core::option::Option<()> { x.get(..=1)?; None }",
        "const S: &str = \"tab\\t\"; const R: &[u8] = br#\"r\"#; const C: &CStr = c\"c\"; const F: f32 = 1e10f32;",
        "/// doc\n#[attr = 'c'] struct S { a: (u8,), b: [u8; 0], c: {} } x <<= 1 ; $ @ ~",
        "größe ( [ { ( ) } ] )",
    };
    for (const char* s : sources) {
        SCOPED_TRACE(s);
        test::Source src = test::lex_source(s);
        auto decoded = decode(encoded(src.tokens));
        ASSERT_TRUE(decoded.ok()) << decoded.error().message();
        // The `true` makes the comparison include spans, so a buffer that keeps the text but mixes
        // up positions fails.
        EXPECT_TRUE(mb::tokens_equal(decoded.value(), src.tokens, true)) << mb::to_string(decoded.value());
    }
}

TEST(Wire, EveryTruncationIsAnError) {
    test::Source src = test::lex_source("fn f<'a>(x: &'a u8) -> u8 { [*x][0] + 1u8 } \"s\" r#x ()");
    Bytes whole = encoded(src.tokens);
    // Each proper prefix is tried, from no bytes to all but the last one. None can pass as a
    // shorter stream, because the count at the front still promises all the tokens.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        auto r = decode(whole.substr(0, n));
        ASSERT_FALSE(r.ok()) << "prefix of " << n << " bytes decoded";
        // A broken buffer gives no position in the source to rely on, so the error falls back to
        // the call site.
        EXPECT_EQ(r.error().start(), mb::Span::call_site());
        EXPECT_NE(r.error().message().find("malformed token buffer"), std::string::npos) << r.error().message();
    }
    EXPECT_TRUE(decode(whole).ok());
}

TEST(Wire, MalformedBuffersAreErrors) {
    struct Row {
        const char* name;
        Bytes bytes;
        const char* message;
    };
    // A valid identifier of 11 bytes: 2 for kind and flag, 4 for the span, 4 for the length, 1 for
    // the letter. The rows use it where the fault lies elsewhere.
    const Bytes ident = Bytes("\0\0", 2) + u32(1) + str("a");
    // Each row names the one message it must produce, which also fixes the order of the checks.
    // The reference without a handle is decoded without a loader as well, yet reports `truncated
    // group`: its fields are read before the loader is asked about. The two sizes of 0xffffffff
    // must be refused by comparing them with the bytes that remain, not by trying to reserve or
    // read that much.
    const Row rows[] = {
        {"no bytes", "", "truncated token count"},
        {"bytes after the stream", u32(1) + ident + "x", "bytes left after the token stream"},
        {"unknown kind", u32(1) + Bytes("\5\0", 2) + u32(0) + "x", "unknown token kind"},
        {"reference without a loader", u32(1) + Bytes("\4\0", 2) + u32(1) + u32(2) + u32(3) + u32(0),
         "group reference without a loader"},
        {"reference without a handle", u32(1) + Bytes("\4\0", 2) + u32(1) + u32(2) + u32(3), "truncated group"},
        {"raw flag 2", u32(1) + Bytes("\0\2", 2) + u32(1) + str("a"), "bad raw flag"},
        {"empty identifier", u32(1) + Bytes("\0\0", 2) + u32(1) + str(""), "empty identifier"},
        {"spacing 2", u32(1) + Bytes("\1\2", 2) + u32(1) + "+", "bad spacing"},
        {"letter as punct", u32(1) + Bytes("\1\0", 2) + u32(1) + "a", "bad punctuation character"},
        {"nul as punct", u32(1) + Bytes("\1\0", 2) + u32(1) + Bytes("\0", 1), "bad punctuation character"},
        {"empty literal", u32(1) + Bytes("\2", 1) + u32(1) + str(""), "empty literal"},
        {"delimiter 4", u32(1) + Bytes("\3\4", 2) + u32(1) + u32(2) + u32(3) + u32(0), "bad delimiter"},
        {"text longer than the buffer", u32(1) + Bytes("\2", 1) + u32(1) + u32(0xffffffff) + "1", "truncated literal"},
        {"count larger than the buffer", u32(0xffffffff) + ident, "token count larger than the buffer"},
        {"group of two tokens ends after one", u32(1) + Bytes("\3\0", 2) + u32(1) + u32(2) + u32(3) + u32(2) + ident +
                                                   Bytes("\1\0\0", 3),
         "truncated punctuation"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto d = decode(r.bytes);
        ASSERT_FALSE(d.ok());
        EXPECT_EQ(d.error().message(), std::string("malformed token buffer from the compiler: ") + r.message);
    }
    // No buffer at all is treated like one that ends too early.
    EXPECT_FALSE(mb::decode_stream(nullptr, 0).ok());
}

// Groups nested `depth` deep; the group at level k (from 1) has span k.
mb::TokenStream nested(std::uint32_t depth) {
    mb::TokenStream ts;
    // Works from the inside out: depth 3 first makes an empty group with span 3, wraps it in span
    // 2 and then in span 1. The loop ends when `k` reaches 0, so depth 0 gives an empty stream.
    for (std::uint32_t k = depth; k >= 1; --k) {
        mb::TokenTree g = mb::make_group(mb::Delimiter::Parenthesis, std::move(ts), mb::Span{k});
        // The stream was moved from above and is set to a known empty state before the next level
        // is put into it.
        ts = mb::TokenStream{};
        ts.push_back(std::move(g));
    }
    return ts;
}

TEST(Wire, DeepNestingDecodesWithoutALimit) {
    // Encoding, comparing and destroying these trees go 10000 levels deep too, so a recursive step
    // in any of them would use stack for each level.
    auto deep = decode(encoded(nested(10000)));
    ASSERT_TRUE(deep.ok()) << deep.error().message();
    EXPECT_TRUE(mb::tokens_equal(deep.value(), nested(10000), true));
}

// Plays the Rust side: hands out the groups of a lexed stream as references, one
// level at a time, and records what it was asked for.
struct Compiler final : mb::GroupSource {
    // The index in this list is the handle. The pointers lead into the lexed stream and do not own
    // it, so that stream has to outlive this object.
    std::vector<const mb::TokenTree*> groups;
    // Handles in the order they were requested through `serve`; `load` leaves no entry here.
    std::vector<std::uint32_t> loaded;
    // Holds the bytes last handed out by `serve`. The pointer given to the caller stays good only
    // until the next call replaces them.
    Bytes level;
    bool refuse = false;
    // When not empty, served in place of the real contents of whichever group is requested.
    Bytes bad_level;

    // `ts` with every group as a reference to it.
    Bytes encode(const mb::TokenStream& ts) {
        Bytes out = u32(static_cast<std::uint32_t>(ts.size()));
        for (const mb::TokenTree& t : ts) {
            if (t.kind() != mb::TokenKind::Group) {
                // `encoded` puts a count of 1 in front of its single token; skipping 4 bytes
                // leaves the token alone, as this stream has its own count.
                out += encoded({t}).substr(4);
                continue;
            }
            // The handle is the list's size before the group is added, which is the index it gets
            // just below. Nested groups are not visited here; they receive handles only when their
            // parent is served.
            out += Bytes(1, '\4') + Bytes(1, static_cast<char>(t.delimiter())) + u32(t.span.index) +
                   u32(t.open.index) + u32(t.close.index) + u32(static_cast<std::uint32_t>(groups.size()));
            groups.push_back(&t);
        }
        return out;
    }

    static bool serve(void* ctx, std::uint32_t handle, const std::uint8_t** data, std::size_t* len) {
        auto* self = static_cast<Compiler*>(ctx);
        // Recorded before the refusal, so a request that fails is counted as well.
        self->loaded.push_back(handle);
        if (self->refuse || handle >= self->groups.size()) return false;
        // Encoding a level registers the groups found in it, so handles follow the order of
        // loading. Serving the same group twice would give its inner groups a second set of
        // handles.
        self->level = self->bad_level.empty() ? self->encode(self->groups[handle]->stream()) : self->bad_level;
        *data = reinterpret_cast<const std::uint8_t*>(self->level.data());
        *len = self->level.size();
        return true;
    }

    // What a reference in the answer stands for: the group as lexed.
    mb::TokenStream load(std::uint32_t handle) const override { return groups.at(handle)->stream(); }
};

// What run_macro answered, taken apart.
struct Answer {
    Bytes bytes;
    // Stays -1 if there was no answer, which matches neither tokens (0) nor failure (1).
    int status = -1;
    mb::TokenStream tokens;
    std::string failure;
};

Answer run(mb::MacroFn fn, const Bytes& args, const Bytes& input, Compiler* compiler = nullptr) {
    // The length starts at an odd value, so one that is not written cannot pass for that of an
    // empty answer.
    mb_buffer out{nullptr, 12345};
    mb::run_macro(fn, reinterpret_cast<const std::uint8_t*>(args.data()), args.size(),
                  reinterpret_cast<const std::uint8_t*>(input.data()), input.size(),
                  compiler ? &Compiler::serve : static_cast<mb_load_fn>(nullptr), compiler, &out);
    Answer a;
    if (!out.data) {
        ADD_FAILURE() << "no answer";
        return a;
    }
    // The bytes are copied first because the buffer is released on the next line.
    Bytes bytes(reinterpret_cast<const char*>(out.data), out.len);
    mb_buffer_free(out.data);
    a.bytes = bytes;
    a.status = static_cast<unsigned char>(bytes.at(0));
    if (a.status == 0) {
        // Skips the status byte. The compiler object doubles as the group source, so references in
        // the answer can be opened by the checks.
        auto d = decode(bytes.substr(1), compiler);
        EXPECT_TRUE(d.ok()) << d.error().message();
        if (d.ok()) a.tokens = std::move(d).value();
    } else {
        std::uint32_t n = 0;
        // Reads the length back lowest byte first. The cast to unsigned char keeps bytes from 0x80
        // up from being sign-extended into the higher bits.
        for (int i = 0; i < 4; ++i) n |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes.at(1 + i))) << (8 * i);
        a.failure = bytes.substr(5);
        EXPECT_EQ(a.failure.size(), n);
    }
    return a;
}

// Joins its two inputs without opening a group, which makes it the macro for checking that nothing
// is loaded.
mb::MacroResult args_then_input(mb::TokenStream args, mb::TokenStream input) {
    mb::extend(args, std::move(input));
    return args;
}
mb::MacroResult fails(mb::TokenStream, mb::TokenStream) { return mb::Error::failure("failed: \"why\""); }
mb::MacroResult throws_std(mb::TokenStream, mb::TokenStream) { throw std::out_of_range("index 3"); }
// Throws an int, which a handler for std::exception alone would let through.
mb::MacroResult throws_other(mb::TokenStream, mb::TokenStream) { throw 3; }

TEST(RunMacro, AnswersTokensOrFailureAndCatchesEverything) {
    test::Source args = test::lex_source("a, 'b");
    test::Source input = test::lex_source("fn f() {}");
    const Bytes a = encoded(args.tokens);
    const Bytes i = encoded(input.tokens);

    Answer ok = run(args_then_input, a, i);
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(mb::to_string(ok.tokens), test::normalized("a, 'b fn f() {}"));

    struct Row {
        const char* name;
        mb::MacroFn fn;
        const char* failure;
    };
    // A failure the macro returns keeps its text as it is; only text taken from an exception gets
    // the `internal error in macro` prefix.
    const Row rows[] = {
        {"failure text", fails, "failed: \"why\""},
        {"standard exception", throws_std, "internal error in macro: index 3"},
        {"any other exception", throws_other, "internal error in macro: unknown exception"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Answer f = run(r.fn, a, i);
        EXPECT_EQ(f.status, 1);
        EXPECT_EQ(f.failure, r.failure);
    }
}

// Reads the input as a function and turns it back into tokens.
mb::MacroResult reprint_fn(mb::TokenStream, mb::TokenStream input) {
    MB_TRY(f, mb::parse_item_fn(std::move(input)));
    return mb::to_tokens(std::move(f));
}

// Puts the input's first group inside a new one.
mb::MacroResult wrap_first_group(mb::TokenStream, mb::TokenStream input) {
    // Only the kind of each token is checked. Asking for a group's contents would load it, and the
    // test below requires that this does not happen.
    for (const mb::TokenTree& t : input)
        if (t.kind() == mb::TokenKind::Group) return mb::TokenStream{mb::make_group(mb::Delimiter::Bracket, {t})};
    return mb::TokenStream{};
}

TEST(RunMacro, GroupsTravelAsReferencesLoadedOnlyWhereTheMacroLooks) {
    test::Source input = test::lex_source("fn f(a: u8) { let x = ((1)); }");
    const Bytes none = encoded({});

    Compiler untouched;
    Answer same = run(args_then_input, none, untouched.encode(input.tokens), &untouched);
    EXPECT_TRUE(untouched.loaded.empty());
    // A fresh object numbers its handles from 0 again, so equal bytes mean that each reference
    // came back with its own handle and spans.
    EXPECT_EQ(same.bytes, Bytes(1, '\0') + Compiler{}.encode(input.tokens));

    // The parameters and the body are read, not the groups inside the body, which
    // go back as references; the parameters and the body come back as the same
    // tokens with the same spans.
    Compiler read;
    Answer printed = run(reprint_fn, none, read.encode(input.tokens), &read);
    // The top level registers the parameters as 0 and the body as 1. Handle 2, the outer
    // parentheses of `((1))`, appears only when the body is served and is never requested.
    EXPECT_EQ(read.loaded, (std::vector<std::uint32_t>{0, 1}));
    ASSERT_EQ(printed.tokens.size(), 4u);
    EXPECT_TRUE(mb::tokens_equal(printed.tokens, input.tokens, true)) << mb::to_string(printed.tokens);
    // Inside the body `let`, `x` and `=` are tokens 0 to 2, so the group is 3. `load` answers with
    // groups as lexed, so a handle found here came in the bytes of the answer.
    const mb::TokenTree& inner = printed.tokens[3].stream().at(3);
    EXPECT_TRUE(inner.is_reference());
    EXPECT_EQ(inner.handle(), 2u);

    // A built group goes back written out, around the reference it holds.
    Compiler built;
    Answer wrapped = run(wrap_first_group, none, built.encode(input.tokens), &built);
    EXPECT_TRUE(built.loaded.empty());
    const mb::TokenTree& params = input.tokens[2];
    // The new bracket group is written in full with span 0 three times, as none was given to it.
    // Its one token is the reference, with the delimiter, spans and handle 0 of the user's
    // parameters.
    EXPECT_EQ(wrapped.bytes, Bytes(1, '\0') + u32(1) + Bytes("\3\2", 2) + u32(0) + u32(0) + u32(0) + u32(1) +
                                 Bytes("\4\0", 2) + u32(params.span.index) + u32(params.open.index) +
                                 u32(params.close.index) + u32(0));
}

TEST(RunMacro, AGroupThatCannotBeLoadedIsACompileError) {
    test::Source input = test::lex_source("fn f() {}");
    struct Row {
        const char* name;
        bool refuse;
        Bytes level;
        const char* message;
    };
    // Handle 0 in the first message is the parameter list, the first group the parser opens. The
    // bad contents are 7 bytes, as long as a punctuation token, so the complaint concerns the kind
    // 7 and not the length.
    const Row rows[] = {
        {"loader refuses", true, "", "no group 0 to load"},
        {"malformed contents", false, u32(1) + Bytes("\7\0\0\0\0\0\0", 7), "unknown token kind"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Compiler c;
        c.refuse = r.refuse;
        c.bad_level = r.level;
        Answer e = run(reprint_fn, encoded({}), c.encode(input.tokens), &c);
        // Status 0, because a compile error is answered as tokens; the expansion helper then picks
        // the message out of them.
        ASSERT_EQ(e.status, 0);
        test::Expansion x;
        x.tokens = e.tokens;
        auto err = x.error();
        ASSERT_TRUE(err.has_value()) << mb::to_string(e.tokens);
        EXPECT_EQ(err->message, std::string("malformed token buffer from the compiler: ") + r.message);
    }
}

TEST(RunMacro, MalformedInputIsACompileErrorAndTheMacroDoesNotRun) {
    const Bytes good = encoded({});
    const Bytes bad = u32(1) + Bytes("\7\0\0\0\0\0\0", 7);
    // Bad arguments, bad input and both at once have to give the same message.
    for (auto [args, input] : {std::pair{bad, good}, std::pair{good, bad}, std::pair{bad, bad}}) {
        // This macro throws whenever it is called, which would answer with status 1. Status 0
        // below therefore shows that decoding failed first and the macro was not reached.
        Answer e = run(throws_other, args, input);
        ASSERT_EQ(e.status, 0);
        test::Expansion x;
        x.tokens = e.tokens;
        auto err = x.error();
        ASSERT_TRUE(err.has_value()) << mb::to_string(e.tokens);
        EXPECT_EQ(err->message, "malformed token buffer from the compiler: unknown token kind");
    }
}

} // namespace
