// The syntax layer on a large body of real code nobody here wrote: every `.rs` file
// of the Rust standard library's sources (`library/`, the vendored crates included).
//
// Each file is lexed; each item is parsed, also the items nested in inline modules,
// impls, traits and extern blocks, and printed back, which must give the same
// tokens with the same spans; each function body goes through the statement parser
// and must print back the same; each free function with a body goes through the
// `#[asm_cfg]` rewrite, whose result must read back with the function's visibility
// and signature unchanged. Items written in syntax that
// only a nightly compiler accepts are recognised by their leading words, counted
// and passed over.
//
// The sources are taken from $RUST_LIBRARY_SOURCES, else from the library folder
// that Debian's rust-web-src installs. Without them the test is skipped (exit 77).
#include "lib.hpp"

#include "macro_bridge/syntax_item.hpp"
#include "macro_bridge/lexer.hpp"
#include "macro_bridge/printer.hpp"
#include "macro_bridge/syntax_fn.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <utility>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* default_root = "/usr/lib/rustlib/src/rust/library";
constexpr std::size_t max_reported = 40;

struct Counts {
    std::size_t files = 0;
    std::size_t vendored = 0;  // of them under vendor/
    std::size_t top_items = 0;
    std::size_t nested_items = 0;
    std::size_t functions = 0;  // with a body
    std::size_t wrapped = 0;    // free functions through `#[asm_cfg]`
    std::map<std::string, std::size_t> excluded;  // nightly-only items, by form
    std::vector<std::string> failures;

    void add(const Counts& o) {
        files += o.files;
        vendored += o.vendored;
        top_items += o.top_items;
        nested_items += o.nested_items;
        functions += o.functions;
        wrapped += o.wrapped;
        for (const auto& [form, n] : o.excluded) excluded[form] += n;
        failures.insert(failures.end(), o.failures.begin(), o.failures.end());
    }
};

std::string shorten(std::string s, std::size_t n = 160) {
    if (s.size() > n) s = s.substr(0, n) + " ...";
    return s;
}

// Where an item is written: what it may hold differs a little.
enum class Scope { Module, Impl, Trait, Extern };

// The form of a nightly-only item at `c` (after its attributes and visibility), or
// none. Recognised precisely by its leading words:
// - `macro name` (declarative macros 2.0), `macro` being reserved in every edition;
// - `const trait`, `const unsafe trait`, `const impl` (const traits);
// - `default` before `fn`, `unsafe`, `const`, `type`, `async`, `extern` or `impl`
//   (specialization), where `default` cannot start a stable item.
std::optional<std::string> nightly_form(mb::Cursor c) {
    if (c.peek_ident("macro") && c.peek_any_ident(1)) return "`macro` item (declarative macros 2.0)";
    if (c.peek_ident("const")) {
        if (c.peek_ident("trait", 1) || (c.peek_ident("unsafe", 1) && c.peek_ident("trait", 2)))
            return "`const trait` (const traits)";
        if (c.peek_ident("impl", 1)) return "`const impl` (const traits)";
    }
    if (c.peek_ident("default")) {
        for (const char* next : {"fn", "unsafe", "const", "type", "async", "extern", "impl"}) {
            if (c.peek_ident(next, 1)) return "`default` item (specialization)";
        }
    }
    return std::nullopt;
}

// Past the outer attributes and visibility at `c`.
mb::Cursor after_attrs_and_vis(mb::Cursor c) {
    if (!mb::parse_outer_attributes(c).ok()) return c;
    if (!mb::parse_visibility(c).ok()) return c;
    return c;
}

// Moves past an item that is passed over: up to its first `;` or brace group
// outside angle brackets (`->` and `=>` close none).
void skip_item(mb::Cursor& c) {
    std::size_t depth = 0;
    while (!c.eof()) {
        if (c.peek_op("->") || c.peek_op("=>")) {
            c.bump(2);
            continue;
        }
        if (mb::is_punct(*c, '<')) ++depth;
        if (mb::is_punct(*c, '>') && depth > 0) --depth;
        const bool end = depth == 0 && (mb::is_punct(*c, ';') || mb::is_group(*c, mb::Delimiter::Brace));
        c.bump();
        if (end) return;
    }
}

