/*
 * Shows how the drive is divided into a public and a private share and runs the repartitioning.
 * The two fill methods set the slider and labels from the current sizes and leave the OK button
 * disabled. Moving the slider goes through SplitByPercent, stores m_llNewPrivateSize and enables
 * the button. OnPartitionBtnCommand sends that size to the device, and OnPartitionResult undoes
 * the locked state it left behind.
 */
#include "app/conversions.h"
#include "app/log.h"
#include "app/texts.h"
#include "device/DeviceConstants.h"
#include "device/DeviceMessages.h"
#include "dialogs/MessageDlg.h"
#include "mainwnd/MainWnd.h"
#include "platform/time.h"
#include "ui/Progress.h"

namespace {

constexpr int kLowestPercent = 5;
constexpr int kHighestPercent = 95;
constexpr uint32_t kResultSettleMs = 3000;

// Passes a null control through as null, so callers can hand over the result of Find directly and
// test once.
ui::CSliderUI* SliderOf(ui::CControlUI* control) {
    return control ? static_cast<ui::CSliderUI*>(control->GetInterface(u"Slider")) : nullptr;
}

// Division first, then the product, truncated toward zero.
int PercentOf(int64_t part, int64_t total) {
    // The order shows in the result: 29 of 100 gives 0.29 * 100, which is just under 29 in a
    // double and becomes 28. The total must not be 0; both callers settle that case first.
    return static_cast<int>(static_cast<double>(part) / static_cast<double>(total) * 100);
}

}  // namespace

CMainWnd::PartitionSplit CMainWnd::SplitByPercent(int percent, int64_t total) {
    PartitionSplit split{percent, 0, 0};
    // The percent is limited before the bytes are worked out: 97 becomes 95, and 2 becomes 5.
    if (split.percent < kLowestPercent) {
        split.percent = kLowestPercent;
    } else if (split.percent > kHighestPercent) {
        split.percent = kHighestPercent;
    }
    split.publicBytes = static_cast<int64_t>(static_cast<double>(split.percent) / 100 * static_cast<double>(total));
    // Taken as the remainder, so rounding in the public share can't make the two miss the total.
    // For 75 percent of 8000000000 bytes, public is 6000000000 and private 2000000000. The
    // corrections below keep that sum.
    split.privateBytes = total - split.publicBytes;
    if (split.publicBytes < MIN_PARTITION_BYTES) {
        split.publicBytes = MIN_PARTITION_BYTES;
        split.privateBytes = total - MIN_PARTITION_BYTES;
    }
    // After the public rule, so on a drive below 1 GiB the private minimum wins.
    if (split.privateBytes < MIN_PARTITION_BYTES) {
        split.privateBytes = MIN_PARTITION_BYTES;
        split.publicBytes = total - MIN_PARTITION_BYTES;
    }
    return split;
}

int CMainWnd::SliderPositionByVolumes(int64_t publicBytes, int64_t total) {
    // With no volumes at all both sizes are 0, and this return also keeps 0 / 0 out of PercentOf.
    // The two ends show as 1 and 99; in between, 3 of 8 gives 37.
    if (publicBytes == 0) return 1;
    if (publicBytes == total) return 99;
    return PercentOf(publicBytes, total);
}

int CMainWnd::SliderPositionByCapacity(int64_t publicBytes, int64_t total, int minimum) {
    // An unknown total puts the slider at its lowest value instead of dividing by 0.
    if (total == 0) return minimum;
    return PercentOf(publicBytes, total);
}

void CMainWnd::FillManagerByVolumes() {
    // The paths read at start-up predate the unlock that brought the private volume: a
    // locked drive lists its public volume only, and that path was taken as the private one.
    m_FingerModuleHandle.FindDevice(FIND_VOLUMES);
    int64_t pub = m_FingerModuleHandle.GetPublicDiskSize();
    int64_t priv = m_FingerModuleHandle.GetPrivateDiskSize();
    // Set before the slider and labels, which are worked out from it, and used again by
    // OnPartitionSliderChanged.
    m_llDiskTotal = pub + priv;
    if (ui::CControlUI* total = Find(u"lab_total_disk")) total->SetText(FormatSize(m_llDiskTotal).c_str());
    // Stays disabled until the slider moves, so a partition can't be started from here before
    // m_llNewPrivateSize has been chosen.
    if (ui::CControlUI* ok = Find(u"btn_operator_udisk")) ok->SetEnabled(false);
    FillUserRows();
    if (ui::CSliderUI* slider = SliderOf(Find(u"slider_operator_size"))) {
        slider->SetValue(SliderPositionByVolumes(pub, m_llDiskTotal));
    }
    if (ui::CControlUI* label = Find(u"lab_pub_disk")) label->SetText(FormatSize(pub).c_str());
    if (ui::CControlUI* label = Find(u"lab_pir_disk")) label->SetText(FormatSize(m_llDiskTotal - pub).c_str());
    ShowPage(m_pOperatorZhiwen);
}

