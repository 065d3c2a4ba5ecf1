// What the compiler's token constructors accept, written out independently of the
// macros' own lexer: `Ident::new` / `Ident::new_raw`, `Punct::new` and the parse of
// a literal's source text into one `Literal` (an optional `-` before a number, then
// exactly one literal token, nothing around it).
//
// Non-ASCII identifiers are accepted only when every non-ASCII character is one of
// a few letters known to be identifier characters (the fuzz targets make no
// others); anything else counts as refused. This errs on the safe side: it never
// calls a token valid that the compiler refuses.
#pragma once

#include "tokens.hpp"

#include <string>
#include <string_view>

namespace fz {

// The non-ASCII letters the targets use in identifiers and literals.
inline constexpr std::string_view known_letters[] = {"é", "ñ", "ß", "δ", "Ж", "中", "文"};

bool valid_utf8(std::string_view s);
bool ident_ok(std::string_view text, bool raw);
bool punct_ok(char c);
bool literal_ok(std::string_view text);

// The first token (depth first) that no constructor accepts, as a message; empty
// when every token is acceptable.
std::string first_invalid(const Stream& ts);

} // namespace fz
