// `#[asm_cfg(predicate)]`: keeps a function's attributes, visibility and signature and
// gives it a body with two branches, the body as written where the predicate holds
// and `unimplemented!()` where it does not.
#pragma once

#include "macro_bridge/macro.hpp"
#include "macro_bridge/quote.hpp"
#include "macro_bridge/syntax_fn.hpp"

#include <span>
#include <string_view>

namespace ostrel {

// The expansion: `attr` is the predicate, `item` the annotated item.
mb::MacroResult asm_cfg(mb::TokenStream attr, mb::TokenStream item);

// The rewrite of one function: `#[allow(unused)]` first among its attributes, and
// the new body.
mb::Result<mb::ItemFn> asm_cfg_wrap_fn(mb::Meta cfg_expr, mb::ItemFn f);

// The plug-in's templates, for the unit test that instantiates each one.
struct NamedTemplate {
    std::string_view name;
    const mb::Template& (*get)();
};
std::span<const NamedTemplate> templates();

} // namespace ostrel
