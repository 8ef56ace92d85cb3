#pragma once
// The ATK objects that stand for the toolkit's: one GObject per exposed object, made on
// first use, answering every question by asking the toolkit. Each object's type carries
// exactly the interfaces its kind has (a button acts, a label has text, a field is
// editable), since readers decide what to read by the interfaces an object offers.

#include <atk/atk.h>

#include <string>
#include <unordered_map>

#include "ui/accessibility/Bridge.h"

namespace ui::accessibility::atk {

class ObjectTable {
public:
    explicit ObjectTable(Toolkit* toolkit) : m_toolkit(toolkit) {}
    ~ObjectTable();
    ObjectTable(const ObjectTable&) = delete;
    ObjectTable& operator=(const ObjectTable&) = delete;

    Toolkit* GetToolkit() const { return m_toolkit; }
    // The object of an id, made when first asked for; null for an id the toolkit does not
    // know. Borrowed: the table holds it until the id is forgotten.
    AtkObject* Object(NodeId id);
    // Only an object already made, else null.
    AtkObject* Existing(NodeId id) const;
    // The id is gone: its object answers as defunct from now on and the table lets it go.
    void Forget(NodeId id);

private:
    Toolkit* m_toolkit;
    std::unordered_map<NodeId, AtkObject*> m_objects;
};

// The table the objects ask; null while no bridge is up.
ObjectTable* Table();
void SetTable(ObjectTable* table);

// The id an object stands for, 0 for a defunct one or another kind of object.
NodeId IdOf(gconstpointer object);
// ATK's counterpart of one of our states, ATK_STATE_INVALID for none.
AtkStateType AtkState(uint32_t state);

// Interface set-up functions (AtkInterfaces.cpp), as GInterfaceInfo takes them.
void InitComponent(gpointer iface, gpointer data);
void InitAction(gpointer iface, gpointer data);
void InitText(gpointer iface, gpointer data);
void InitEditableText(gpointer iface, gpointer data);
void InitValue(gpointer iface, gpointer data);

}  // namespace ui::accessibility::atk
