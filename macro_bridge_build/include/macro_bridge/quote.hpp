// The template builder: token streams written as Rust text with holes.
//
//   quote("#[export_name = #name] pub unsafe extern \"C\" fn #tramp() { #call(#(#args),*) }",
//         {{"name", make_string_literal("main")}, {"tramp", tramp}, {"call", name},
//          {"args", resource_args}})
//
// - `#name` interpolates the stream bound to `name` (tokens keep their own spans).
// - `#( ... ) sep *` repeats its contents once per element of the lists bound to the
//   names used inside (all of the same length), with the optional one-character
//   separator `sep` between repetitions (no separator after the last).
// - Everything else is template text: it is lexed, and every token it yields
//   carries the call-site span; `->`, `::` and the like come out Joint then Alone.
// A malformed template or an unbound name is a bug in the macro, reported by
// throwing std::logic_error (caught at the library boundary, never by macro code).
#pragma once

#include "macro_bridge/tokens.hpp"

#include <initializer_list>
#include <string_view>
#include <vector>

namespace mb {

struct QuoteArg {
    QuoteArg(std::string_view n, TokenStream ts) : name(n), items{std::move(ts)} {}
    QuoteArg(std::string_view n, TokenTree t) : name(n), items{TokenStream{std::move(t)}} {}
    QuoteArg(std::string_view n, std::vector<TokenStream> list)
        : name(n), items(std::move(list)), repeated(true) {}

    std::string_view name;
    std::vector<TokenStream> items;
    bool repeated = false;
};

TokenStream quote(std::string_view tmpl, std::initializer_list<QuoteArg> args = {});

} // namespace mb
