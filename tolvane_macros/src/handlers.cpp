#include "handlers.hpp"

#include "messages.hpp"
#include "rules.hpp"

#include "macro_bridge/quote.hpp"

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
mb::TokenTree asm_literal(const std::array<AsmLine, N>& lines) {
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
    f.sig.ident = name;
    return trampoline_name(name);
}

} // namespace

mb::Result<mb::TokenStream> build_default_handler(mb::ItemFn f, ItemSpan fspan, std::string_view ident_s) {
    if (!default_handler_signature(f)) return fspan.error(msg::default_handler_signature);
    MB_TRY(tramp, rename(f));
    SplitAttrs split = extract_cfgs(for_generated_copy(f.attrs));
    return mb::quote(R"(
        #cfgs
        #attrs
        #[doc(hidden)]
        #[export_name = #export]
        pub unsafe extern "C" fn #tramp() {
            extern crate core;
            const SCB_ICSR: *const u32 = 0xE000_ED04 as *const u32;
            let irqn = unsafe { (core::ptr::read_volatile(SCB_ICSR) & 0x1FF) as i16 - 16 };
            #name(irqn)
        }
        #f
    )",
                     {{"cfgs", mb::print(split.cfgs)},
                      {"attrs", mb::print(split.not_cfgs)},
                      {"export", mb::make_string_literal(ident_s)},
                      {"tramp", tramp},
                      {"name", f.sig.ident},
                      {"f", mb::print(f)}});
}

mb::Result<mb::TokenStream> build_hard_fault_handler(mb::ItemFn f, ItemSpan fspan, HardFaultArgs args) {
    if (!hard_fault_signature(f, args)) {
        return fspan.error(args.trampoline ? msg::hard_fault_signature : msg::hard_fault_no_trampoline_signature);
    }
    MB_TRY(tramp, rename(f));
    if (!args.trampoline) {
        // The stub is emitted whatever the user's `cfg` attributes say.
        return mb::quote(R"(
            #[doc(hidden)]
            #[export_name = "_HardFault"]
            unsafe extern "C" fn #tramp() {}
            #[export_name = "HardFault"]
            #[cfg_attr(target_os = "none", link_section = ".HardFault.user")]
            #f
        )",
                         {{"tramp", tramp}, {"f", mb::print(f)}});
    }
    SplitAttrs split = extract_cfgs(for_generated_copy(f.attrs));
    return mb::quote(R"(
        #cfgs
        #attrs
        #[doc(hidden)]
        #[export_name = "_HardFault"]
        #[cfg_attr(target_os = "none", link_section = ".HardFault.user")]
        unsafe extern "C" fn #tramp(frame: &::tolvane::ExceptionFrame) {
            #name(frame)
        }
        #f
        core::arch::global_asm!(#entry, #body, #exit,);
    )",
                     {{"cfgs", mb::print(split.cfgs)},
                      {"attrs", mb::print(split.not_cfgs)},
                      {"tramp", tramp},
                      {"name", f.sig.ident},
                      {"f", mb::print(f)},
                      {"entry", asm_literal(asm_entry)},
                      {"body", asm_literal(asm_body)},
                      {"exit", asm_literal(asm_exit)}});
}

} // namespace tolvane
