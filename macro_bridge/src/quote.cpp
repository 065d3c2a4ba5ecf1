#include "macro_bridge/quote.hpp"

#include "macro_bridge/lexer.hpp"

#include <optional>
#include <stdexcept>
#include <string>

namespace mb {

namespace {

class Expander {
public:
    explicit Expander(std::initializer_list<QuoteArg> args) : args_(args) {}

    void expand(const TokenStream& tmpl, TokenStream& out, std::optional<std::size_t> rep) {
        for (std::size_t i = 0; i < tmpl.size(); ++i) {
            const TokenTree& t = tmpl[i];
            if (is_punct(t, '#') && i + 1 < tmpl.size()) {
                const TokenTree& next = tmpl[i + 1];
                if (next.kind == TokenKind::Ident) {
                    const QuoteArg& a = find(next.text);
                    if (a.repeated && !rep) fail("`#" + next.text + "` is a list; use it inside #( )*");
                    const TokenStream& value = a.repeated ? a.items.at(*rep) : a.items.front();
                    extend(out, value);
                    ++i;
                    continue;
                }
                if (is_group(next, Delimiter::Parenthesis)) {
                    i += 2;
                    std::optional<TokenTree> sep;
                    if (i < tmpl.size() && tmpl[i].kind == TokenKind::Punct && !is_punct(tmpl[i], '*'))
                        sep = tmpl[i++];
                    if (i >= tmpl.size() || !is_punct(tmpl[i], '*')) fail("repetition without `*`");
                    repeat(next.stream(), sep, out);
                    continue;
                }
            }
            if (t.kind == TokenKind::Group) {
                TokenStream inner;
                expand(t.stream(), inner, rep);
                out.push_back(regroup(t, std::move(inner)));
                continue;
            }
            out.push_back(t);
            // Punctuation written right before a hole is not glued to what fills it.
            if (t.kind == TokenKind::Punct && starts_hole(tmpl, i + 1)) out.back().spacing = Spacing::Alone;
        }
    }

private:
    static bool starts_hole(const TokenStream& tmpl, std::size_t i) {
        return i + 1 < tmpl.size() && is_punct(tmpl[i], '#') &&
               (tmpl[i + 1].kind == TokenKind::Ident || is_group(tmpl[i + 1], Delimiter::Parenthesis));
    }

    [[noreturn]] static void fail(const std::string& why) { throw std::logic_error("template: " + why); }

    const QuoteArg& find(std::string_view name) const {
        for (const QuoteArg& a : args_)
            if (a.name == name) return a;
        fail("no value bound to `#" + std::string(name) + "`");
    }

    // The length shared by every list named inside `body`.
    void lists_in(const TokenStream& body, std::optional<std::size_t>& len) const {
        for (std::size_t i = 0; i < body.size(); ++i) {
            const TokenTree& t = body[i];
            if (is_punct(t, '#') && i + 1 < body.size() && body[i + 1].kind == TokenKind::Ident) {
                const QuoteArg& a = find(body[i + 1].text);
                if (a.repeated) {
                    if (len && *len != a.items.size()) fail("lists of different lengths in one repetition");
                    len = a.items.size();
                }
            } else if (t.kind == TokenKind::Group) {
                lists_in(t.stream(), len);
            }
        }
    }

    void repeat(const TokenStream& body, const std::optional<TokenTree>& sep, TokenStream& out) {
        std::optional<std::size_t> len;
        lists_in(body, len);
        if (!len) fail("repetition names no list");
        for (std::size_t k = 0; k < *len; ++k) {
            if (k > 0 && sep) {
                TokenTree s = *sep;
                s.spacing = Spacing::Alone;
                out.push_back(std::move(s));
            }
            expand(body, out, k);
        }
    }

    std::initializer_list<QuoteArg> args_;
};

} // namespace

TokenStream quote(std::string_view tmpl, std::initializer_list<QuoteArg> args) {
    auto lexed = lex(tmpl);
    if (!lexed.ok()) throw std::logic_error("template does not lex: " + lexed.error().message);
    TokenStream out;
    Expander(args).expand(lexed.value(), out, std::nullopt);
    return out;
}

} // namespace mb
