/*
 * Expands templates written as token text, with `#name` for holes and `#( ... ),*` for
 * repetitions. The Template constructor lexes the text, checks it and counts the uses of each
 * hole; a Filler then binds arguments to the holes and writes the output, using those counts to
 * decide which values it may move. Faults are stored as text, the first one winning, and fill()
 * returns them as internal errors. Expansion starts only when the template and the bindings have
 * passed, so it looks up holes and repetition ends without testing the result.
 */
#include "macro_bridge/quote.hpp"

#include "macro_bridge/lexer.hpp"
#include "macro_bridge/messages.hpp"

#include <iterator>
#include <string>
#include <utility>

namespace mb {

namespace {

// `#[attr]` is no hole, since a group follows the `#`. `i` may lie past the last token, as
// expand() asks about the position after the current one.
bool is_hole(const TokenStream& ts, std::size_t i) {
    return i + 1 < ts.size() && is_punct(ts[i], '#') && ts[i + 1].kind() == TokenKind::Ident;
}

bool is_repetition(const TokenStream& ts, std::size_t i) {
    return i + 1 < ts.size() && is_punct(ts[i], '#') && is_group(ts[i + 1], Delimiter::Parenthesis);
}

// With `i` at the `#` of a repetition: the separator's index (or 0 without one)
// and the index of the `*`, or nothing when the `*` is missing.
std::optional<std::pair<std::size_t, std::size_t>> repetition_end(const TokenStream& ts, std::size_t i) {
    std::size_t at = i + 2;
    std::size_t sep = 0;
    // For `#( #x ),*` with the `#` at 0, the separator is at 2 and the `*` at 3; without the comma
    // the result is 0 and 2. A separator's index is at least 2, so 0 is free to mean none. A `*`
    // cannot be a separator, as it ends the repetition.
    if (at < ts.size() && ts[at].kind() == TokenKind::Punct && !is_punct(ts[at], '*')) sep = at++;
    if (at >= ts.size() || !is_punct(ts[at], '*')) return std::nullopt;
    return std::pair{sep, at};
}

} // namespace

Template::Template(std::string_view text, std::vector<Hole> holes) : holes_(std::move(holes)), uses_(holes_.size()) {
    Result<TokenStream> lexed = lex(text);
    if (!lexed.ok()) {
        fault_ = format(msg::template_does_not_lex, lexed.error().message());
        return;
    }
    tokens_ = std::move(lexed).value();
    for (std::size_t i = 0; i < holes_.size(); ++i) {
        // hole_index returns the first match, so the second hole of a repeated name gets an index
        // smaller than its own.
        if (hole_index(holes_[i].name) != i) fault_ = format(msg::hole_declared_twice, holes_[i].name);
    }
    check(tokens_, false);
    // Skipped after a fault, because check() then stops early and holes it did not reach would
    // wrongly count as unused.
    for (std::size_t i = 0; i < holes_.size() && !fault_; ++i) {
        if (uses_[i].count == 0) fault_ = format(msg::hole_not_used, holes_[i].name);
    }
}

// An unknown name gives holes_.size(), which must not be used as an index. Names in a template
// that passed check() are known.
std::size_t Template::hole_index(std::string_view name) const {
    for (std::size_t i = 0; i < holes_.size(); ++i) {
        if (holes_[i].name == name) return i;
    }
    return holes_.size();
}

// Walks the template by the same rules as expand(), and the two must stay in step. `in_repetition`
// is passed on into nested groups, so a list is accepted at any depth inside a repetition.
void Template::check(const TokenStream& body, bool in_repetition) {
    for (std::size_t i = 0; i < body.size() && !fault_; ++i) {
        if (is_hole(body, i)) {
            const std::size_t h = hole_index(body[i + 1].text());
            if (h == holes_.size()) {
                fault_ = format(msg::hole_not_declared, body[i + 1].text());
            } else if (holes_[h].kind == Hole::List && !in_repetition) {
                fault_ = format(msg::list_outside_repetition, body[i + 1].text());
            } else {
                ++uses_[h].count;
                uses_[h].in_repetition = uses_[h].in_repetition || in_repetition;
            }
            ++i;
        } else if (is_repetition(body, i)) {
            const auto end = repetition_end(body, i);
            if (!end) {
                fault_ = format(msg::repetition_without_star);
                return;
            }
            const TokenStream& inner = body[i + 1].stream();
            bool names_list = false;
            // Comparing the counts before and after the recursive check finds a list at any depth
            // of the body, nested repetitions included.
            const std::vector<Use> before = uses_;
            check(inner, true);
            for (std::size_t k = 0; k < holes_.size(); ++k) {
                if (holes_[k].kind == Hole::List && uses_[k].count > before[k].count) names_list = true;
            }
            // The lists decide how many rounds there are, so `#( a )*` has no length and is
            // refused.
            if (!names_list && !fault_) fault_ = format(msg::repetition_without_list);
            // Continues from the `*`, so the separator is not taken for ordinary template text.
            i = end->second;
        } else if (body[i].kind() == TokenKind::Group) {
            check(body[i].stream(), in_repetition);
        }
    }
}

// One fill of a template: the argument bound to each hole, and the expansion.
class Filler {
public:
    Filler(const Template& t, std::span<const Arg> args) : t_(t), bound_(t.holes_.size(), nullptr) {
        for (const Arg& a : args) {
            const std::size_t h = t.hole_index(a.name_);
            if (h == t.holes_.size()) {
                fail(format(msg::no_such_hole, a.name_));
            } else if (bound_[h]) {
                fail(format(msg::hole_bound_twice, a.name_));
            } else if ((t.holes_[h].kind == Hole::List) != (a.kind_ == Hole::List)) {
                // Only list against non-list is a mismatch, so a single tree may fill a stream
                // hole.
                fail(format(a.kind_ == Hole::List ? msg::list_for_stream : msg::stream_for_list, a.name_));
            } else {
                // A pointer to the caller's argument is kept, so the arguments must live until
                // run() has returned; fill() does both in one expression.
                bound_[h] = &a;
            }
        }
        for (std::size_t h = 0; h < bound_.size(); ++h) {
            if (!bound_[h]) fail(format(msg::hole_unbound, t.holes_[h].name));
        }
    }

