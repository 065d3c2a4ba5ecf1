// The four attributes of the firmware runtime, one function each: the attribute's
// argument tokens and the item in, the replacement tokens (or a failure text) out.
#pragma once

#include "macro_bridge/wire.hpp"

namespace tolvane {

mb::MacroOutput entry(mb::TokenStream args, mb::TokenStream input);
mb::MacroOutput exception(mb::TokenStream args, mb::TokenStream input);
mb::MacroOutput interrupt(mb::TokenStream args, mb::TokenStream input);
mb::MacroOutput pre_init(mb::TokenStream args, mb::TokenStream input);

} // namespace tolvane
