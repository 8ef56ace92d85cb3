#pragma once
// What the device service keeps from the window, for the tests that check what it holds
// there or set up what a starter would leave: references into one service, which it must
// outlive.

#include <cstdint>
#include <string>
#include <vector>

#include "device/FingerModuleHandle.h"

struct FingerModuleHandleInternals {
    explicit FingerModuleHandleInternals(CFingerModuleHandle& service)
        : m_nCmdCode(service.m_nCmdCode),
          m_nRequestCode(service.m_nRequestCode),
          m_llPublicSize(service.m_llPublicSize),
          m_llPrivateSize(service.m_llPrivateSize),
          m_szPrivatePath(service.m_szPrivatePath),
          m_szPublicPath(service.m_szPublicPath),
          m_szAdminPwd(service.m_szAdminPwd),
          m_hNotifyWnd(service.m_hNotifyWnd),
          m_vecUsers(service.m_vecUsers),
          m_strNewPwd(service.m_strNewPwd),
          m_strVerifyPwd(service.m_strVerifyPwd) {}

    int& m_nCmdCode;
    int& m_nRequestCode;
    const int64_t& m_llPublicSize;
    const int64_t& m_llPrivateSize;
    char (&m_szPrivatePath)[256];
    char (&m_szPublicPath)[256];
    char (&m_szAdminPwd)[32];
    const plat::HWND& m_hNotifyWnd;
    const std::vector<_FingerPrint*>& m_vecUsers;
    std::string& m_strNewPwd;
    std::string& m_strVerifyPwd;
};
