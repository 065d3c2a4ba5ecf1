// The four attributes of the firmware runtime, one function each: the attribute's
// argument tokens and the item in, the replacement tokens or an error out.
#pragma once

#include "macro_bridge/macro.hpp"

namespace tolvane {

mb::MacroResult entry(mb::TokenStream args, mb::TokenStream input);
mb::MacroResult exception(mb::TokenStream args, mb::TokenStream input);
mb::MacroResult interrupt(mb::TokenStream args, mb::TokenStream input);
mb::MacroResult pre_init(mb::TokenStream args, mb::TokenStream input);

} // namespace tolvane
