/*
 * Builds errors that hold either diagnostics with spans or one failure text, and fills the `{}`
 * placeholders of message texts. Combining keeps the two forms apart: a failure replaces
 * diagnostics and absorbs whatever is added later.
 */
#include "macro_bridge/error.hpp"

#include "macro_bridge/messages.hpp"

namespace mb {

std::string detail::fill_placeholders(std::string_view text, const std::string_view* args, std::size_t n) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Without an argument left, `{}` is copied as it stands. Inserted arguments are not
        // scanned again.
        if (text[i] == '{' && i + 1 < text.size() && text[i + 1] == '}' && next < n) {
            out += args[next++];
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

Error Error::spanning(Span start, Span end, std::string message) {
    Error e;
    e.diagnostics_.push_back(Diagnostic{std::move(message), start, end});
    return e;
}

Error Error::failure(std::string text) {
    Error e;
    e.failure_ = std::move(text);
    return e;
}

Error Error::internal(std::string_view what) { return failure(format(msg::internal, what)); }

void Error::combine(Error other) {
    if (failure_) return;
    if (other.failure_) {
        *this = std::move(other);
        return;
    }
    for (Diagnostic& d : other.diagnostics_) diagnostics_.push_back(std::move(d));
}

} // namespace mb
