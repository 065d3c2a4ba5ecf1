#include "rules.hpp"

#include "messages.hpp"

#include <algorithm>
#include <array>

namespace tolvane {

namespace {

constexpr std::array<std::string_view, 10> whitelist = {
    "doc", "link_section", "cfg", "allow", "warn", "deny", "forbid", "cold", "naked", "expect",
};

std::string_view whitelist_message(WhiteListCaller caller) {
    switch (caller) {
    case WhiteListCaller::Entry: return msg::not_allowed_entry;
    case WhiteListCaller::Exception: return msg::not_allowed_exception;
    case WhiteListCaller::Interrupt: return msg::not_allowed_interrupt;
    case WhiteListCaller::PreInit: return msg::not_allowed_pre_init;
    }
    // Reached only by a value outside the enumerators, since the switch returns for each of them.
    return msg::not_allowed_entry;
}

} // namespace

bool eq(const mb::Attribute& attr, std::string_view name) {
    // The `unsafe(...)` wrapper is not opened here, unlike in `get_attr_name`, so
    // `#[unsafe(cfg(x))]` does not count as `cfg`.
    if (attr.style != mb::AttrStyle::Outer) return false;
    const mb::TokenTree* ident = attr.path.single_ident();
    return ident && mb::ident_string(*ident) == name;
}

std::optional<std::string> get_attr_name(const mb::Attribute& attr) {
    if (attr.style != mb::AttrStyle::Outer) return std::nullopt;
    const mb::TokenTree* ident = attr.path.single_ident();
    if (!ident) return std::nullopt;
    std::string name = mb::ident_string(*ident);
    // `#[unsafe(link_section = ".x")]` gives `link_section`, which the whitelist accepts;
    // `#[unsafe(no_mangle)]` gives `no_mangle`, which it refuses. A bare `#[unsafe]` has no name.
    if (name != "unsafe") return name;
    // `#[unsafe(...)]`: the name of the one meta item inside the wrapper.
    if (attr.args_kind != mb::AttrArgs::Delimited) return std::nullopt;
    auto meta = mb::parse_meta(attr.args);
    if (!meta.ok()) return std::nullopt;
    const mb::TokenTree* inner = meta.value().path.single_ident();
    if (!inner) return std::nullopt;
    return mb::ident_string(*inner);
}

mb::Status check_attr_whitelist(const std::vector<mb::Attribute>& attrs, WhiteListCaller caller) {
    for (const mb::Attribute& attr : attrs) {
        std::optional<std::string> name = get_attr_name(attr);
        if (name && std::find(whitelist.begin(), whitelist.end(), *name) != whitelist.end()) continue;
        return mb::Error::spanning(attr.start(), attr.end(), std::string(whitelist_message(caller)));
    }
    return mb::success();
}

SplitAttrs extract_cfgs(std::vector<mb::Attribute> attrs) {
    SplitAttrs split;
    // `attrs` is the function's own copy, so moving out of it leaves the caller's attributes whole
    // for printing again.
    for (mb::Attribute& attr : attrs) (eq(attr, "cfg") ? split.cfgs : split.not_cfgs).push_back(std::move(attr));
    return split;
}

bool is_lint_level(const mb::TokenTree* ident) {
    static constexpr std::array<std::string_view, 5> levels = {"allow", "warn", "deny", "forbid", "expect"};
    return ident && !ident->raw() && std::find(levels.begin(), levels.end(), ident->text()) != levels.end();
}

mb::TokenStream expect_as_allow(const mb::TokenStream& meta) {
    mb::TokenStream out = meta;
    if (out.empty()) return out;
    mb::TokenTree& head = out.front();
    if (mb::is_ident(head, "expect")) {
        head = mb::make_ident("allow", head.span);
    } else if (mb::is_group(head, mb::Delimiter::None) && out.size() == 1) {
        head = mb::regroup(head, expect_as_allow(head.stream()));
    }
    return out;
}

std::vector<mb::Attribute> for_generated_copy(std::vector<mb::Attribute> attrs) {
    for (mb::Attribute& a : attrs) {
        if (a.style != mb::AttrStyle::Outer || !mb::is_group(a.tokens.back(), mb::Delimiter::Bracket)) continue;
        const mb::TokenTree* id = a.path.single_ident();
        if (!id || !mb::is_ident(*id, "expect")) continue;
        // The path's one segment and its tokens, and the same in the bracket group.
        a.path.tokens = expect_as_allow(a.path.tokens);
        a.path.segments.front() = mb::make_ident("allow", id->span);
        a.tokens.back() = mb::regroup(a.tokens.back(), expect_as_allow(a.tokens.back().stream()));
    }
    return attrs;
}

TrampolineAttrs trampoline_attrs(const mb::ItemFn& f) {
    SplitAttrs split = extract_cfgs(for_generated_copy(f.attrs));
    return TrampolineAttrs{mb::to_tokens(std::move(split.cfgs)), mb::to_tokens(std::move(split.not_cfgs))};
}

bool plain_signature(const mb::ItemFn& f) {
    const mb::Signature& s = f.sig;
    // Parameters, return type and `unsafe` are left to the caller, because the attributes differ
    // on them.
    return !s.constness && f.vis.inherited() && s.abi.empty() && !s.generics.has_params && !s.where_clause &&
           !s.variadic;
}

bool is_never(const std::optional<mb::Type>& output) { return output && output->kind == mb::TypeKind::Never; }

bool returns_nothing_never_or_unit(const std::optional<mb::Type>& output) {
    // Judges the type as written, since a macro sees tokens and not resolved types: an alias of
    // `()` is refused.
    return !output || output->kind == mb::TypeKind::Never || output->kind == mb::TypeKind::Unit;
}

mb::Error ItemSpan::error(std::string_view message) const {
    return mb::Error::spanning(start, end, std::string(message));
}

mb::Error error_at_call_site(std::string_view message) {
    return mb::Error::at(mb::Span::call_site(), std::string(message));
}

mb::Status check_no_arguments(const mb::TokenStream& args) {
    if (!args.empty()) return error_at_call_site(msg::no_arguments);
    return mb::success();
}

mb::Result<mb::TokenTree> new_name(const mb::TokenTree& ident, std::string_view attr) {
    if (ident.raw()) {
        return mb::Error::at(ident.span, mb::format(msg::raw_name, attr));
    }
    return mb::checked_ident("__tolvane_" + ident.text());
}

mb::Result<mb::TokenTree> trampoline_name(const mb::TokenTree& new_name) {
    return mb::checked_ident(new_name.text() + "_trampoline");
}

} // namespace tolvane
