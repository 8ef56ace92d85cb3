#!/usr/bin/python3
"""The client through its accessibility tree alone: every page's controls with their
roles, names and states in both languages, a registration with its first fingerprint, a
password login with a wrong then a right password, and a fingerprint login."""

import argparse
import os
import subprocess
import sys
import unittest
import warnings

from a11y_client import (BULLET, Client, Display, Events, children, descendants, find, outline,
                         pump, states, wait_for)
import pyatspi

BIN = None
DISPLAY = None
# pyatspi calls libatspi's older names.
warnings.filterwarnings("ignore", category=DeprecationWarning)

ENGLISH, CHINESE = "0x0409", "0x0804"
ROLES = {"push button", "link", "label", "text", "password text", "slider", "progress bar", "list",
         "list item"}

# Per language: the title row, then each page's objects in reading order.
TITLE_ROW = {
    ENGLISH: [("push button", "Minimize"), ("push button", "Close")],
    CHINESE: [("push button", "最小化"), ("push button", "关闭")],
}
TABS = {
    ENGLISH: [("push button", "Fingerprint management"), ("push button", "Device partition")],
    CHINESE: [("push button", "指纹管理"), ("push button", "设备分区")],
}
PAGES = {
    "zhuce": {
        ENGLISH: [("label", "Please register administrator"),
                  ("label", "Please register as the administrator first"),
                  ("push button", "Begin to register")],
        CHINESE: [("label", "请注册管理员"), ("label", "尊敬的用户,首次使用指纹U盘需要注册您的管理员身份"),
                  ("push button", "开始注册")],
    },
    "setpasswd": {
        ENGLISH: [("label", "Set administrator password"), ("password text", "Enter a new password"),
                  ("password text", "Enter the password again"), ("push button", "Next step")],
        CHINESE: [("label", "设置管理员密码"), ("password text", "请输入新密码"),
                  ("password text", "请再次输入密码"), ("push button", "下一步")],
    },
    "setname": {
        ENGLISH: [("label", "Enter a name for fingerprint of administrator"),
                  ("text", "Enter your fingerprint name"), ("push button", "Next step"),
                  ("link", "< Return")],
        CHINESE: [("label", "添加指纹"), ("text", "请输入指纹名称"), ("push button", "下一步"),
                  ("link", "< 返回")],
    },
    "setzhiwen": {
        ENGLISH: [("label", "Add fingerprint"), ("label", "Press your finger."),
                  ("label", "Put your finger on the thumb reader to add fingerprint"),
                  ("push button", "re-enter")],
        CHINESE: [("label", "添加指纹"), ("label", "请按下手指."),
                  ("label", "通过手指放在U盘指纹器上扫描，进行指纹新增"), ("push button", "重新录入")],
    },
    "checkzhiwen": {
        ENGLISH: [("label", "Fingerprint Authentication"),
                  ("label", "Press your finger to verify the fingerprint"),
                  ("link", "Use other authentication methods > ")],
        CHINESE: [("label", "指纹验证"), ("label", "请按下手指验证"), ("link", "更改验证方式 > ")],
    },
    # Armed again, the check shows the language file's text, not the layout's.
    "checkzhiwen again": {
        ENGLISH: [("label", "Fingerprint Authentication"),
                  ("label", "Press your finger to verify the fingerprint"),
                  ("link", "Use other authentication methods > ")],
        CHINESE: [("label", "指纹验证"), ("label", "请按下手指验证指纹"), ("link", "更改验证方式 > ")],
    },
    "checkpasswd": {
        ENGLISH: [("label", "Password Authentication"), ("password text", "Enter your PIN"),
                  ("push button", "OK"), ("link", "forget password? "),
                  ("link", "Use other authentication methods > ")],
        CHINESE: [("label", "密码验证"), ("password text", "请输入您的密码"), ("push button", "确定"),
                  ("link", "忘记密码? "), ("link", "更改验证方式 > ")],
    },
    "modifypasswd": {
        ENGLISH: [("label", "Change password"), ("password text", "Enter a new password"),
                  ("password text", "Enter the password again"),
                  ("push button", "Please verify your fingerprint first."), ("link", "< return")],
        CHINESE: [("label", "修改密码"), ("password text", "请输入新密码"), ("password text", "请再次输入密码"),
                  ("push button", "请先验证指纹"), ("link", "< 返回")],
    },
}
# The version button and label carry the drive's version, which the page fills in.
VERSION = ("Product version : ", "产品版本 : ")


