#pragma once
// CDialogBuilder: builds a control tree from a layout in the skin archive (or from
// markup given directly, starting with '<').

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "ui/Control.h"
#include "ui/Notify.h"

namespace ui {

class CPaintManagerUI;

// A parsed layout, kept by the builder so it can build the same tree again.
class CMarkup {
public:
    CMarkup();
    ~CMarkup();
    bool IsValid() const;
    bool Load(std::u16string_view xmlOrFile);
    struct Impl;
    Impl* GetImpl() const { return m_impl.get(); }

private:
    std::unique_ptr<Impl> m_impl;
};

class CDialogBuilder {
public:
    CDialogBuilder();
    ~CDialogBuilder();

    // Builds the tree of xml (a path in the archive or markup). With a manager, the
    // layout's fonts and defaults are added to it; a layout's window attributes apply
    // only while the manager has no tree yet. Returns the root control, added to parent
    // when one is given; null when the layout is missing or holds no control.
    CControlUI* Create(const char16_t* xml, const char16_t* type = nullptr, IDialogBuilderCallback* callback = nullptr,
                       CPaintManagerUI* manager = nullptr, CControlUI* parent = nullptr);
    // Builds again from the layout loaded before.
    CControlUI* Create(IDialogBuilderCallback* callback = nullptr, CPaintManagerUI* manager = nullptr,
                       CControlUI* parent = nullptr);
    CMarkup* GetMarkup() { return &m_markup; }

private:
    struct Context;
    CMarkup m_markup;
};

// The control of a layout element name ("Button", "VerticalLayout", ...), null for a
// name the toolkit does not know.
CControlUI* CreateBuiltinControl(std::u16string_view elementName);

}  // namespace ui
