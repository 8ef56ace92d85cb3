/*
 * Supplies the panel's complete interface as one UTF-16 string literal, which
 * PanelWindow::GetSkinFile hands to the toolkit as the skin. The literal has static storage, so
 * the pointer stays valid for the whole run and nobody frees it. PanelButton elements are built by
 * PanelWindow::CreateControl. The control names are a contract with PanelWindow, which looks them
 * up to fill labels, colour buttons and recognise clicks. It skips a name it can't find, so a
 * control renamed only here still appears but is no longer updated, without an error.
 */
#include "tools/fpdrive/PanelLayout.h"

namespace fpdrive {

// Value labels are named after what they show; PanelWindow fills them.
const char16_t* PanelLayout() {
    // The XML declaration must be the first thing in the text, so it follows the opening
    // parenthesis directly. The PanelButton defaults repeat the kButton colours and kText of
    // PanelWindow.cpp; change both together, or the finger buttons, which are recoloured from
    // there, will differ from the drive and stick buttons, which keep these. Heights are fixed: in
    // the status box six rows of 22 and one of 38 make 170, and the inset of 4 above and below
    // makes 178 of its 180, so another row needs a taller box. Only the finger buttons set hold,
    // so only they send holddown and holdup.
    return uR"(<?xml version="1.0" encoding="utf-8"?>
<Window size="360,472" caption="0,0,0,36">
  <Font id="0" name="WenQuanYi Micro Hei" size="13" default="true"/>
  <Font id="1" name="WenQuanYi Micro Hei" size="15" bold="true"/>
  <Font id="2" name="WenQuanYi Micro Hei" size="11" bold="true"/>
  <Font id="3" name="WenQuanYi Micro Hei" size="18" bold="true"/>
  <Font id="4" name="WenQuanYi Micro Hei" size="12"/>
  <Default name="Label" value="textcolor=&quot;#FF1F2D3D&quot;"/>
  <Default name="PanelButton" value="height=&quot;32&quot; borderround=&quot;8,8&quot; bordersize=&quot;1&quot; bordercolor=&quot;#FFB9C4D0&quot; bkcolor=&quot;#FFFFFFFF&quot; hotbkcolor=&quot;#FFEAF1FA&quot; pushedbkcolor=&quot;#FFD3E2F5&quot; textcolor=&quot;#FF1F2D3D&quot; disabledtextcolor=&quot;#FFA8B2BD&quot;"/>
  <VerticalLayout name="panel" bkcolor="#FFF3F5F8" bordercolor="#FF8C99A8" bordersize="1">
    <HorizontalLayout name="titlebar" height="36" bkcolor="#FF24364B" inset="14,0,4,0">
      <Label name="title" text="Drive panel" font="1" textcolor="#FFFFFFFF"/>
      <Button name="closebtn" width="34" text="&#xD7;" font="1" textcolor="#FFC9D3DE" hottextcolor="#FFFFFFFF" hotbkcolor="#FFC0392B" tooltip="Close the panel"/>
    </HorizontalLayout>
    <VerticalLayout inset="14,10,14,12">
      <Label text="DRIVE" font="2" height="20" textcolor="#FF6B7A8C"/>
      <VerticalLayout name="status" height="180" inset="12,4,12,4" bkcolor="#FFFFFFFF" bordercolor="#FFDCE2E9" bordersize="1">
        <HorizontalLayout height="22"><Label text="Drive" width="104" textcolor="#FF6B7A8C"/><Label name="lab_drive" endellipsis="true"/></HorizontalLayout>
        <HorizontalLayout height="22"><Label text="Connection" width="104" textcolor="#FF6B7A8C"/><Label name="lab_connection"/></HorizontalLayout>
        <HorizontalLayout height="22"><Label text="Password" width="104" textcolor="#FF6B7A8C"/><Label name="lab_password"/></HorizontalLayout>
        <HorizontalLayout height="22"><Label text="Failed attempts" width="104" textcolor="#FF6B7A8C"/><Label name="lab_fails"/></HorizontalLayout>
        <HorizontalLayout height="22"><Label text="Private part" width="104" textcolor="#FF6B7A8C"/><Label name="lab_private"/></HorizontalLayout>
        <HorizontalLayout height="38"><Label text="Fingerprints" width="104" height="22" textcolor="#FF6B7A8C"/><Text name="lab_fingerprints" textpadding="0,3,0,0" textcolor="#FF1F2D3D"/></HorizontalLayout>
        <HorizontalLayout height="22"><Label text="Sensor" width="104" textcolor="#FF6B7A8C"/><Label name="lab_sensor" endellipsis="true"/></HorizontalLayout>
      </VerticalLayout>
      <HorizontalLayout height="28" padding="0,4,0,0">
        <Label text="FINGER ON THE SENSOR" font="2" textcolor="#FF6B7A8C"/>
        <Label text="hold one with the mouse" width="140" font="4" align="right" textcolor="#FF8A97A6"/>
      </HorizontalLayout>
      <HorizontalLayout name="fingers" height="46" childpadding="8">
        <PanelButton name="btn_finger_a" text="A" hold="true" height="46" font="3"/>
        <PanelButton name="btn_finger_b" text="B" hold="true" height="46" font="3"/>
        <PanelButton name="btn_finger_c" text="C" hold="true" height="46" font="3"/>
        <PanelButton name="btn_finger_d" text="D" hold="true" height="46" font="3"/>
        <PanelButton name="btn_finger_e" text="E" hold="true" height="46" font="3"/>
        <PanelButton name="btn_finger_f" text="F" hold="true" height="46" font="3"/>
      </HorizontalLayout>
      <PanelButton name="btn_poor" padding="0,8,0,0" text="Poor placement: off" tooltip="Fingers placed while this is on lie badly on the sensor"/>
      <Label text="DEVICES" font="2" height="20" padding="0,10,0,4" textcolor="#FF6B7A8C"/>
      <HorizontalLayout height="32" childpadding="8">
        <PanelButton name="btn_drive" text="Pull out drive"/>
        <PanelButton name="btn_new_drive" text="New drive" tooltip="Plugs in a new, unregistered 64 GiB drive"/>
        <PanelButton name="btn_stick" text="Pull out stick"/>
      </HorizontalLayout>
      <Control/>
      <Label name="lab_message" height="20" padding="0,4,0,0" font="4" textcolor="#FF6B7A8C" endellipsis="true"/>
    </VerticalLayout>
  </VerticalLayout>
</Window>
)";
}

}  // namespace fpdrive