def page_objects(frame):
    return [(role, name) for role, name in outline_showing(frame)]


def outline_showing(root):
    return [(a.getRoleName(), a.name) for a in descendants(root) if "showing" in states(a)]


class AccessibilityTest(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.client = Client(BIN, DISPLAY, language=self.language)
        self.addCleanup(self.client.close)

    language = ENGLISH

    def start(self, *drive):
        self.client.fpdrive("drive", "type=4", "capacity=16GiB", *drive)
        self.client.start()
        self.app = self.client.application()
        self.assertEqual(self.app.getRoleName(), "application")
        self.frame = wait_for("the main window", lambda: find(self.app, pyatspi.ROLE_FRAME))
        self.assertEqual(self.frame.name, "Tessaly")
        self.assertIn("active", states(self.frame))

    def wait_page(self, page):
        expected = TITLE_ROW[self.language] + PAGES[page][self.language]
        try:
            wait_for("page " + page, lambda: self.without_version(outline_showing(self.frame)) == expected)
        except AssertionError:
            self.assertEqual(self.without_version(outline_showing(self.frame)), expected, "page " + page)

    def without_version(self, objects):
        return [(r, n) for r, n in objects if not n.startswith(VERSION)]

    def check_states(self, root, disabled=(), focused=None):
        """Every object shows, has a known role and a name; controls are usable but for the
        disabled, and exactly the one named has the focus."""
        seen_focus = []
        for a in descendants(root):
            s, role = states(a), a.getRoleName()
            if "showing" not in s:
                continue
            with self.subTest(role=role, name=a.name):
                self.assertIn(role, ROLES)
                self.assertTrue(a.name.strip(), "no name")
                self.assertIn("visible", s)
                usable = a.name not in disabled
                self.assertEqual("enabled" in s and "sensitive" in s, usable)
                if role in ("push button", "link", "text", "password text", "list item", "slider"):
                    self.assertIn("focusable", s)
                if role in ("text", "password text"):
                    self.assertIn("editable", s)
                    self.assertIn("single line", s)
                if "focused" in s:
                    seen_focus.append(a.name)
        self.assertEqual(seen_focus, [focused] if focused else [])

    def named(self, role, name):
        return wait_for(f"{role} '{name}'", lambda: find(self.frame, role, name))

    def press(self, role, name, root=None):
        target = wait_for(f"{role} '{name}'", lambda: find(root or self.frame, role, name))
        action = target.queryAction()
        self.assertEqual(action.getName(0), "click")
        self.assertTrue(action.doAction(0))

    def type_into(self, field, text):
        editable = field.queryEditableText()
        self.assertTrue(editable.setTextContents(text))
        shown = field.queryText().getText(0, -1)
        if field.getRole() == pyatspi.ROLE_PASSWORD_TEXT:
            self.assertEqual(shown, BULLET * len(text))
        else:
            self.assertEqual(shown, text)

    def notice(self, events):
        """The dialog a notice opens, found from its events, and the text it reads."""
        event = events.wait("a dialog", lambda e: e.type.startswith("window:activate") and
                            e.source.getRole() == pyatspi.ROLE_DIALOG)
        dialog = event.source
        texts = [a.name for a in descendants(dialog) if a.getRole() == pyatspi.ROLE_LABEL]
        return dialog, texts

    def answer(self, dialog, button):
        closed = Events("window:destroy")
        self.addCleanup(closed.close)
        self.press(pyatspi.ROLE_PUSH_BUTTON, button, root=dialog)
        # Gone, it answers nothing: it is known by the object it was.
        closed.wait("the dialog to close", lambda e: e.source == dialog)


class Registration(AccessibilityTest):
    def test_register_and_enroll(self):
        ok, next_step = ("OK", "Next step") if self.language == ENGLISH else ("确定", "下一步")
        self.start()
        self.wait_page("zhuce")
        self.check_states(self.frame)
        self.press(pyatspi.ROLE_PUSH_BUTTON, PAGES["zhuce"][self.language][-1][1])

        self.wait_page("setpasswd")
        self.check_states(self.frame, focused=PAGES["setpasswd"][self.language][1][1])
        for field in [a for a in descendants(self.frame) if a.getRole() == pyatspi.ROLE_PASSWORD_TEXT]:
            self.type_into(field, "abc123")
        self.press(pyatspi.ROLE_PUSH_BUTTON, next_step)

        self.wait_page("setname")
        name = find(self.frame, pyatspi.ROLE_TEXT)
        self.check_states(self.frame, focused=name.name)
        self.type_into(name, "admin")
        self.press(pyatspi.ROLE_PUSH_BUTTON, next_step)

        self.wait_page("setzhiwen")
        self.check_states(self.frame)
        status = find(self.frame, pyatspi.ROLE_LABEL, PAGES["setzhiwen"][self.language][1][1])
        changes = Events("object:text-changed:insert", "window:activate")
        self.addCleanup(changes.close)
        def after(words, what):
            told = len([e for e in changes.seen if e.source == status])
            self.client.fpdrive(*words)
            wait_for(what, lambda: len([e for e in changes.seen if e.source == status]) > told)
        # Each capture says to lift the finger, each lift to press again, as the prompt tells.
        for capture in range(5):
            after(["finger", "A"], f"capture {capture} told")
            if capture < 4:
                after(["lift"], f"lift {capture} told")
        self.client.fpdrive("lift")
        dialog, texts = self.notice(changes)
        self.assertEqual(texts, ["Please make partition after registration" if self.language == ENGLISH
                                 else "注册后请进行分区"])
        self.check_states(dialog, focused=ok)  # a notice holds the focus on its OK
        # The list behind the notice already holds the new fingerprint.
        listed = find(self.frame, pyatspi.ROLE_LIST)
        self.assertEqual([item.name for item in children(listed)], ["admin"])
        self.assertEqual([(r, n) for r, n in outline_showing(self.frame)][:4],
                         TITLE_ROW[self.language] + TABS[self.language])
        self.answer(dialog, ok)

        # The partition page comes next, its OK disabled until the slider moves.
        slider = wait_for("the slider", lambda: find(self.frame, pyatspi.ROLE_SLIDER))
        self.check_states(self.frame, disabled=(ok,))
        value = slider.queryValue()
        self.assertEqual((value.minimumValue, value.maximumValue), (1.0, 99.0))
        value.currentValue = 30
        wait_for("OK enabled", lambda: "enabled" in states(find(self.frame, pyatspi.ROLE_PUSH_BUTTON, ok)))
        self.assertEqual(slider.queryValue().currentValue, 30.0)
        status = subprocess.run([f"{BIN}/fpdrive", "status"], env=self.client.env, capture_output=True,
                                text=True, check=True).stdout
        self.assertIn("admin", status)


class RegistrationInChinese(Registration):
    language = CHINESE


class PasswordLogin(AccessibilityTest):
    def test_wrong_then_right_password(self):
        self.start("password=abc123")
        self.wait_page("checkpasswd")
        field = find(self.frame, pyatspi.ROLE_PASSWORD_TEXT)
        self.check_states(self.frame, focused=field.name)
        texts = Events("object:text-changed", "window:activate")
        self.addCleanup(texts.close)

        self.type_into(field, "wrong1")
        self.press(pyatspi.ROLE_PUSH_BUTTON, "OK")
        dialog, said = self.notice(texts)
        self.assertEqual(said, ["Verify password error"])
        self.assertEqual(outline_showing(dialog), [("label", "Verify password error"), ("push button", "OK")])
        self.answer(dialog, "OK")

        self.type_into(field, "abc123")
        self.press(pyatspi.ROLE_PUSH_BUTTON, "OK")
        wait_for("the management area", lambda: find(self.frame, pyatspi.ROLE_PUSH_BUTTON, "Device partition"))
        # Whatever the field told, it told in bullets.
        typed = [e.any_data for e in texts.seen if e.type.startswith("object:text-changed") and
                 e.source == field]
        self.assertTrue(typed)
        for text in typed:
            self.assertEqual(set(text), {BULLET})
        # Closed by its button, the client leaves the bus and ends as it always does.
        self.press(pyatspi.ROLE_PUSH_BUTTON, "Close")
        self.assertEqual(self.client.process.wait(15), 0)


class FingerprintLogin(AccessibilityTest):
    def test_pages_and_fingerprint_login(self):
        link = PAGES["checkzhiwen"][self.language][-1][1]
        self.start("password=abc123", 'fingers=A:"admin"')
        self.wait_page("checkzhiwen")
        self.check_states(self.frame)
        self.press(pyatspi.ROLE_LINK, link)
        self.wait_page("checkpasswd")
        self.check_states(self.frame, focused=PAGES["checkpasswd"][self.language][1][1])
        self.press(pyatspi.ROLE_LINK, PAGES["checkpasswd"][self.language][3][1])
        self.wait_page("modifypasswd")
        self.check_states(self.frame, disabled=(PAGES["modifypasswd"][self.language][3][1],),
                          focused=PAGES["modifypasswd"][self.language][1][1])
        self.press(pyatspi.ROLE_LINK, PAGES["modifypasswd"][self.language][-1][1])
        self.wait_page("checkpasswd")
        self.press(pyatspi.ROLE_LINK, PAGES["checkpasswd"][self.language][-1][1])
        self.wait_page("checkzhiwen again")

        status = find(self.frame, pyatspi.ROLE_LABEL, PAGES["checkzhiwen again"][self.language][1][1])
        changes = Events("object:text-changed:insert")
        self.addCleanup(changes.close)
        self.client.fpdrive("finger", "A")
        said = changes.wait("the outcome", lambda e: e.source == status)
        self.assertIn(said.any_data, ("Verify fingerprint successfully", "验证指纹成功"))
        wait_for("the management area", lambda: find(self.frame, pyatspi.ROLE_LIST))
        self.check_states(self.frame)
        self.assertEqual(outline_showing(self.frame)[:6],
                         TITLE_ROW[self.language] + TABS[self.language] +
                         [("list", "Fingerprints" if self.language == ENGLISH else "指纹列表"),
                          ("list item", "admin")])


class FingerprintLoginInChinese(FingerprintLogin):
    language = CHINESE


class Activation(unittest.TestCase):
    def mapped(self, process, library):
        with open(f"/proc/{process.pid}/maps") as maps:
            return library in maps.read()

    def test_the_bridge_loads_when_the_desktop_asks(self):
        client = Client(BIN, DISPLAY, a11y=None)
        self.addCleanup(client.close)
        client.env["TESSALY_FIRST_FRAME"] = client.host + "/first-frame"
        client.fpdrive("drive", "type=4", "capacity=16GiB", "password=abc123")
        client.start()
        wait_for("the first frame", lambda: os.path.exists(client.env["TESSALY_FIRST_FRAME"]))
        # Nobody reads yet: the desktop says so, and the client loads nothing of it.
        pump(0.5)
        self.assertFalse(self.mapped(client.process, "libatk-bridge"))
        self.assertFalse(self.mapped(client.process, "libtessaly_atk"))
        subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                        "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", "string:IsEnabled",
                        "variant:boolean:true"], check=True, stdout=subprocess.DEVNULL)
        self.addCleanup(subprocess.run, ["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                                         "/org/a11y/bus", "org.freedesktop.DBus.Properties.Set",
                                         "string:org.a11y.Status", "string:IsEnabled", "variant:boolean:false"],
                        stdout=subprocess.DEVNULL)
        app = client.application()
        self.assertEqual([a.getRoleName() for a in children(app)], ["frame"])
        self.assertTrue(self.mapped(client.process, "libatk-bridge"))


