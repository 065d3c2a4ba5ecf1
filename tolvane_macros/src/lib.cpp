// The C entry points that the plug-in's declaration table calls, in table order.
#include "attributes.hpp"

#include "macro_bridge/bridge.hpp"

MB_EXPORT_MACRO(tolvane_entry, tolvane::entry)
MB_EXPORT_MACRO(tolvane_exception, tolvane::exception)
MB_EXPORT_MACRO(tolvane_interrupt, tolvane::interrupt)
MB_EXPORT_MACRO(tolvane_pre_init, tolvane::pre_init)