    // Expansion may move the arguments' contents away and a second run would miss them, so only an
    // expiring Filler can run.
    Result<TokenStream> run() && {
        TokenStream out;
        if (!fault_) expand(t_.tokens_, out, std::nullopt);
        if (fault_) return Error::internal(format(msg::template_fault, *fault_));
        return out;
    }

private:
    void fail(std::string why) {
        // Later faults are dropped: a misspelt argument is reported as unknown, and not as the
        // unbound hole it also causes.
        if (!fault_) fault_ = std::move(why);
    }

    // Whether the value of hole `h` goes into the output by moving: bound as an
    // rvalue and used once, outside repetitions for a stream, in one for a list.
    bool moves(std::size_t h) const {
        const Template::Use& use = t_.uses_[h];
        // A stream named once inside a repetition is still written in each round, so moving it
        // would leave the later rounds without its tokens.
        return bound_[h]->movable_ && use.count == 1 &&
               (t_.holes_[h].kind == Hole::List || !use.in_repetition);
    }

    static void append(TokenStream& out, const TokenStream& value, bool move) {
        if (move) {
            auto& source = const_cast<TokenStream&>(value);
            out.insert(out.end(), std::make_move_iterator(source.begin()), std::make_move_iterator(source.end()));
        } else {
            out.insert(out.end(), value.begin(), value.end());
        }
    }

    void put(std::size_t h, TokenStream& out, std::optional<std::size_t> rep) {
        const Arg& a = *bound_[h];
        const bool move = moves(h);
        if (a.kind_ == Arg::Tree) {
            const auto& t = *static_cast<const TokenTree*>(a.value_);
            if (move) out.push_back(std::move(const_cast<TokenTree&>(t)));
            else out.push_back(t);
        } else if (a.kind_ == Hole::Stream) {
            append(out, *static_cast<const TokenStream*>(a.value_), move);
        } else {
            // `rep` has a value here, because check() refuses a list outside a repetition.
            append(out, (*static_cast<const std::vector<TokenStream>*>(a.value_))[*rep], move);
        }
    }

    // The length shared by every list named inside `body`.
    void lists_in(const TokenStream& body, std::optional<std::size_t>& len) {
        for (std::size_t i = 0; i < body.size(); ++i) {
            if (is_hole(body, i)) {
                const std::size_t h = t_.hole_index(body[i + 1].text());
                if (t_.holes_[h].kind != Hole::List) continue;
                const std::size_t n = static_cast<const std::vector<TokenStream>*>(bound_[h]->value_)->size();
                // Lists in nested groups and repetitions are compared too, so lengths 2 and 3
                // anywhere in one body are a fault.
                if (len && *len != n) fail(format(msg::list_lengths_differ));
                len = n;
            } else if (body[i].kind() == TokenKind::Group) {
                lists_in(body[i].stream(), len);
            }
        }
    }

    void expand(const TokenStream& tmpl, TokenStream& out, std::optional<std::size_t> rep) {
        for (std::size_t i = 0; i < tmpl.size() && !fault_; ++i) {
            const TokenTree& t = tmpl[i];
            if (is_hole(tmpl, i)) {
                put(t_.hole_index(tmpl[i + 1].text()), out, rep);
                ++i;
                continue;
            }
            if (is_repetition(tmpl, i)) {
                const auto [sep, star] = *repetition_end(tmpl, i);
                const TokenStream& body = tmpl[i + 1].stream();
                std::optional<std::size_t> len;
                // When lengths differ this sets the fault and the loop below runs no round, so `k`
                // is a valid index into every list of the body.
                lists_in(body, len);
                for (std::size_t k = 0; k < len.value_or(0) && !fault_; ++k) {
                    // The separator goes before each round but the first: three items give `a , b
                    // , c`, one item gives no comma, and empty lists give nothing at all.
                    if (k > 0 && sep != 0) {
                        out.push_back(tmpl[sep]);
                        // In `),*` the comma was lexed as Joint because the `*` follows it, and
                        // that `*` is not part of the output.
                        out.back().set_spacing(Spacing::Alone);
                    }
                    expand(body, out, k);
                }
                i = star;
                continue;
            }
            if (t.kind() == TokenKind::Group) {
                TokenStream inner;
                // `rep` is passed on, so in `#( f(#x) )*` the hole inside the parentheses still
                // finds its round's element.
                expand(t.stream(), inner, rep);
                out.push_back(regroup(t, std::move(inner)));
                continue;
            }
            out.push_back(t);
            // Punctuation written right before a hole is not glued to what fills it.
            if (t.kind() == TokenKind::Punct && (is_hole(tmpl, i + 1) || is_repetition(tmpl, i + 1)))
                out.back().set_spacing(Spacing::Alone);
        }
    }

    const Template& t_;
    std::vector<const Arg*> bound_;
    std::optional<std::string> fault_;
};

Result<TokenStream> Template::fill(std::span<const Arg> args) const {
    // The constructor returns no result, so a faulty template first shows its fault when it is
    // filled.
    if (fault_) return Error::internal(format(msg::template_fault, *fault_));
    return Filler(*this, args).run();
}

} // namespace mb
