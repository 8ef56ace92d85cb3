#pragma once
// The requests of the automation server, run on the UI thread, and the helpers they
// share: reading arguments, naming windows and controls, building responses.

#include <string>

#include <nlohmann/json.hpp>

#include "platform/window.h"
#include "ui/Geometry.h"

namespace ui {
class CControlUI;
class CPaintManagerUI;
}  // namespace ui

namespace ui::automation {

using json = nlohmann::json;

// Class of the server's own message-only window, which no listing shows.
inline constexpr const char* kRelayClass = "TessalyAutomationRelay";

bool IsKnownOp(const std::string& op);
// Runs a request whose op is known. *injected tells the caller that input is queued and
// should be handled before the answer goes out.
json Execute(const json& request, bool* injected);

json Failure(const std::string& error);
json Success();

// Optional fields keep *out when absent; a field of the wrong type is an error.
bool ReadString(const json& request, const char* key, bool required, std::string* out, std::string* error);
bool ReadInt(const json& request, const char* key, bool required, int* out, std::string* error);

// The window named by "window" (a handle) or "class" and "title"; without either, the
// window that has the keyboard focus.
bool ResolveWindow(const json& request, plat::HWND* hwnd, std::string* error);
// As above, for a window the toolkit draws.
bool ResolveToolkitWindow(const json& request, plat::HWND* hwnd, CPaintManagerUI** manager, std::string* error);
// The nth control (0 first) of that name in tree order, root included.
CControlUI* FindNamedControl(CPaintManagerUI* manager, const std::string& name, int nth, std::string* error);

// Enabled only when every ancestor is too, as hit testing has it.
bool IsEffectivelyEnabled(const CControlUI* control);
// The part of the control its ancestors leave on screen: its rectangle cut by the area
// each container paints and hit-tests its children in (a scrolled list cuts rows off).
RECT VisibleRect(const CControlUI* control);
// The nearest ancestor that cuts pt out of the control, null when none does.
const CControlUI* ClippingAncestor(const CControlUI* control, POINT pt);

uint64_t HandleValue(plat::HWND hwnd);
std::string Utf8(const std::u16string& text);

// The requests, by op.
json ListWindows(const json& request);
json DumpTree(const json& request);
json Click(const json& request, bool* injected);
json Mouse(const json& request, bool* injected);
json TypeText(const json& request, bool* injected);
json PressKey(const json& request, bool* injected);
json Paste(const json& request, bool* injected);
json CloseWindow(const json& request, bool* injected);
json CaptureFrame(const json& request);

}  // namespace ui::automation
