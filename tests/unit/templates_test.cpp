// Every template of both plug-ins is sound and instantiates: a fault in one fails
// here, not in a user's build.
#include "support.hpp"

#include "lib.hpp"
#include "templates.hpp"

#include "macro_bridge/quote.hpp"

#include <deque>
#include <string>
#include <vector>

namespace {

// Fills `t` with a distinct identifier for every stream hole and two for every list.
mb::Result<mb::TokenStream> fill_with_samples(const mb::Template& t) {
    std::deque<mb::TokenStream> streams;
    std::deque<std::vector<mb::TokenStream>> lists;
    std::vector<mb::Arg> args;
    for (const mb::Hole& h : t.holes()) {
        const std::string name = "sample_" + std::string(h.name);
        if (h.kind == mb::Hole::List) {
            lists.push_back({{mb::checked_ident(name + "_0").value()}, {mb::checked_ident(name + "_1").value()}});
            args.emplace_back(h.name, lists.back());
        } else {
            streams.push_back({mb::checked_ident(name).value()});
            args.emplace_back(h.name, streams.back());
        }
    }
    return t.fill(args);
}

template <class List>
void check_all(const List& list) {
    for (const auto& named : list) {
        SCOPED_TRACE(named.name);
        const mb::Template& t = named.get();
        EXPECT_EQ(t.fault(), std::nullopt);
        auto out = fill_with_samples(t);
        ASSERT_TRUE(out.ok()) << out.error().message();
        EXPECT_FALSE(out.value().empty());
        // Every hole's value is in the output.
        const std::string text = mb::to_string(out.value());
        for (const mb::Hole& h : t.holes())
            EXPECT_NE(text.find("sample_" + std::string(h.name)), std::string::npos) << h.name;
    }
}

TEST(Templates, EveryTemplateOfTheFirmwareAttributesInstantiates) {
    check_all(tolvane::templates::all());
}

TEST(Templates, EveryTemplateOfAsmCfgInstantiates) { check_all(ostrel::templates()); }

} // namespace
