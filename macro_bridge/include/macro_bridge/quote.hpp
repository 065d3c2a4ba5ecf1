// The template builder: token streams written as Rust text with holes.
//
//   const mb::Template& t() {
//       static const mb::Template tmpl(
//           "#[export_name = #name] pub unsafe extern \"C\" fn #tramp() { #call(#(#args),*) }",
//           {{"name"}, {"tramp"}, {"call"}, {"args", mb::Hole::List}});
//       return tmpl;
//   }
//   MB_TRY(out, t().fill({{"name", lit}, {"tramp", tramp}, {"call", name}, {"args", std::move(args)}}));
//
// - `#name` interpolates the stream bound to `name` (tokens keep their own spans).
// - `#( ... ) sep *` repeats its contents once per element of the lists bound to the
//   names used inside (all of the same length), with the optional one-character
//   separator `sep` between repetitions (no separator after the last).
// - Everything else is template text: it is lexed, and every token it yields
//   carries the call-site span; `->`, `::` and the like come out Joint then Alone.
//
// A template is lexed and checked once, when it is built (a function-local static
// is built once per process, thread-safely): its text must lex, every hole it uses
// must be declared and every declared hole used, lists only inside repetitions and
// every repetition must name a list. fill() checks the arguments against the
// declared holes. A fault of either kind is a bug of the macro: an internal failure.
#pragma once

#include "macro_bridge/error.hpp"
#include "macro_bridge/tokens.hpp"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mb {

struct Hole {
    enum Kind : std::uint8_t { Stream, List };

    std::string_view name;
    Kind kind = Stream;
};

// The value of one hole. It refers to the caller's tokens, which must live until
// fill() returns (a temporary in the same expression does): bound as an rvalue they
// are moved into the output where the hole is used once, else copied.
class Arg {
public:
    Arg(std::string_view name, TokenStream&& ts) : Arg(name, Hole::Stream, &ts, true) {}
    Arg(std::string_view name, const TokenStream& ts) : Arg(name, Hole::Stream, &ts, false) {}
    Arg(std::string_view name, TokenTree&& t) : Arg(name, Tree, &t, true) {}
    Arg(std::string_view name, const TokenTree& t) : Arg(name, Tree, &t, false) {}
    Arg(std::string_view name, std::vector<TokenStream>&& list) : Arg(name, Hole::List, &list, true) {}
    Arg(std::string_view name, const std::vector<TokenStream>& list) : Arg(name, Hole::List, &list, false) {}

private:
    friend class Template;
    friend class Filler;
    static constexpr std::uint8_t Tree = 2;

    Arg(std::string_view name, std::uint8_t kind, const void* value, bool movable)
        : name_(name), kind_(kind), value_(value), movable_(movable) {}

    std::string_view name_;
    std::uint8_t kind_;
    const void* value_;
    bool movable_;
};

class Template {
public:
    Template(std::string_view text, std::vector<Hole> holes);

    // What is wrong with the template itself; nothing for a sound one.
    const std::optional<std::string>& fault() const { return fault_; }
    const std::vector<Hole>& holes() const { return holes_; }

    // The tokens with every hole filled. `args` binds each declared hole once, a
    // list to a list hole and a stream or token to any other.
    Result<TokenStream> fill(std::initializer_list<Arg> args) const { return fill(std::span(args.begin(), args.size())); }
    Result<TokenStream> fill(std::span<const Arg> args) const;

private:
    friend class Filler;

    struct Use {
        std::size_t count = 0;         // times the hole stands in the text
        bool in_repetition = false;    // any of them inside `#( )*`
    };

    void check(const TokenStream& body, bool in_repetition);
    std::size_t hole_index(std::string_view name) const;

    TokenStream tokens_;
    std::vector<Hole> holes_;
    std::vector<Use> uses_;
    std::optional<std::string> fault_;
};

} // namespace mb
