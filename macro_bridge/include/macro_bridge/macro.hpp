// What a macro is to the plug-ins: the attribute's argument tokens and the item in,
// the replacement tokens or an Error out. The bridge renders the Error (bridge.hpp).
#pragma once

#include "macro_bridge/error.hpp"
#include "macro_bridge/tokens.hpp"

namespace mb {

using MacroResult = Result<TokenStream>;
using MacroFn = MacroResult (*)(TokenStream args, TokenStream input);

} // namespace mb
