/*
 * Turns the `static mut` items that open a handler's body into `&mut` parameters, backed by
 * statics inside a generated trampoline. `interrupt` shows the order of the steps: split the body,
 * rename the function, add parameters and argument blocks, then print trampoline and handler
 * together. The last step prints the function as it stands, so later changes to it would not reach
 * the output.
 */
#include "resources.hpp"

#include "messages.hpp"
#include "rules.hpp"

#include "macro_bridge/quote.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <string_view>

namespace tolvane {

namespace {

// One pass over the statements; `take(i)` yields statement i, moved or copied.
template <class Take>
mb::Result<Extraction> extract(std::size_t count, const std::vector<mb::Stmt>& stmts, Take take) {
    // With the moving `take`, statement i is hollow afterwards and `s` points into it. So each
    // index is taken at most once, and the name and span are read before that.
    Extraction out;
    std::set<std::string> seen;
    std::size_t i = 0;
    for (; i < count; ++i) {
        const mb::StaticItem* s = stmts[i].static_item();
        // Leaves i on this statement for the second loop to take. `static A; static mut B; let x;
        // static mut C` yields B as the only resource, and A, `let x` and C stay in the body.
        if (!s) break;
        if (!s->mutability) {
            out.stmts.push_back(take(i));
            continue;
        }
        std::string name = mb::ident_string(s->ident);
        if (!seen.insert(name).second) {
            return mb::Error::at(s->ident.span, std::string(msg::defined_multiple_times_prefix) + name +
                                                    std::string(msg::defined_multiple_times_suffix));
        }
        out.statics.push_back(std::get<mb::StaticItem>(take(i).node));
    }
    for (; i < count; ++i) out.stmts.push_back(take(i));
    return out;
}

// Attributes the compiler accepts on a function parameter.
bool allowed_on_parameter(const mb::Attribute& a) {
    // An attribute left out here, such as `link_section`, is still printed on the static itself by
    // `resource_argument`.
    static constexpr std::array<std::string_view, 7> kinds = {"cfg", "cfg_attr", "allow", "warn",
                                                              "deny", "forbid", "expect"};
    const mb::TokenTree* id = a.path.single_ident();
    return a.style == mb::AttrStyle::Outer && id && !id->raw &&
           std::find(kinds.begin(), kinds.end(), id->text) != kinds.end();
}

std::string unwrap_failure(const mb::Error& e) {
    return "called `Result::unwrap()` on an `Err` value: " + mb::debug_form(e);
}

} // namespace

mb::Result<Extraction> extract_static_muts(std::vector<mb::Stmt>&& stmts) {
    std::vector<mb::Stmt> owned = std::move(stmts);
    return extract(owned.size(), owned, [&](std::size_t i) { return std::move(owned[i]); });
}

mb::Result<Extraction> extract_static_muts(const std::vector<mb::Stmt>& stmts) {
    return extract(stmts.size(), stmts, [&](std::size_t i) { return stmts[i]; });
}

mb::Result<mb::FnArg> resource_parameter(const mb::StaticItem& s, ResourceLifetime lifetime) {
    std::vector<mb::Attribute> attrs;
    std::copy_if(s.attrs.begin(), s.attrs.end(), std::back_inserter(attrs), allowed_on_parameter);
    // The lint is allowed because statics are named in upper case: `static mut COUNT: u32 = 0;`
    // gives the scoped parameter `COUNT: &mut u32`.
    mb::TokenStream tokens =
        lifetime == ResourceLifetime::Static
            ? mb::quote("#[allow(non_snake_case)] #attrs #name: &'static mut #ty",
                        {{"attrs", mb::print(attrs)}, {"name", s.ident}, {"ty", mb::print(s.ty)}})
            : mb::quote("#[allow(non_snake_case)] #attrs #name: &mut #ty",
                        {{"attrs", mb::print(attrs)}, {"name", s.ident}, {"ty", mb::print(s.ty)}});
    return mb::parse_fn_arg(tokens);
}

mb::TokenStream resource_argument(const mb::StaticItem& s) {
    // The `cfg` attributes go outside the block so that they remove the whole argument, just as
    // they remove the parameter. Inside, they would drop only the static and leave `&mut NAME`
    // naming nothing.
    SplitAttrs split = extract_cfgs(s.attrs);
    return mb::quote("#cfgs { #attrs static mut #name: #ty = #init; unsafe { &mut #name } }",
                     {{"cfgs", mb::print(split.cfgs)},
                      {"attrs", mb::print(split.not_cfgs)},
                      {"name", s.ident},
                      {"ty", mb::print(s.ty)},
                      {"init", s.expr}});
}

std::variant<Resources, mb::Failure> add_resources(mb::ItemFn& f, const std::vector<mb::StaticItem>& statics,
                                                   ResourceLifetime lifetime) {
    Resources out;
    // Parameter and argument are added in the same pass, which keeps their positions matched in
    // the trampoline's call. That holds only if `f` had no parameters before. On failure `f` keeps
    // those already added.
    for (const mb::StaticItem& s : statics) {
        auto param = resource_parameter(s, lifetime);
        if (!param.ok()) return mb::Failure{unwrap_failure(param.error())};
        f.sig.inputs.push_back(std::move(param).value());
        out.args.push_back(resource_argument(s));
    }
    return out;
}

mb::TokenStream trampoline_and_handler(const mb::ItemFn& f, std::string_view export_name,
                                       const Resources& resources) {
    // `f` keeps its own attributes too, so a `cfg` removes trampoline and handler together. For
    // export name `TICK` and a function renamed `__tolvane_TICK`, the symbol `TICK` belongs to
    // `__tolvane_TICK_trampoline`, which calls `__tolvane_TICK`.
    SplitAttrs split = extract_cfgs(f.attrs);
    return mb::quote(R"(
        #cfgs
        #attrs
        #[doc(hidden)]
        #[export_name = #export]
        pub unsafe extern "C" fn #tramp() {
            #[allow(static_mut_refs)]
            #name(#(#resource_args),*)
        }
        #f
    )",
                     {{"cfgs", mb::print(split.cfgs)},
                      {"attrs", mb::print(split.not_cfgs)},
                      {"export", mb::make_string_literal(export_name)},
                      {"tramp", trampoline_name(f.sig.ident)},
                      {"name", f.sig.ident},
                      {"resource_args", resources.args},
                      {"f", mb::print(f)}});
}

} // namespace tolvane
