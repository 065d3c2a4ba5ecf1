#include "resources.hpp"

#include "messages.hpp"
#include "rules.hpp"

#include "templates.hpp"

#include "macro_bridge/messages.hpp"

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tolvane {

namespace {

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
    const mb::Status read = mb::parse_comma_list(c, mb::msg::what::comma, [&](mb::Cursor& at) -> mb::Status {
        MB_TRY(m, mb::parse_meta(at));
        const mb::TokenTree* id = m.path.single_ident();
        std::optional<mb::TokenStream> kept;
        if (is_lint_level(id)) {
            kept = expect_as_allow(m.tokens);
        } else if (id && mb::is_ident(*id, "cfg_attr") && m.kind == mb::MetaKind::List &&
                   m.tokens.back().kind() == mb::TokenKind::Group) {
            if (auto inner = cfg_attr_args_for_parameter(m.tokens.back().stream())) {
                kept = m.tokens;
                kept->back() = mb::regroup(m.tokens.back(), std::move(*inner));
            }
        }
        if (kept) {
            if (kept_any) out.push_back(mb::make_punct(','));
            mb::extend(out, std::move(*kept));
            kept_any = true;
        }
        return mb::success();
    });
    if (!read.ok() || !kept_any) return std::nullopt;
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
    if (bracket.stream().size() != 2 || bracket.stream().back().kind() != mb::TokenKind::Group) return std::nullopt;
    auto args = cfg_attr_args_for_parameter(a.args);
    if (!args) return std::nullopt;
    mb::Attribute copy = a;
    mb::TokenTree& group = copy.tokens.back().stream().back();
    group = mb::regroup(group, *args);
    copy.args = std::move(*args);
    return copy;
}

} // namespace

mb::Result<Extraction> extract_static_muts(std::vector<mb::Stmt> stmts) {
    Extraction out;
    std::set<std::string> seen;
    std::size_t i = 0;
    for (; i < stmts.size(); ++i) {
        mb::StaticItem* s = std::get_if<mb::StaticItem>(&stmts[i].node);
        if (!s) break;
        if (!s->mutability) {
            out.stmts.push_back(std::move(stmts[i]));
            continue;
        }
        std::string name = mb::ident_string(s->ident);
        if (!seen.insert(name).second) return mb::Error::at(s->ident.span, mb::format(msg::defined_multiple_times, name));
        out.statics.push_back(std::move(*s));
    }
    for (; i < stmts.size(); ++i) out.stmts.push_back(std::move(stmts[i]));
    return out;
}

mb::FnArg resource_parameter(const mb::StaticItem& s, ResourceLifetime lifetime) {
    mb::FnArg arg;
    arg.attrs.push_back(mb::make_outer_attribute("allow", {mb::make_ident("non_snake_case")}));
    for (const mb::Attribute& a : s.attrs) {
        if (auto kept = attribute_for_parameter(a)) arg.attrs.push_back(std::move(*kept));
    }
    arg.kind = mb::FnArgKind::Typed;
    mb::Type ty = mb::make_mut_reference(
        lifetime == ResourceLifetime::Static ? std::optional<mb::Name>(mb::Name("static")) : std::nullopt, s.ty);
    arg.tokens = {s.ident, mb::make_punct(':')};
    mb::to_tokens(ty, arg.tokens);
    arg.ty = std::move(ty);
    return arg;
}

mb::Result<mb::TokenStream> resource_argument(mb::StaticItem s) {
    SplitAttrs split = extract_cfgs(std::move(s.attrs));
    return templates::resource_argument().fill({{"cfgs", mb::to_tokens(std::move(split.cfgs))},
                                                {"attrs", mb::to_tokens(std::move(split.not_cfgs))},
                                                {"name", s.ident},
                                                {"ty", std::move(s.ty.tokens)},
                                                {"init", std::move(s.expr)}});
}

mb::Result<Resources> add_resources(mb::ItemFn& f, std::vector<mb::StaticItem> statics, ResourceLifetime lifetime) {
    Resources out;
    for (mb::StaticItem& s : statics) {
        f.sig.inputs.push_back(resource_parameter(s, lifetime));
        MB_TRY(arg, resource_argument(std::move(s)));
        out.args.push_back(std::move(arg));
    }
    return out;
}

mb::Result<Resources> prepare_handler(mb::ItemFn& f, std::string_view attr, ResourceLifetime lifetime,
                                      const mb::Template* marker) {
    const mb::TokenTree ident = f.sig.ident;
    MB_TRY(extraction, extract_static_muts(std::move(f.block.stmts)));
    MB_TRY(name, new_name(ident, attr));
    f.sig.ident = std::move(name);
    MB_TRY(resources, add_resources(f, std::move(extraction.statics), lifetime));
    f.block.stmts = std::move(extraction.stmts);
    if (marker) {
        MB_TRY(stmt, marker->fill({{"ident", ident}}));
        f.block.stmts.insert(f.block.stmts.begin(), mb::Stmt{std::move(stmt)});
    }
    return resources;
}

mb::Result<mb::TokenStream> resource_call(const mb::ItemFn& f, Resources resources) {
    return templates::resource_call().fill({{"name", f.sig.ident}, {"resource_args", std::move(resources.args)}});
}

mb::Result<mb::TokenStream> trampoline_and_handler(mb::ItemFn f, std::string_view export_name, mb::TokenStream body) {
    TrampolineAttrs attrs = trampoline_attrs(f);
    MB_TRY(tramp, trampoline_name(f.sig.ident));
    return templates::trampoline().fill({{"cfgs", std::move(attrs.cfgs)},
                                         {"attrs", std::move(attrs.others)},
                                         {"export", mb::make_string_literal(export_name)},
                                         {"tramp", std::move(tramp)},
                                         {"body", std::move(body)},
                                         {"f", mb::to_tokens(std::move(f))}});
}

} // namespace tolvane
