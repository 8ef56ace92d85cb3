#pragma once
// Notifications from controls to their window, and the small interfaces windows
// implement: notify sink, message filter, builder callback, text query.

#include <cstdint>

#include "platform/window.h"
#include "ui/DuiString.h"
#include "ui/Geometry.h"

namespace ui {

class CControlUI;

struct TNotifyUI {
    CDuiString sType;  // "click", "textchanged", "itemselect", "valuechanged", ...
    CDuiString sVirtualWnd;
    CControlUI* pSender = nullptr;
    uint64_t dwTimestamp = 0;
    POINT ptMouse;
    plat::WPARAM wParam = 0;
    plat::LPARAM lParam = 0;
};

class INotifyUI {
public:
    virtual void Notify(TNotifyUI& msg) = 0;

protected:
    ~INotifyUI() = default;
};

class IMessageFilterUI {
public:
    virtual plat::LRESULT MessageHandler(plat::UINT uMsg, plat::WPARAM wParam, plat::LPARAM lParam, bool& bHandled) = 0;

protected:
    ~IMessageFilterUI() = default;
};

// Makes controls for element names the toolkit does not know; null skips the element.
class IDialogBuilderCallback {
public:
    virtual CControlUI* CreateControl(const char16_t* pstrClass) = 0;

protected:
    ~IDialogBuilderCallback() = default;
};

// Texts a layout refers to by id; null keeps the layout's own text.
class IQueryControlText {
public:
    virtual const char16_t* QueryControlText(const char16_t* lpstrId, const char16_t* lpstrType) = 0;

protected:
    ~IQueryControlText() = default;
};

// Dispatches notifications; a window answers the ones it knows in Notify.
class CNotifyPump {
public:
    virtual ~CNotifyPump() = default;
    // True when something handled the notification.
    virtual bool NotifyPump(TNotifyUI& msg);

protected:
    virtual void OnClick(TNotifyUI&) {}
};

}  // namespace ui
