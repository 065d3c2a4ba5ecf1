// The C entry-point convention that every exported macro goes through.
#include "macro_bridge/bridge.hpp"

#include "macro_bridge/messages.hpp"
#include "macro_bridge/wire.hpp"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace mb {

namespace {

// Copies `bytes` into a malloc'ed buffer owned by the caller; on failure leaves `out`
// empty, which the Rust side reports.
void hand_over(const void* bytes, std::size_t len, mb_buffer* out) noexcept {
    auto* data = static_cast<std::uint8_t*>(std::malloc(len == 0 ? 1 : len));
    if (!data) return;
    std::memcpy(data, bytes, len);
    out->data = data;
    out->len = len;
}

// The answer when not even a failure text could be built.
void hand_over_out_of_memory(mb_buffer* out) noexcept {
    constexpr std::string_view text = msg::out_of_memory;
    std::uint8_t bytes[1 + 4 + text.size()];
    bytes[0] = 1;
    for (int k = 0; k < 4; ++k) bytes[1 + k] = static_cast<std::uint8_t>((text.size() >> (8 * k)) & 0xff);
    std::memcpy(bytes + 5, text.data(), text.size());
    hand_over(bytes, sizeof bytes, out);
}

// The compiler's groups, fetched through the Rust side's loader.
class CompilerGroups final : public GroupSource {
public:
    CompilerGroups(mb_load_fn load, void* ctx) : load_(load), ctx_(ctx) {}

    TokenStream load(std::uint32_t handle) const override {
        if (fault_) return {};
        const std::uint8_t* data = nullptr;
        std::size_t len = 0;
        if (load_ == nullptr || !load_(ctx_, handle, &data, &len)) {
            fault_ = Error::at(Span::call_site(),
                               format(msg::malformed_input, format(msg::no_such_group, std::to_string(handle))));
            return {};
        }
        Result<TokenStream> ts = decode_stream(data, len, this);
        if (!ts.ok()) {
            fault_ = std::move(ts).error();
            return {};
        }
        return std::move(ts).value();
    }

    bool has_loader() const { return load_ != nullptr; }

    // The first fault met while loading, if any.
    const std::optional<Error>& fault() const { return fault_; }

private:
    mb_load_fn load_;
    void* ctx_;
    mutable std::optional<Error> fault_;
};

MacroResult expand(MacroFn fn, const std::uint8_t* args, std::size_t args_len, const std::uint8_t* input,
                   std::size_t input_len, const CompilerGroups& groups) {
    // Without a loader, no group can be a reference.
    const GroupSource* source = groups.has_loader() ? &groups : nullptr;
    MB_TRY(a, decode_stream(args, args_len, source));
    MB_TRY(i, decode_stream(input, input_len, source));
    MacroResult result = fn(std::move(a), std::move(i));
    // The result stands only if every group the macro looked into arrived.
    if (groups.fault()) return *groups.fault();
    return result;
}

// The result's encoding, or the encoding of the internal failure that prevented it.
std::string answer(const MacroResult& result) {
    Result<std::string> bytes = encode_answer(result);
    if (bytes.ok()) return std::move(bytes).value();
    return std::move(encode_answer(std::move(bytes).error())).value();
}

} // namespace

void run_macro(MacroFn fn, const std::uint8_t* args, std::size_t args_len, const std::uint8_t* input,
               std::size_t input_len, mb_load_fn load, void* ctx, mb_buffer* out) noexcept {
    if (!out) return;
    out->data = nullptr;
    out->len = 0;
    // No exception may cross into the Rust side: what escapes the macro (an
    // allocation that failed, a bug) ends the expansion with a failure text.
    try {
        std::string bytes;
        try {
            const CompilerGroups groups(load, ctx);
            bytes = answer(expand(fn, args, args_len, input, input_len, groups));
        } catch (const std::exception& e) {
            bytes = answer(Error::internal(e.what()));
        } catch (...) {
            bytes = answer(Error::internal(msg::unknown_exception));
        }
        hand_over(bytes.data(), bytes.size(), out);
    } catch (...) {
        hand_over_out_of_memory(out);
    }
}

} // namespace mb

extern "C" void mb_buffer_free(std::uint8_t* data) { std::free(data); }
