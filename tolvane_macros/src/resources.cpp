#include "resources.hpp"

#include "messages.hpp"
#include "rules.hpp"

#include "macro_bridge/quote.hpp"

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tolvane {

namespace {

// One pass over the statements; `take(i)` yields statement i, moved or copied.
template <class Take>
mb::Result<Extraction> extract(std::size_t count, const std::vector<mb::Stmt>& stmts, Take take) {
    Extraction out;
    std::set<std::string> seen;
    std::size_t i = 0;
    for (; i < count; ++i) {
        const mb::StaticItem* s = stmts[i].static_item();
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

// The arguments of a `cfg_attr` as its copy on a parameter carries them: the
// predicate and, of the attributes it applies, only the lint levels (`expect` as
// `allow`) and the nested `cfg_attr`s that keep one. None when no attribute is
// left or the arguments do not read as a predicate and attributes.
std::optional<mb::TokenStream> cfg_attr_args_for_parameter(const mb::TokenStream& args) {
    mb::Cursor c(args);
    auto predicate = mb::parse_meta(c);
    if (!predicate.ok() || c.eof() || !mb::is_punct(*c, ',')) return std::nullopt;
    mb::TokenStream out = predicate.value().tokens;
    out.push_back(*c);
    c.bump();
    bool kept_any = false;
    while (!c.eof()) {
        auto entry = mb::parse_meta(c);
        if (!entry.ok() || (!c.eof() && !mb::is_punct(*c, ','))) return std::nullopt;
        const mb::Meta& m = entry.value();
        const mb::TokenTree* id = m.path.single_ident();
        std::optional<mb::TokenStream> kept;
        if (is_lint_level(id)) {
            kept = expect_as_allow(m.tokens);
        } else if (id && mb::is_ident(*id, "cfg_attr") && m.kind == mb::MetaKind::List &&
                   m.tokens.back().kind == mb::TokenKind::Group) {
            if (auto inner = cfg_attr_args_for_parameter(m.tokens.back().stream())) {
                kept = m.tokens;
                kept->back() = mb::regroup(m.tokens.back(), std::move(*inner));
            }
        }
        if (kept) {
            if (kept_any) out.push_back(mb::make_punct(','));
            mb::extend(out, *kept);
            kept_any = true;
        }
        if (!c.eof()) c.bump();
    }
    if (!kept_any) return std::nullopt;
    return out;
}

// The copy of a resource's attribute on its parameter, when the compiler accepts
// one there: `cfg` and the lint levels as written (`expect` as `allow`, since the
// lint fires on the fresh static or on the parameter, not on both); a `cfg_attr`
// with only the lint levels it applies; nothing for every other attribute
// (`link_section`, `doc`, ...), which the fresh static keeps.
std::optional<mb::Attribute> attribute_for_parameter(const mb::Attribute& a) {
    if (a.style != mb::AttrStyle::Outer) return std::nullopt;
    if (eq(a, "cfg")) return a;
    const mb::TokenTree* id = a.path.single_ident();
    if (is_lint_level(id)) return for_generated_copy({a}).front();
    if (!id || !mb::is_ident(*id, "cfg_attr") || a.args_kind != mb::AttrArgs::Delimited) return std::nullopt;
    // `#[cfg_attr(...)]` written out: the bracket group holds the path and the group.
    const mb::TokenTree& bracket = a.tokens.back();
    if (bracket.stream().size() != 2 || bracket.stream().back().kind != mb::TokenKind::Group) return std::nullopt;
    auto args = cfg_attr_args_for_parameter(a.args);
    if (!args) return std::nullopt;
    mb::TokenStream tokens = a.tokens;
    mb::TokenStream in_brackets = bracket.stream();
    in_brackets.back() = mb::regroup(in_brackets.back(), std::move(*args));
    tokens.back() = mb::regroup(bracket, std::move(in_brackets));
    mb::Cursor c(tokens);
    auto reread = mb::parse_attribute(c);
    if (!reread.ok()) return std::nullopt;
    return std::move(reread).value();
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
    for (const mb::Attribute& a : s.attrs) {
        if (auto kept = attribute_for_parameter(a)) attrs.push_back(std::move(*kept));
    }
    mb::TokenStream tokens =
        lifetime == ResourceLifetime::Static
            ? mb::quote("#[allow(non_snake_case)] #attrs #name: &'static mut #ty",
                        {{"attrs", mb::print(attrs)}, {"name", s.ident}, {"ty", mb::print(s.ty)}})
            : mb::quote("#[allow(non_snake_case)] #attrs #name: &mut #ty",
                        {{"attrs", mb::print(attrs)}, {"name", s.ident}, {"ty", mb::print(s.ty)}});
    return mb::parse_fn_arg(tokens);
}

mb::TokenStream resource_argument(const mb::StaticItem& s) {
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
    SplitAttrs split = extract_cfgs(for_generated_copy(f.attrs));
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
