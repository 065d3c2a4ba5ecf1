#include "driver.hpp"

#include "inputs.hpp"
#include "validity.hpp"
#include "wire.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fz {

namespace {

constexpr std::string_view interrupt_prefix = "`#[interrupt]` must be applied to a function: Error(\"";
constexpr std::string_view malformed_prefix = "malformed token buffer from the compiler: ";
constexpr std::string_view internal_prefix = "internal error in macro: ";

// The messages the syntax parser reports (those that can reach the failure text of
// `#[interrupt]`).
bool parser_message(std::string_view m) {
    return m.starts_with("expected ") || m.starts_with("unexpected end of input, expected ") ||
           m == "unexpected token" || m == "`...` must be the last parameter";
}

// The inside of the quotes of an error's debug form, unescaped; nothing when it is
// not escaped as the debug form escapes (`"` and `\` escaped, control characters
// as escapes).
bool unescape_debug(std::string_view s, std::string& out) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '"' || c < 0x20 || c == 0x7f) return false;
        if (c != '\\') {
            out += static_cast<char>(c);
            continue;
        }
        if (++i >= s.size()) return false;
        switch (s[i]) {
        case '"': case '\\': out += s[i]; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case '0': out += '\0'; break;
        case 'u': {
            const std::size_t close = s.find('}', i);
            if (i + 1 >= s.size() || s[i + 1] != '{' || close == std::string_view::npos) return false;
            i = close;
            out += '?';
            break;
        }
        default: return false;
        }
    }
    return true;
}

// Empty when `text` is a failure text that `failures` allows.
std::string judge_failure(Failures failures, std::string_view text) {
    switch (failures) {
    case Failures::None: break;
    case Failures::NotImplemented:
        if (text == "not implemented") return {};
        break;
    case Failures::NotAFunction: {
        if (!text.starts_with(interrupt_prefix) || !text.ends_with("\")")) break;
        std::string message;
        const std::string_view inside = text.substr(interrupt_prefix.size(), text.size() - interrupt_prefix.size() - 2);
        if (!unescape_debug(inside, message)) return "the parser's error is not in debug form";
        if (!parser_message(message)) return "the parser's error \"" + message + "\" is none of the parser's messages";
        return {};
    }
    }
    return "failure text that this attribute never ends with";
}

[[noreturn]] void finding(const char* target, const char* mode, const std::string& what, const std::string& args,
                          const std::string& item, const std::string& answer) {
    std::fprintf(stderr,
                 "\n==== fuzz finding in %s (%s input) ====\n%s\n-- arguments:\n%s\n-- item:\n%s\n-- answer:\n%s\n",
                 target, mode, what.c_str(), args.c_str(), item.c_str(), answer.c_str());
    std::abort();
}

struct Call {
    Decoded decoded;
};

// `groups`, when given, serves the groups of the inputs, and with it the span table
// grows as they are loaded.
Call call(fz_entry entry, const Bytes& args, const Bytes& input, SpanTable spans, bool check_tokens,
          Groups* groups = nullptr) {
    fz_buffer out{nullptr, 0};
    entry(args.data(), args.size(), input.data(), input.size(), groups ? &Groups::load : nullptr, groups, &out);
    if (groups) spans.size = groups->spans->next;
    Call c;
    c.decoded = decode_answer(out.data, out.len, spans, check_tokens, groups);
    if (out.data) mb_buffer_free(out.data);
    return c;
}

std::string answer_text(const Answer& a) { return a.failed ? "<failure> " + a.failure : to_text(a.tokens); }

// The checks shared by every mode once the answer has decoded.
std::string judge_answer(Failures failures, const Answer& a) {
    if (a.failed) {
        std::string bad = judge_failure(failures, a.failure);
        return bad.empty() ? bad : bad + ": " + a.failure;
    }
    if (auto message = compile_error_message(a.tokens); message && message->starts_with(malformed_prefix))
        return "well-formed input refused as malformed: " + *message;
    return {};
}

} // namespace

int run_attribute(const Target& target, const std::uint8_t* data, std::size_t size) {
    if (size == 0) return -1;
    const bool source = (data[0] & 1) == source_mode;
    const char* mode = source ? "source" : "token-tree";
    MacroInputs in;
    if (source) {
        const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
        FromSource s = from_source(text);
        if (!s.problem.empty()) finding(target.name, mode, s.problem, std::string(text), "", "");
        if (!s.inputs) return -1;
        in = std::move(*s.inputs);
    } else {
        in = from_program(data + 1, size - 1);
    }
    for (const Stream* s : {&in.args, &in.item}) {
        const std::string bad = first_invalid(*s);
        if (!bad.empty()) finding(target.name, mode, "the harness made the " + bad, to_text(in.args), to_text(in.item), "");
    }

    // As the Rust side sends them: one level, every group a reference, loaded when
    // the macro looks inside.
    SpanCounter counter;
    Groups groups{&counter, {}, {}};
    const Bytes args = encode_level(in.args, groups);
    const Bytes item = encode_level(in.item, groups);

    Call c = call(target.entry, args, item, SpanTable{counter.next}, true, &groups);
    if (!c.decoded.answer) finding(target.name, mode, c.decoded.problem, to_text(in.args), to_text(in.item), "");
    const std::string bad = judge_answer(target.failures, *c.decoded.answer);
    if (!bad.empty())
        finding(target.name, mode, bad, to_text(in.args), to_text(in.item), answer_text(*c.decoded.answer));
    return 0;
}

int run_wire(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return -1;
    const Target& target = targets[data[0] % std::size(targets)];
    const std::size_t args_len = std::min<std::size_t>(data[1] | data[2] << 8, size - 3);
    const Bytes args(data + 3, data + 3 + args_len);
    const Bytes item(data + 3 + args_len, data + size);

    const InputRead a = read_input(args.data(), args.size());
    const InputRead i = read_input(item.data(), item.size());
    const bool well_formed = a.well_formed && i.well_formed;
    const bool valid = well_formed && first_invalid(a.tokens).empty() && first_invalid(i.tokens).empty();
    std::set<std::uint32_t> spans{0};
    spans.insert(a.spans.begin(), a.spans.end());
    spans.insert(i.spans.begin(), i.spans.end());
    const auto text = [](const InputRead& r) { return r.well_formed ? to_text(r.tokens) : "<malformed>"; };

    Call c = call(target.entry, args, item, SpanTable{0, &spans}, valid);
    if (!c.decoded.answer) finding(target.name, "wire", c.decoded.problem, text(a), text(i), "");
    const Answer& answer = *c.decoded.answer;
    if (!well_formed) {
        // Refused at the call site, before any macro ran.
        const auto message = answer.failed ? std::nullopt : compile_error_message(answer.tokens);
        const bool refused = message && message->starts_with(malformed_prefix);
        if (!refused) finding(target.name, "wire", "malformed input not refused", text(a), text(i), answer_text(answer));
        return 0;
    }
    // The core takes the compiler's tokens as they come and checks the names it makes
    // from them: from tokens that no compiler makes (an identifier `Q\x03`) such a
    // name may end the expansion as an internal failure.
    if (!valid && answer.failed && answer.failure.starts_with(internal_prefix)) return -1;
    const std::string bad = judge_answer(target.failures, answer);
    if (!bad.empty()) finding(target.name, "wire", bad, text(a), text(i), answer_text(answer));
    return valid ? 0 : -1;
}

} // namespace fz
