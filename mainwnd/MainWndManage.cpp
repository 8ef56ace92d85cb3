/*
 * Fills the management page's user list and carries out the buttons on its rows. FillUserRows
 * gives a row and its buttons the record's id as text, and HandleListOperator turns that text back
 * into a row position and a record. The rows and m_vecUsers both come from GetUserList, so the
 * user list is read afresh before a click is acted on. A delete takes the row and the record out
 * separately, while a rename rebuilds the page through ShowManagerArea.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/conversions.h"
#include "app/log.h"
#include "app/texts.h"
#include "device/DeviceConstants.h"
#include "mainwnd/MainWnd.h"
#include "platform/host.h"
#include "ui/DialogBuilder.h"

namespace {

constexpr int kOpenRowHeight = 100;
constexpr int kClosedRowHeight = 50;

const char16_t* const kRowButtons[] = {u"btn_listitem_more", u"btn_listitem_delete", u"btn_listitem_rename",
                                       u"btn_listitem_delete_txt", u"btn_listitem_rename_txt"};

// The id is read as a signed byte, so a stored 200 becomes "-56". IdOfText gives -56 back, and the
// comparisons cast record->id the same way; changing one side alone would break the match for ids
// above 127.
ui::CDuiString IdText(const _FingerPrint* record) {
    ui::CDuiString text;
    text.Format(u"%d", static_cast<int>(static_cast<int8_t>(record->id)));
    return text;
}

int8_t IdOfText(const ui::CDuiString& text) { return static_cast<int8_t>(std::atoi(WideToAnsi(text.str()).c_str())); }

}  // namespace

std::u16string CMainWnd::RecordName(const _FingerPrint* record) {
    const char* bytes = reinterpret_cast<const char*>(record->name);
    // A name that fills its array has no terminator, so the length is bounded by the array size.
    std::string name(bytes, strnlen(bytes, sizeof record->name));
    return AnsiToWide(name.c_str());
}

const char16_t* CMainWnd::ListItemLayout() {
    return IsChineseLanguage(plat::GetSystemDefaultLangID()) ? u"language/listitem_Chinese.xml"
                                                             : u"language/listitem_English.xml";
}

void CMainWnd::ShowManagerArea() {
    // Both fills end on the same page. The first adds the total up from the volumes found now, the
    // second takes m_llDiskTotal as it already stands.
    if (m_FingerModuleHandle.m_nAccessoryType == ACCESSORY_DEVICE_LIST) {
        FillManagerByVolumes();
    } else {
        FillManagerByCapacity();
    }
}

void CMainWnd::FillUserRows() {
    // Comes before the null test, so m_vecUsers is refreshed even when there is no list control to
    // fill.
    m_FingerModuleHandle.GetUserList(m_vecUsers);
    if (!m_pListZhiwen) return;
    m_pListZhiwen->RemoveAll();
    for (const _FingerPrint* record : m_vecUsers) {
        ui::CDialogBuilder builder;
        ui::CControlUI* row = builder.Create(ListItemLayout(), nullptr, this, &m_PaintManager, nullptr);
        // A layout that can't be built costs this row alone; the record stays in m_vecUsers.
        if (!row) continue;
        ui::CDuiString id = IdText(record);
        row->SetName(id);
        m_pListZhiwen->Add(row);
        // Rows share their control names, so the search has to start at this row and not at the
        // window.
        if (ui::CControlUI* label = m_PaintManager.FindSubControlByName(row, u"lab_listitem_name")) {
            label->SetText(RecordName(record).c_str());
        }
        for (const char16_t* name : kRowButtons) {
            if (ui::CControlUI* button = m_PaintManager.FindSubControlByName(row, name)) button->SetUserData(id);
        }
    }
}

void CMainWnd::HandleListOperator(ui::CControlUI* sender) {
    LOG_LINE("HandleListOperator Begin..");
    m_FingerModuleHandle.GetUserList(m_vecUsers);
    ui::CDuiString name = sender->GetName();
    // Name and id are taken before anything is done: a delete or rename removes the sender's row
    // from the list, and the sender isn't read after this.
    ui::CDuiString id = sender->GetUserData();
    // Looked up for this click, because positions shift when a row above is removed. -1 stops a
    // delete, while a rename needs just the id.
    int rowIndex = ListRowIndex(id);

    if (name == u"btn_listitem_more") {
        OnListItemMore(rowIndex);
    } else if ((name == u"btn_listitem_delete" || name == u"btn_listitem_delete_txt") && rowIndex != -1) {
        if (!OnListItemDelete(rowIndex, id)) return;  // a refusal logs no end line
    } else if (name == u"btn_listitem_rename" || name == u"btn_listitem_rename_txt") {
        OnListItemRename(id);
    }
    LOG_LINE("HandleListOperator end..");
}

int CMainWnd::ListRowIndex(const ui::CDuiString& id) const {
    for (int i = 0; m_pListZhiwen && i < m_pListZhiwen->GetCount(); ++i) {
        if (m_pListZhiwen->GetItemAt(i)->GetName() == id) return i;
    }
    return -1;
}

void CMainWnd::OnListItemMore(int rowIndex) {
    ui::CControlUI* row = rowIndex != -1 ? m_pListZhiwen->GetItemAt(rowIndex) : nullptr;
    // A missing row counts as height 0, which matches neither branch, so row isn't used when null.
    // A row of any height other than 50 or 100 is left alone.
    int height = row ? row->GetFixedHeight() : 0;
    if (height == kOpenRowHeight) {
        m_pListZhiwen->SelectItem(-1, false);
        row->SetFixedHeight(kClosedRowHeight);
    } else if (height == kClosedRowHeight) {
        m_pListZhiwen->SelectItem(rowIndex, true);
        row->SetFixedHeight(kOpenRowHeight);
    }
}

bool CMainWnd::OnListItemDelete(int rowIndex, const ui::CDuiString& id) {
    // The last user can't be deleted. This is the one case that returns false; a delete that fails
    // on the device still returns true.
    if (m_vecUsers.size() == 1) {
        ShowNotice(u"MessageBoxTheLasterUnableDelete");
        return false;
    }
    std::vector<_FingerPrint*> users = m_vecUsers;
    int8_t wanted = IdOfText(id);
    bool deleted = false;
    for (_FingerPrint* record : users) {
        if (static_cast<int8_t>(record->id) != wanted) continue;
        int r = m_FingerModuleHandle.DeleteUser(record);
        if (r == 0) {
            m_pListZhiwen->RemoveAt(rowIndex);
            deleted = true;
        } else if (r == -1) {
            break;
        } else {
            ShowNotice(u"MessageBoxDeleteAbnormity");
        }
    }
    if (deleted) {
        // Keeps m_vecUsers in step with the list without another GetUserList. The loop must end
        // after erase, which invalidates the iterator.
        for (auto it = m_vecUsers.begin(); it != m_vecUsers.end(); ++it) {
            if (static_cast<int8_t>((*it)->id) == wanted) {
                m_vecUsers.erase(it);
                break;
            }
        }
    }
    return true;
}

void CMainWnd::OnListItemRename(const ui::CDuiString& id) {
    std::vector<_FingerPrint*> users = m_vecUsers;
    int8_t wanted = IdOfText(id);
    for (_FingerPrint* record : users) {
        if (static_cast<int8_t>(record->id) == wanted) m_FingerModuleHandle.RenameUser(record);
    }
    // The new name shows whether or not it was changed.
    ShowManagerArea();
}
