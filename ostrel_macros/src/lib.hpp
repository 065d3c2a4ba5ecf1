// `#[asm_cfg(predicate)]`: keeps a function's attributes, visibility and signature and
// gives it a body with two branches, the body as written where the predicate holds
// and `unimplemented!()` where it does not.
#pragma once

#include "macro_bridge/item.hpp"
#include "macro_bridge/syntax.hpp"
#include "macro_bridge/wire.hpp"

namespace ostrel {

// The expansion: `attr` is the predicate, `item` the annotated item.
mb::MacroOutput asm_cfg(mb::TokenStream attr, mb::TokenStream item);

// The rewrite of one function: `#[allow(unused)]`, then `f` with the new body.
mb::Item asm_cfg_wrap_fn(mb::Meta cfg_expr, mb::ItemFn f);

} // namespace ostrel
