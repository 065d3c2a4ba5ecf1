// Resources: the `static mut` items that open a handler's body, moved into its
// trampoline and handed to the handler as `&mut` parameters.
#pragma once

#include "macro_bridge/error.hpp"
#include "macro_bridge/quote.hpp"
#include "macro_bridge/syntax_fn.hpp"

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
mb::Result<Extraction> extract_static_muts(std::vector<mb::Stmt> stmts);

enum class ResourceLifetime { Static, Scoped };

// The parameter of the user's function for one resource:
// `#[allow(non_snake_case)] #[attrs] NAME: &'static mut T` (Static) or `NAME: &mut T`
// (Scoped). Of the static's attributes only those the compiler accepts on a
// parameter are carried over: `cfg` and the lint levels (`expect` as `allow`), and
// a `cfg_attr` with its predicate and only the lint levels inside it (left off when
// none remain).
mb::FnArg resource_parameter(const mb::StaticItem& s, ResourceLifetime lifetime);

// The trampoline's argument for one resource, which it takes over (its initializer
// is moved): `#[cfg..] { #[other attrs] static mut NAME: T = init; unsafe { &mut NAME } }`.
mb::Result<mb::TokenStream> resource_argument(mb::StaticItem s);

// Appends one parameter per resource to `f` and returns one argument block per
// resource.
struct Resources {
    std::vector<mb::TokenStream> args;
};
mb::Result<Resources> add_resources(mb::ItemFn& f, std::vector<mb::StaticItem> statics, ResourceLifetime lifetime);

// What `entry`, `interrupt` and the exceptions other than `DefaultHandler` and
// `HardFault` do to the user's function before its trampoline is built: take the
// resources out of its body (errors: a repeated name), give it its new name
// (`attr` names the attribute for the error at a raw name) and one parameter per
// resource, and put the statement `marker` fills with the old name (when given)
// before the statements that stay. Returns one argument block per resource.
mb::Result<Resources> prepare_handler(mb::ItemFn& f, std::string_view attr, ResourceLifetime lifetime,
                                      const mb::Template* marker = nullptr);

// The body of a trampoline that calls the user's function (already renamed, with its
// resource parameters) with one argument block per resource.
mb::Result<mb::TokenStream> resource_call(const mb::ItemFn& f, Resources resources);

// The trampoline (the user's `cfg` attributes, then its others, `#[doc(hidden)]`,
// the export name) with the body `body`, then the user's function.
mb::Result<mb::TokenStream> trampoline_and_handler(mb::ItemFn f, std::string_view export_name, mb::TokenStream body);

} // namespace tolvane
