// Writes the seed corpus of the fuzz targets from Rust files (the compile-test
// fixtures): every item that carries one of the attributes becomes, in the
// attribute's corpus, one source-text input and one byte-program input, and in the
// wire corpus its two encoded streams.
//
//   make_seeds <out dir> <file.rs>...
#include "driver.hpp"
#include "inputs.hpp"
#include "wire.hpp"

#include "macro_bridge/lexer.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

void write(const fs::path& path, const fz::Bytes& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Keeps one Rust file's text together with the span table filled while lexing it. `text` cuts
// source out by spans, so both must belong to the same file. `count` numbers the emitted items and
// so keeps their file names apart.
struct Seeder {
    fs::path out;
    std::string stem;
    std::string source;
    mb::SpanTable table;
    int count = 0;

    std::string text(mb::Span a, mb::Span b) const { return std::string(table.text(source, a, b)); }

    // The attribute named by `#[...]` at ts[i], when it is one of ours.
    const fz::Target* attribute(const mb::TokenStream& ts, std::size_t i) const {
        if (i + 1 >= ts.size() || !mb::is_punct(ts[i], '#') || !mb::is_group(ts[i + 1], mb::Delimiter::Bracket)) return nullptr;
        const mb::TokenStream& inside = ts[i + 1].stream();
        // Steps over a path's leading segments, three tokens each (a name and two colons). For
        // `a::b(x)` the tokens are a, :, :, b and the group, so k goes from 0 to 3 and `b` is
        // compared.
        std::size_t k = 0;
        while (k + 3 < inside.size() && inside[k + 1].kind() == mb::TokenKind::Punct && inside[k + 1].text() == ":") k += 3;
        if (k >= inside.size() || inside[k].kind() != mb::TokenKind::Ident) return nullptr;
        // emit turns the result into an index by pointer subtraction, so this must return the
        // address of an element of fz::targets itself, not of a copy.
        for (const fz::Target& t : fz::targets)
            if (inside[k].text() == t.name) return &t;
        return nullptr;
    }

    void walk(const mb::TokenStream& ts) {
        for (std::size_t i = 0; i < ts.size(); ++i) {
            // Descends before looking at this position, so items nested in modules or blocks are
            // found at any depth.
            if (ts[i].kind() == mb::TokenKind::Group) walk(ts[i].stream());
            const fz::Target* target = attribute(ts, i);
            if (!target) continue;
            const mb::TokenStream& attr = ts[i + 1].stream();
            std::string args;
            if (!attr.empty() && mb::is_group(attr.back(), mb::Delimiter::Parenthesis))
                args = text(attr.back().open, attr.back().close);
            // The item: up to its first brace group or `;`.
            std::size_t end = i + 2;
            while (end < ts.size() && !mb::is_group(ts[end], mb::Delimiter::Brace) && !mb::is_punct(ts[end], ';')) ++end;
            // Without a brace group or `;` the item has no end and is skipped. The search sees
            // this level's tokens only, so the `;` inside `[u8; 4]` does not end an item.
            if (i + 2 >= ts.size() || end >= ts.size()) continue;
            const std::string item = text(ts[i + 2].span, ts[end].span);
            const std::string seed_text = (args.empty() ? "" : args + " ") + item;
            emit(*target, seed_text);
        }
    }

    // The source seed is written and counted before the text is lexed, so an item that from_source
    // refuses still leaves that one file.
    void emit(const fz::Target& target, const std::string& seed_text) {
        const std::string name = stem + "_" + std::to_string(++count);
        fz::Bytes src{fz::source_mode};
        src.insert(src.end(), seed_text.begin(), seed_text.end());
        write(out / target.name / (name + "_source"), src);

        fz::FromSource lexed = fz::from_source(seed_text);
        if (!lexed.inputs) {
            std::cerr << "make_seeds: " << stem << ": an item does not lex\n";
            return;
        }
        fz::Bytes program{fz::program_mode};
        const fz::Bytes body = fz::to_program(*lexed.inputs);
        program.insert(program.end(), body.begin(), body.end());
        write(out / target.name / (name + "_tree"), program);

        // One counter serves both streams: the item's span numbers go on where those of the
        // arguments stop, so the two do not share numbers.
        fz::SpanCounter spans;
        const fz::Bytes args = fz::encode(lexed.inputs->args, spans);
        const fz::Bytes item = fz::encode(lexed.inputs->item, spans);
        const std::size_t selector = static_cast<std::size_t>(&target - fz::targets);
        // The header is the target's index, then the length of the argument stream, low byte
        // first: 300 becomes 44, 1. The item stream takes the rest.
        fz::Bytes wire{static_cast<std::uint8_t>(selector), static_cast<std::uint8_t>(args.size()),
                       static_cast<std::uint8_t>(args.size() >> 8)};
        wire.insert(wire.end(), args.begin(), args.end());
        wire.insert(wire.end(), item.begin(), item.end());
        write(out / "wire" / (std::string(target.name) + "_" + name), wire);
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: make_seeds <out dir> <file.rs>...\n";
        return 2;
    }
    int seeds = 0;
    for (int k = 2; k < argc; ++k) {
        std::ifstream in(argv[k], std::ios::binary);
        std::stringstream buf;
        buf << in.rdbuf();
        fs::path p(argv[k]);
        // The parent directory is part of the stem (`ui/entry.rs` gives `ui_entry`), so files of
        // the same name in differently named directories do not overwrite each other's seeds.
        Seeder s{argv[1], p.parent_path().filename().string() + "_" + p.stem().string(), buf.str(), {}, 0};
        auto lexed = mb::lex(s.source, &s.table);
        if (!lexed.ok()) {
            std::cerr << "make_seeds: " << argv[k] << " does not lex: " << lexed.error().message() << "\n";
            return 1;
        }
        s.walk(lexed.value());
        seeds += s.count;
    }
    std::printf("%d items\n", seeds);
    // A run that finds no item fails, even when every file lexed.
    return seeds > 0 ? 0 : 1;
}