class DrivePanel(AccessibilityTest):
    def test_the_panel_is_read_and_driven_the_same_way(self):
        self.client.start("fpdrive", "panel")
        self.app = self.client.application("Drive panel")
        self.frame = wait_for("the panel", lambda: find(self.app, pyatspi.ROLE_FRAME, "Drive panel"))
        # Without a drive there is no sensor to lay a finger on.
        self.check_states(self.frame, disabled=(*"ABCDEF", "Poor placement: off"))
        objects = outline_showing(self.frame)
        self.assertIn(("push button", "Close the panel"), objects)
        for finger in "ABCDEF":
            self.assertIn(("push button", finger), objects)
        self.assertIn(("label", "none on this host"), objects)
        self.press(pyatspi.ROLE_PUSH_BUTTON, "New drive")
        self.named(pyatspi.ROLE_LABEL, "plugged in")
        self.named(pyatspi.ROLE_PUSH_BUTTON, "Pull out drive")
        status = subprocess.run([f"{BIN}/fpdrive", "status"], env=self.client.env, capture_output=True, text=True,
                                check=True).stdout
        self.assertIn("drive ", status)


def main():
    global BIN, DISPLAY
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    args, rest = parser.parse_known_args()
    BIN = args.bin
    DISPLAY = Display()
    try:
        unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
    finally:
        DISPLAY.close()


if __name__ == "__main__":
    main()
