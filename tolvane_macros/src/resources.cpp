#include "resources.hpp"

#include "messages.hpp"
#include "rules.hpp"

#include "templates.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <string_view>

namespace tolvane {

namespace {

// Attributes the compiler accepts on a function parameter.
bool allowed_on_parameter(const mb::Attribute& a) {
    static constexpr std::array<std::string_view, 7> kinds = {"cfg", "cfg_attr", "allow", "warn",
                                                              "deny", "forbid", "expect"};
    const mb::TokenTree* id = a.path.single_ident();
    return a.style == mb::AttrStyle::Outer && id && !id->raw() &&
           std::find(kinds.begin(), kinds.end(), id->text()) != kinds.end();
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
    std::copy_if(s.attrs.begin(), s.attrs.end(), std::back_inserter(arg.attrs), allowed_on_parameter);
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

mb::Result<mb::TokenStream> trampoline_and_handler(mb::ItemFn f, std::string_view export_name, Resources resources) {
    SplitAttrs split = extract_cfgs(f.attrs);
    mb::TokenTree name = f.sig.ident;
    MB_TRY(tramp, trampoline_name(name));
    return templates::trampoline().fill({{"cfgs", mb::to_tokens(std::move(split.cfgs))},
                                         {"attrs", mb::to_tokens(std::move(split.not_cfgs))},
                                         {"export", mb::make_string_literal(export_name)},
                                         {"tramp", std::move(tramp)},
                                         {"name", name},
                                         {"resource_args", std::move(resources.args)},
                                         {"f", mb::to_tokens(std::move(f))}});
}

} // namespace tolvane
