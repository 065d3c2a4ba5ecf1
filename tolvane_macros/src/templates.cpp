#include "templates.hpp"

#include <array>

namespace tolvane::templates {

using mb::Hole;
using mb::Template;

const Template& trampoline() {
    static const Template t(R"(
        #cfgs
        #attrs
        #[doc(hidden)]
        #[export_name = #export]
        pub unsafe extern "C" fn #tramp() {
            #body
        }
        #f
    )",
                            {{"cfgs"}, {"attrs"}, {"export"}, {"tramp"}, {"body"}, {"f"}});
    return t;
}

const Template& resource_call() {
    static const Template t(R"(
        #[allow(static_mut_refs)]
        #name(#(#resource_args),*)
    )",
                            {{"name"}, {"resource_args", Hole::List}});
    return t;
}

const Template& default_handler_call() {
    static const Template t(R"(
        extern crate core;
        const SCB_ICSR: *const u32 = 0xE000_ED04 as *const u32;
        let irqn = unsafe { (core::ptr::read_volatile(SCB_ICSR) & 0x1FF) as i16 - 16 };
        #name(irqn)
    )",
                            {{"name"}});
    return t;
}

const Template& hard_fault_stub() {
    // The stub is emitted whatever the user's `cfg` attributes say.
    static const Template t(R"(
        #[doc(hidden)]
        #[export_name = "_HardFault"]
        unsafe extern "C" fn #tramp() {}
        #[export_name = "HardFault"]
        #[cfg_attr(target_os = "none", link_section = ".HardFault.user")]
        #f
    )",
                            {{"tramp"}, {"f"}});
    return t;
}

const Template& hard_fault() {
    static const Template t(R"(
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
                            {{"cfgs"}, {"attrs"}, {"tramp"}, {"name"}, {"f"}, {"entry"}, {"body"}, {"exit"}});
    return t;
}

const Template& pre_init() {
    // The body group as written: braces, statements and all.
    static const Template t(R"(
        #[export_name = "__pre_init"]
        #[allow(missing_docs)]
        #attrs
        pub unsafe fn #ident() #body
    )",
                            {{"attrs"}, {"ident"}, {"body"}});
    return t;
}

const Template& resource_argument() {
    static const Template t("#cfgs { #attrs static mut #name: #ty = #init; unsafe { &mut #name } }",
                            {{"cfgs"}, {"attrs"}, {"name"}, {"ty"}, {"init"}});
    return t;
}

const Template& exception_assertion() {
    static const Template t("const _: () = { let _ = ::tolvane::Exception::#ident; };", {{"ident"}});
    return t;
}

const Template& exception_marker() {
    static const Template t("{ ::tolvane::exception::#ident; }", {{"ident"}});
    return t;
}

const Template& interrupt_marker() {
    static const Template t("{ interrupt::#ident; }", {{"ident"}});
    return t;
}

std::span<const Named> all() {
    static constexpr std::array<Named, 10> list = {{
        {"trampoline", trampoline},
        {"resource_call", resource_call},
        {"default_handler_call", default_handler_call},
        {"hard_fault_stub", hard_fault_stub},
        {"hard_fault", hard_fault},
        {"pre_init", pre_init},
        {"resource_argument", resource_argument},
        {"exception_assertion", exception_assertion},
        {"exception_marker", exception_marker},
        {"interrupt_marker", interrupt_marker},
    }};
    return list;
}

} // namespace tolvane::templates
