// Every text the core reports, spelled once: the lexer's, the parsers' and the
// bridge's. `{}` marks where format() puts an argument.
#pragma once

#include "macro_bridge/error.hpp"

#include <string_view>

namespace mb::msg {

// What a parser found missing, as `expected` words it.
namespace what {
// These words are arguments, not messages: they take the place of `{}` in `expected` or
// `unexpected_end`, so they carry neither "expected" nor an article. `type` ends up as "expected
// type".
inline constexpr std::string_view identifier = "identifier";
inline constexpr std::string_view expression = "expression";
inline constexpr std::string_view type = "type";
inline constexpr std::string_view pattern = "pattern";
inline constexpr std::string_view statement = "statement";
inline constexpr std::string_view item = "item";
inline constexpr std::string_view literal = "literal";
inline constexpr std::string_view parentheses = "parentheses";
inline constexpr std::string_view square_brackets = "square brackets";
inline constexpr std::string_view curly_braces = "curly braces";
// Backticks mark text to be typed literally; kinds of syntax are named without them.
inline constexpr std::string_view semi_or_curly_braces = "`;` or curly braces";
inline constexpr std::string_view macro_arguments = "delimited macro arguments";
inline constexpr std::string_view hash = "`#`";
inline constexpr std::string_view colon = "`:`";
inline constexpr std::string_view comma = "`,`";
inline constexpr std::string_view eq = "`=`";
inline constexpr std::string_view semi = "`;`";
inline constexpr std::string_view closing_angle = "`>`";
inline constexpr std::string_view comma_or_paren = "`,` or `)`";
inline constexpr std::string_view fn_keyword = "`fn`";
inline constexpr std::string_view static_keyword = "`static`";
} // namespace what

// Parsers.
inline constexpr Message<1> expected = "expected {}";
// The number in `Message<N>` is how many `{}` the text holds, so the two change together. With
// `what::type` this reads "unexpected end of input, expected type".
inline constexpr Message<1> unexpected_end = "unexpected end of input, expected {}";
inline constexpr Message<0> unexpected_token = "unexpected token";
// `is_keyword` is true for `_` as well, so a parser has to test for `_` before keywords to report
// this text rather than the next one.
inline constexpr Message<0> found_underscore = "expected identifier, found `_`";
// The backticks are part of the text and the argument is the bare word: `fn` gives "found keyword
// `fn`".
inline constexpr Message<1> found_keyword = "expected identifier, found keyword `{}`";
// `$crate` (from a macro_rules expansion) names a crate in a path, nothing else.
inline constexpr Message<0> found_dollar_crate = "expected identifier, found reserved identifier `$crate`";
inline constexpr Message<0> variadic_not_last = "`...` must be the last parameter";
inline constexpr Message<0> variadic_not_param = "expected parameter, found variadic `...`";

// Lexer.
inline constexpr Message<1> unexpected_closing_delimiter = "unexpected closing delimiter `{}`";
inline constexpr Message<0> unclosed_delimiter = "unclosed delimiter";
inline constexpr Message<0> unterminated_block_comment = "unterminated block comment";
inline constexpr Message<0> unknown_start_of_token = "unknown start of token";
inline constexpr Message<0> unterminated_raw_string = "unterminated raw string";
inline constexpr Message<0> unterminated_byte_literal = "unterminated byte literal";
inline constexpr Message<0> unterminated_string = "unterminated string literal";
inline constexpr Message<0> unterminated_char = "unterminated character literal";
// Not the lexer's alone: `checked_ident` reports it for names made at run time.
inline constexpr Message<1> cannot_be_raw = "`{}` cannot be a raw identifier";
inline constexpr Message<0> empty_char = "empty character literal";
// Counts code points, not bytes: `'é'` is two bytes in UTF-8 but a single character.
inline constexpr Message<0> char_too_long = "character literal may only contain one codepoint";
inline constexpr Message<0> char_must_be_escaped = "character constant must be escaped";
// In Rust the digit 2 in `0b12` is such a case, as is the 8 in `0o18` for the next message.
inline constexpr Message<0> invalid_digit_base_2 = "invalid digit for a base 2 literal";
inline constexpr Message<0> invalid_digit_base_8 = "invalid digit for a base 8 literal";
// For a prefix with nothing after it, such as `0x`.
inline constexpr Message<0> no_digits = "no valid digits found for number";
// For a number that breaks off after its exponent mark, such as `1e` or `1e+`.
inline constexpr Message<0> no_exponent_digits = "expected at least one digit in exponent";
// A bare CR is a carriage return with no line feed after it.
inline constexpr Message<0> bare_cr = "bare CR not allowed in a literal";
inline constexpr Message<0> non_ascii_in_byte_literal = "non-ASCII character in byte literal";
// A C string ends at its first null, so one inside would cut it short.
inline constexpr Message<0> nul_in_c_string = "null characters in C string literals are not supported";
inline constexpr Message<0> unknown_escape = "unknown character escape";
inline constexpr Message<0> bad_numeric_escape = "invalid character in numeric character escape";
// In a Rust string or character, `\x` reaches only to `\x7f`; byte literals take the full range up
// to `\xff`.
inline constexpr Message<0> hex_escape_out_of_range = "out of range hex escape";
inline constexpr Message<0> unicode_escape_in_bytes = "unicode escape in byte string";
inline constexpr Message<0> incorrect_unicode_escape = "incorrect unicode escape sequence";
inline constexpr Message<0> unicode_escape_bad_start = "invalid start of unicode escape";
inline constexpr Message<0> unicode_escape_bad_char = "invalid character in unicode escape";
inline constexpr Message<0> overlong_unicode_escape = "overlong unicode escape";
inline constexpr Message<0> unterminated_unicode_escape = "unterminated unicode escape";
inline constexpr Message<0> empty_unicode_escape = "empty unicode escape";
inline constexpr Message<0> invalid_unicode_escape = "invalid unicode character escape";

// Tokens made at run time (internal failures).
inline constexpr Message<1> not_an_identifier = "`{}` is no identifier";
// `make_literal` fills in the text it refused.
inline constexpr Message<1> not_a_literal = "`{}` is no literal";

// Templates: what is wrong with one (internal failures, "template: " and the fault).
inline constexpr Message<1> template_fault = "template: {}";
// Meant to be nested: inside `template_fault`, with a lexer message as its argument, it reads
// "template: does not lex: unclosed delimiter".
inline constexpr Message<1> template_does_not_lex = "does not lex: {}";
// The `#` belongs to the text, so the argument is the hole's bare name: `ty` gives "`#ty` is
// declared twice".
inline constexpr Message<1> hole_declared_twice = "`#{}` is declared twice";
inline constexpr Message<1> hole_not_used = "`#{}` is declared but not used";
inline constexpr Message<1> hole_not_declared = "`#{}` is not declared";
inline constexpr Message<1> list_outside_repetition = "`#{}` is a list; use it inside #( )*";
inline constexpr Message<0> repetition_without_star = "repetition without `*`";
// The length of a list sets the number of rounds, so without one a repetition has no count.
inline constexpr Message<0> repetition_without_list = "repetition names no list";
inline constexpr Message<1> no_such_hole = "`#{}` is no hole of the template";
inline constexpr Message<1> hole_bound_twice = "`#{}` is bound twice";
// This and the next message are the two directions of one mismatch: a list given where a single
// stream belongs, and a single stream where a list belongs.
inline constexpr Message<1> list_for_stream = "`#{}` is bound to a list";
inline constexpr Message<1> stream_for_list = "`#{}` needs a list";
inline constexpr Message<1> hole_unbound = "no value bound to `#{}`";
// Lists in one repetition advance together, so lengths of 2 and 3 would leave the third round
// without a value.
inline constexpr Message<0> list_lengths_differ = "lists of different lengths in one repetition";

// The bridge.
inline constexpr Message<1> malformed_input = "malformed token buffer from the compiler: {}";
inline constexpr Message<1> no_such_group = "no group {} to load";
inline constexpr Message<1> internal = "internal error in macro: {}";
// Spelled out in full rather than built from `internal`, so it can be reported without formatting
// a new string once memory has run out. Keep its prefix the same as that of `internal`.
inline constexpr std::string_view out_of_memory = "internal error in macro: out of memory";
inline constexpr std::string_view unknown_exception = "unknown exception";
// `Writer::finish` returns this when a token count or text length exceeded 4294967295, the largest
// value the format's u32 can hold.
inline constexpr std::string_view too_long_to_encode = "token stream too long to encode";

} // namespace mb::msg
