#pragma once
// What the toolkit and its accessibility module say to each other. The module
// (libtessaly_atk.so) is loaded only when an assistive technology asks for it, and it
// reaches the toolkit through these virtual interfaces alone, so it links nothing of
// ours and the executable exports nothing for it. Everything here runs on the UI thread
// unless it says otherwise. Texts are UTF-8; text offsets count characters (code points).

#include <cstdint>
#include <string>
#include <vector>

namespace ui::accessibility {

// Raised whenever the interfaces below change, so a stale module is refused.
inline constexpr int kBridgeVersion = 1;
// extern "C" BridgeFactory exported by the module under this name.
inline constexpr const char kBridgeFactoryName[] = "TessalyCreateAccessibilityBridge";

// 0 is no object; the application is always kApplicationId.
using NodeId = uint64_t;
inline constexpr NodeId kApplicationId = 1;

enum class Role {
    Application,
    Frame,
    Dialog,
    PushButton,
    Link,
    Label,
    Text,
    PasswordText,
    Slider,
    ProgressBar,
    List,
    ListItem,
};

namespace state {
inline constexpr uint32_t kShowing = 1u << 0;
inline constexpr uint32_t kVisible = 1u << 1;
inline constexpr uint32_t kEnabled = 1u << 2;
inline constexpr uint32_t kSensitive = 1u << 3;
inline constexpr uint32_t kFocusable = 1u << 4;
inline constexpr uint32_t kFocused = 1u << 5;
inline constexpr uint32_t kSelectable = 1u << 6;
inline constexpr uint32_t kSelected = 1u << 7;
inline constexpr uint32_t kEditable = 1u << 8;
inline constexpr uint32_t kSingleLine = 1u << 9;
inline constexpr uint32_t kMultiLine = 1u << 10;
inline constexpr uint32_t kActive = 1u << 11;
inline constexpr uint32_t kModal = 1u << 12;
inline constexpr uint32_t kReadOnly = 1u << 13;
inline constexpr uint32_t kIconified = 1u << 14;
inline constexpr int kCount = 15;
}  // namespace state

struct NodeInfo {
    NodeId parent = 0;
    int indexInParent = -1;
    Role role = Role::Label;
    std::string name;
    std::string description;
    uint32_t states = 0;
    bool hasText = false;   // the text interface
    bool hasValue = false;  // the value interface
    std::vector<std::string> actions;
};

// Screen pixels.
struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
};

struct ValueInfo {
    double current = 0, minimum = 0, maximum = 0, step = 1;
    bool settable = false;
};

// The toolkit's side, as the module sees it. Unknown or gone ids answer false, empty or 0.
class Toolkit {
public:
    virtual NodeId Application() = 0;
    virtual bool Describe(NodeId id, NodeInfo* info) = 0;
    virtual std::vector<NodeId> Children(NodeId id) = 0;
    virtual ScreenRect Extents(NodeId id) = 0;

    // The text interface. A password field answers one bullet per character.
    virtual std::string Text(NodeId id) = 0;
    virtual int CaretOffset(NodeId id) = 0;
    virtual bool Selection(NodeId id, int* start, int* end) = 0;
    virtual bool SetSelection(NodeId id, int start, int end) = 0;
    // Editing goes in as typing would: the field's limit, its window's character handling
    // and its filters apply.
    virtual bool InsertText(NodeId id, int position, const std::string& text) = 0;
    virtual bool DeleteText(NodeId id, int start, int end) = 0;
    virtual bool SetTextContents(NodeId id, const std::string& text) = 0;

    // Actions are carried out from the message loop after this returns: a handler may run
    // a modal window, and the caller must get its answer first.
    virtual bool DoAction(NodeId id, int index) = 0;
    virtual bool GetValue(NodeId id, ValueInfo* value) = 0;
    virtual bool SetValue(NodeId id, double value) = 0;
    virtual bool GrabFocus(NodeId id) = 0;

    // Any thread: have the UI thread call Bridge::Dispatch soon.
    virtual void RequestDispatch() = 0;

protected:
    ~Toolkit() = default;
};

enum class WindowEvent { Create, Destroy, Activate, Deactivate };

// The module's side, told of every change the toolkit sees, in an order that keeps a
// reader's copy of the tree right: removals first (from the end of each child list),
// then additions (from the start), then changes of the objects that stayed, states
// lost before states gained.
class Bridge {
public:
    virtual ~Bridge() = default;
    // Only the top of a new subtree is announced; its descendants are read on demand.
    virtual void ChildAdded(NodeId parent, int index, NodeId child) = 0;
    // Only the top of a subtree that goes is announced...
    virtual void ChildRemoved(NodeId parent, int index, NodeId child) = 0;
    // ...then every object of it is forgotten, after all removals: an id that comes back
    // in the same refresh is a new object.
    virtual void Forget(NodeId id) = 0;
    virtual void StateChanged(NodeId id, uint32_t state, bool on) = 0;
    virtual void NameChanged(NodeId id) = 0;
    virtual void DescriptionChanged(NodeId id) = 0;
    virtual void TextRemoved(NodeId id, int position, const std::string& text) = 0;
    virtual void TextInserted(NodeId id, int position, const std::string& text) = 0;
    virtual void CaretMoved(NodeId id, int offset) = 0;
    virtual void ValueChanged(NodeId id) = 0;
    virtual void Window(NodeId id, WindowEvent event) = 0;
    // Runs what the accessibility bus has brought (requests, replies) on this thread.
    virtual void Dispatch() = 0;
};

// Null when the module cannot serve: another version, no accessibility bus. With
// connect false the objects are built but nothing is registered on a bus (tests).
using BridgeFactory = Bridge* (*)(Toolkit* toolkit, int version, bool connect);

}  // namespace ui::accessibility
