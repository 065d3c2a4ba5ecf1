// Resources: the `static mut` items that open a handler's body, moved into its
// trampoline and handed to the handler as `&mut` parameters.
#pragma once

#include "macro_bridge/syntax.hpp"
#include "macro_bridge/wire.hpp"

#include <string_view>
#include <vector>

namespace tolvane {

struct Extraction {
    std::vector<mb::StaticItem> statics;  // the resources, in body order
    std::vector<mb::Stmt> stmts;          // the statements that stay in the body
};

// Takes the `static mut` items from the run of `static` items that opens the body.
// Plain statics in that run stay in the body; the first other statement ends the
// scan. A name taken twice is an error at the second occurrence.
mb::Result<Extraction> extract_static_muts(std::vector<mb::Stmt>&& stmts);
// The same over copies of the statements, leaving `stmts` as it is.
mb::Result<Extraction> extract_static_muts(const std::vector<mb::Stmt>& stmts);

enum class ResourceLifetime { Static, Scoped };

// The parameter of the user's function for one resource:
// `#[allow(non_snake_case)] #[attrs] NAME: &'static mut T` (Static) or `NAME: &mut T`
// (Scoped). Of the static's attributes only those the compiler accepts on a
// parameter are carried over: `cfg` and the lint levels (`expect` as `allow`), and
// a `cfg_attr` with its predicate and only the lint levels inside it (left off when
// none remain).
mb::Result<mb::FnArg> resource_parameter(const mb::StaticItem& s, ResourceLifetime lifetime);

// The trampoline's argument for one resource:
// `#[cfg..] { #[other attrs] static mut NAME: T = init; unsafe { &mut NAME } }`.
mb::TokenStream resource_argument(const mb::StaticItem& s);

// Appends one parameter per resource to `f` and returns one argument block per
// resource; a parameter that does not parse ends the expansion (a failure text).
struct Resources {
    std::vector<mb::TokenStream> args;
};
std::variant<Resources, mb::Failure> add_resources(mb::ItemFn& f, const std::vector<mb::StaticItem>& statics,
                                                   ResourceLifetime lifetime);

// The output shared by `entry`, `interrupt` and the exceptions other than
// `DefaultHandler` and `HardFault`: the trampoline (the user's `cfg` attributes, then
// its others, `#[doc(hidden)]`, the export name), whose body calls the user's
// function (already renamed, with its resource parameters) with one argument block
// per resource; then the user's function.
mb::TokenStream trampoline_and_handler(const mb::ItemFn& f, std::string_view export_name,
                                       const Resources& resources);

} // namespace tolvane