class FileCheck {
public:
    FileCheck(const fs::path& path, std::string_view rel, Counts& counts)
        : path_(path), rel_(rel), counts_(counts) {}

    void run() {
        std::ifstream in(path_, std::ios::binary);
        source_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ++counts_.files;
        if (rel_.starts_with("vendor/")) ++counts_.vendored;
        std::string_view text = source_;
        if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
        auto lexed = mb::lex(text, &table_);
        text_ = text;
        if (!lexed.ok()) return fail(lexed.error().start(), "lexing: " + lexed.error().message());
        tokens_ = std::move(lexed).value();
        mb::Cursor c(tokens_);
        if (!mb::parse_inner_attributes(c).ok()) return fail(c.span(), "inner attributes of the file");
        items(c, Scope::Module, true);
    }

private:
    std::size_t line_of(mb::Span s) const {
        if (s.index == 0 || s.index >= table_.ranges.size()) return 0;
        const std::size_t at = table_.ranges[s.index].begin;
        return 1 + static_cast<std::size_t>(std::count(text_.begin(), text_.begin() + at, '\n'));
    }

    void fail(mb::Span at, const std::string& what) {
        counts_.failures.push_back(std::string(rel_) + ":" + std::to_string(line_of(at)) + ": " + what);
    }

    // The items from `c` to the end of its scope.
    void items(mb::Cursor c, Scope scope, bool top) {
        while (!c.eof()) {
            const mb::Cursor start = c;
            if (auto form = nightly_form(after_attrs_and_vis(c))) {
                skip_item(c);
                ++counts_.excluded[*form];
                continue;
            }
            auto parsed = mb::parse_item(c);
            if (!parsed.ok()) {
                // Where the item parser stops, the rest of this scope cannot be told apart.
                const mb::Error& e = parsed.error();
                fail(e.start(), "item: " + e.message() + " in `" + shorten(mb::to_string(start.rest()), 100) + "`");
                return;
            }
            ++(top ? counts_.top_items : counts_.nested_items);
            const mb::Item& item = parsed.value();
            const mb::TokenStream written = start.until(c);
            const mb::TokenStream printed = mb::to_tokens(item);
            if (!mb::tokens_equal(written, printed, true)) {
                fail(start.span(), "printed item differs:\n    written: " + shorten(mb::to_string(written)) +
                                       "\n    printed: " + shorten(mb::to_string(printed)));
            }
            if (const mb::ItemFn* f = item.fn()) {
                function(*f, written.back(), scope == Scope::Module);
            } else {
                nested(std::get<mb::OtherItem>(item.node));
            }
        }
    }

    void nested(const mb::OtherItem& item) {
        std::optional<Scope> scope;
        switch (item.kind) {
        case mb::ItemKind::Mod: scope = Scope::Module; break;
        case mb::ItemKind::Impl: scope = Scope::Impl; break;
        case mb::ItemKind::Trait: scope = Scope::Trait; break;
        case mb::ItemKind::ExternBlock: scope = Scope::Extern; break;
        default: return;
        }
        const mb::TokenTree& body = item.tokens.back();
        if (!mb::is_group(body, mb::Delimiter::Brace)) return;  // `mod m;`
        mb::Cursor in = mb::Cursor::inside(body);
        if (!mb::parse_inner_attributes(in).ok()) return fail(in.span(), "inner attributes");
        items(in, *scope, false);
    }

