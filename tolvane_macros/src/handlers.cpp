#include "handlers.hpp"

#include "messages.hpp"
#include "resources.hpp"
#include "rules.hpp"

#include "templates.hpp"

#include <array>
#include <cstddef>
#include <string>

namespace tolvane {

namespace {

// One line of an assembly literal: a run of spaces, then the text as it stands in
// the literal's source (`\"` is an escaped quotation mark).
struct AsmLine {
    std::size_t indent;
    std::string_view text;
};

// The `HardFault` entry: a global Thumb function in its own executable section,
// with call-frame information for debuggers.
constexpr std::array<AsmLine, 7> asm_entry = {{
    {0, ".cfi_sections .debug_frame"},
    {24, R"(.section .HardFaultTrampoline, \"ax\")"},
    {24, ".global HardFault"},
    {24, ".type HardFault,%function"},
    {24, ".thumb_func"},
    {24, ".cfi_startproc"},
    {24, "HardFault:"},
}};

// Bit 2 of the exception-return value in `lr` tells which stack the processor
// pushed the frame to: clear, the main stack; set, the process stack. Its pointer
// goes to the trampoline in r0, its first argument.
constexpr std::array<AsmLine, 9> asm_body = {{
    {0, "mov r0, lr"},
    {28, "movs r1, #4"},
    {28, "tst r0, r1"},
    {28, "bne 0f"},
    {28, "mrs r0, MSP"},
    {28, "b _HardFault"},
    {24, "0:"},
    {28, "mrs r0, PSP"},
    {28, "b _HardFault"},
}};

constexpr std::array<AsmLine, 2> asm_exit = {{
    {0, ".cfi_endproc"},
    {24, ".size HardFault, . - HardFault"},
}};

// The string literal token whose source text is the lines joined by line feeds.
template <std::size_t N>
mb::Result<mb::TokenTree> asm_literal(const std::array<AsmLine, N>& lines) {
    std::string source = "\"";
    for (std::size_t i = 0; i < N; ++i) {
        if (i > 0) source += '\n';
        source.append(lines[i].indent, ' ');
        source += lines[i].text;
    }
    source += '"';
    return mb::make_literal(source);
}

bool default_handler_signature(const mb::ItemFn& f) {
    return plain_signature(f) && f.sig.inputs.size() == 1 && returns_nothing_never_or_unit(f.sig.output);
}

// A typed parameter whose type is written `&T`: no lifetime, no `mut`.
bool frame_parameter(const mb::FnArg& a) {
    return a.kind == mb::FnArgKind::Typed && a.ty && a.ty->kind == mb::TypeKind::Reference && !a.ty->ref_lifetime &&
           !a.ty->ref_mut;
}

bool hard_fault_signature(const mb::ItemFn& f, const HardFaultArgs& args) {
    const auto& inputs = f.sig.inputs;
    const bool params = args.trampoline ? inputs.size() == 1 && frame_parameter(inputs.front()) : inputs.empty();
    return plain_signature(f) && params && is_never(f.sig.output);
}

// Gives the user's function its new name; returns the trampoline's name.
mb::Result<mb::TokenTree> rename(mb::ItemFn& f) {
    MB_TRY(name, new_name(f.sig.ident, "#[exception]"));
    f.sig.ident = std::move(name);
    return trampoline_name(f.sig.ident);
}

} // namespace

mb::Result<mb::TokenStream> build_default_handler(mb::ItemFn f, ItemSpan fspan, std::string_view ident_s) {
    if (!default_handler_signature(f)) return fspan.error(msg::default_handler_signature);
    MB_TRY(name, new_name(f.sig.ident, "#[exception]"));
    f.sig.ident = std::move(name);
    MB_TRY(call, templates::default_handler_call().fill({{"name", f.sig.ident}}));
    return trampoline_and_handler(std::move(f), ident_s, std::move(call));
}

mb::Result<mb::TokenStream> build_hard_fault_handler(mb::ItemFn f, ItemSpan fspan, HardFaultArgs args) {
    if (!hard_fault_signature(f, args)) {
        return fspan.error(args.trampoline ? msg::hard_fault_signature : msg::hard_fault_no_trampoline_signature);
    }
    MB_TRY(tramp, rename(f));
    if (!args.trampoline) {
        return templates::hard_fault_stub().fill({{"tramp", std::move(tramp)}, {"f", mb::to_tokens(std::move(f))}});
    }
    MB_TRY(entry, asm_literal(asm_entry));
    MB_TRY(body, asm_literal(asm_body));
    MB_TRY(exit, asm_literal(asm_exit));
    TrampolineAttrs attrs = trampoline_attrs(f);
    mb::TokenTree name = f.sig.ident;
    return templates::hard_fault().fill({{"cfgs", std::move(attrs.cfgs)},
                                         {"attrs", std::move(attrs.others)},
                                         {"tramp", std::move(tramp)},
                                         {"name", std::move(name)},
                                         {"f", mb::to_tokens(std::move(f))},
                                         {"entry", std::move(entry)},
                                         {"body", std::move(body)},
                                         {"exit", std::move(exit)}});
}

} // namespace tolvane
