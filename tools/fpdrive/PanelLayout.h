#pragma once
// The panel's own layout markup, built into the tool: it needs no skin archive.

namespace fpdrive {

const char16_t* PanelLayout();

}  // namespace fpdrive