    // `f`, whose body was written as `written`.
    void function(const mb::ItemFn& f, const mb::TokenTree& written, bool free) {
        ++counts_.functions;
        auto block = mb::parse_block(written);
        if (!block.ok()) {
            fail(block.error().start(), "statements: " + block.error().message());
        } else if (!mb::tokens_equal(mb::to_tokens(block.value()), {written}, true)) {
            fail(f.sig.ident.span, "printed body differs: " + shorten(mb::to_string(mb::to_tokens(block.value()))));
        }
        if (!free) return;
        ++counts_.wrapped;
        auto wrapped = ostrel::asm_cfg_wrap_fn(predicate(), f);
        if (!wrapped.ok()) return fail(f.sig.ident.span, "`#[asm_cfg]` failed: " + wrapped.error().message());
        const mb::ItemFn& out = wrapped.value();
        if (!mb::tokens_equal(mb::to_tokens(out.sig), mb::to_tokens(f.sig), true) ||
            !mb::tokens_equal(out.vis.tokens, f.vis.tokens, true)) {
            fail(f.sig.ident.span, "`#[asm_cfg]` changed the function: " + shorten(mb::to_string(mb::to_tokens(out))));
        }
    }

    static mb::Meta predicate() {
        static const mb::Meta meta = [] {
            auto tokens = mb::lex("target_os = \"none\"");
            return mb::parse_meta(tokens.value()).value();
        }();
        return meta;
    }

    const fs::path& path_;
    std::string_view rel_;
    Counts& counts_;
    std::string source_;
    std::string_view text_;
    mb::SpanTable table_;
    mb::TokenStream tokens_;
};

} // namespace

int main() {
    const char* env = std::getenv("RUST_LIBRARY_SOURCES");
    const fs::path root = env && *env ? fs::path(env) : fs::path(default_root);
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        std::printf("SKIPPED: no Rust library sources at %s (install Debian's rust-web-src, or set "
                    "RUST_LIBRARY_SOURCES to a `library` folder)\n",
                    root.c_str());
        return 77;
    }

    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::follow_directory_symlink, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        if (it->is_regular_file(ec) && it->path().extension() == ".rs") files.push_back(it->path());
    }
    if (ec) {
        std::printf("cannot read %s: %s\n", root.c_str(), ec.message().c_str());
        return 1;
    }
    if (files.empty()) {
        std::printf("SKIPPED: no .rs files under %s\n", root.c_str());
        return 77;
    }

    // Largest first, so that no worker is left with a big file at the end.
    std::vector<std::pair<std::uintmax_t, fs::path>> by_size;
    for (fs::path& f : files) by_size.emplace_back(fs::file_size(f, ec), std::move(f));
    std::sort(by_size.begin(), by_size.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    files.clear();
    for (auto& [size, f] : by_size) files.push_back(std::move(f));

    const unsigned workers = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    std::vector<Counts> per_worker(workers);
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w) {
        threads.emplace_back([&, w] {
            for (std::size_t i; (i = next.fetch_add(1)) < files.size();) {
                const std::string rel = fs::relative(files[i], root).string();
                try {
                    FileCheck(files[i], rel, per_worker[w]).run();
                } catch (const std::exception& e) {
                    per_worker[w].failures.push_back(rel + ": internal error: " + e.what());
                }
            }
        });
    }
    for (std::thread& t : threads) t.join();
    Counts total;
    for (const Counts& c : per_worker) total.add(c);
    std::sort(total.failures.begin(), total.failures.end());

    std::size_t excluded = 0;
    for (const auto& [form, n] : total.excluded) excluded += n;
    std::printf("library sources: %s\n", root.c_str());
    std::printf("files: %zu (%zu under vendor/); items: %zu top-level, %zu nested; functions with a body: "
                "%zu, of them free functions through #[asm_cfg]: %zu\n",
                total.files, total.vendored, total.top_items, total.nested_items, total.functions, total.wrapped);
    std::printf("nightly-only items passed over: %zu\n", excluded);
    for (const auto& [form, n] : total.excluded) std::printf("    %6zu  %s\n", n, form.c_str());
    if (total.failures.empty()) {
        std::printf("no failures\n");
        return 0;
    }
    std::printf("FAILURES: %zu\n", total.failures.size());
    for (std::size_t i = 0; i < total.failures.size() && i < max_reported; ++i)
        std::printf("  %s\n", total.failures[i].c_str());
    if (total.failures.size() > max_reported) std::printf("  ... and %zu more\n", total.failures.size() - max_reported);
    return 1;
}