void CMainWnd::FillManagerByCapacity() {
    if (ui::CControlUI* total = Find(u"lab_total_disk")) total->SetText(FormatSize(m_llDiskTotal).c_str());
    if (ui::CControlUI* ok = Find(u"btn_operator_udisk")) ok->SetEnabled(false);
    FillUserRows();
    int64_t pub = m_FingerModuleHandle.GetPublicDiskSize();
    ui::CSliderUI* slider = SliderOf(Find(u"slider_operator_size"));
    if (slider) slider->SetValue(SliderPositionByCapacity(pub, m_llDiskTotal, slider->GetMinValue()));
    // Nothing is known to divide: both shares show as empty.
    int64_t shownPublic = m_llDiskTotal == 0 ? 0 : pub;
    if (ui::CControlUI* label = Find(u"lab_pub_disk")) label->SetText(FormatSize(shownPublic).c_str());
    // The private share is what the total leaves, not a size read from the device.
    if (ui::CControlUI* label = Find(u"lab_pir_disk")) label->SetText(FormatSize(m_llDiskTotal - shownPublic).c_str());
    ShowPage(m_pOperatorZhiwen);
}

void CMainWnd::OnPartitionSliderChanged(ui::CControlUI* control) {
    ui::CSliderUI* slider = SliderOf(control);
    if (!slider) return;
    PartitionSplit split = SplitByPercent(slider->GetValue(), m_llDiskTotal);
    // Puts the slider back when the percent was limited. A share raised to the minimum size
    // changes the labels but not the slider.
    if (split.percent != slider->GetValue()) slider->SetValue(split.percent);
    m_llNewPrivateSize = split.privateBytes;
    if (ui::CControlUI* label = Find(u"lab_pub_disk")) label->SetText(FormatSize(split.publicBytes).c_str());
    if (ui::CControlUI* label = Find(u"lab_pir_disk")) label->SetText(FormatSize(m_llNewPrivateSize).c_str());
    if (ui::CControlUI* ok = Find(u"btn_operator_udisk")) {
        ok->SetEnabled(true);
        ok->SetText(LoadLocalText(u"SetTextOK").c_str());
    }
}

void CMainWnd::OnPartitionBtnCommand() {
    ui::CDuiString prompt;
    prompt.Format(u"%s\n%s", LoadLocalText(u"MessageBoxPartitionPrompts").c_str(),
                  LoadLocalText(u"MessageBoxPartitionPrompts1").c_str());
    // Any answer other than 1 leaves the running command and the controls untouched.
    if (ShowMessageDlg(m_hWnd, prompt.GetData(), MSGDLG_QUESTION, nullptr) != 1) return;
    FinishRunningCommand();
    // Set before the command starts: while it is true, OnRemovalCheckTimer puts its check off, so
    // a drive that vanishes during the work isn't taken as pulled out.
    m_bPartitionRunning = true;
    m_FingerModuleHandle.CreateHiddenPartitionCmd(REQ_CREATE_PARTITION, m_llNewPrivateSize);
    std::u16string working = LoadLocalText(u"SetTextPartition");
    if (ui::CControlUI* ok = Find(u"btn_operator_udisk")) {
        ok->SetEnabled(false);
        ok->SetText(working.c_str());
    }
    m_hProgressDlg = ShowProgressDlg(m_hWnd, working.c_str());
    // The window takes no input until OnPartitionResult enables it again.
    plat::EnableWindow(m_hWnd, false);
}

void CMainWnd::OnPartitionResult(int status) {
    plat::Sleep(kResultSettleMs);
    // A failure is reported twice: first its cause in a dialog, then the general text in the
    // progress window.
    if (status != 0) OnShowDoOperatorError(status);
    std::u16string result =
        LoadLocalText(status != 0 ? u"MessageBoxCreateHiddenPartitionError" : u"MessageBoxPartitionSuccess");
    // Must be sent, not posted: the pointer leads into the local result, and SendMessage returns
    // after the receiver has handled it.
    plat::SendMessage(m_hProgressDlg, WM_PROGRESS_UPDATE, 0, reinterpret_cast<plat::LPARAM>(result.c_str()));
    plat::EnableWindow(m_hWnd, true);
    if (ui::CControlUI* ok = Find(u"btn_operator_udisk")) {
        ok->SetEnabled(true);
        ok->SetText(LoadLocalText(u"SetTextOK").c_str());
    }
    m_FingerModuleHandle.RescanDisks();
    // Cleared after the rescan call, so removal checks stay put off until then.
    m_bPartitionRunning = false;
}
