/*
 * Turns layout XML, given as a string or as a skin file, into a tree of controls. CMarkup holds
 * the parsed document, and files come from a cache shared by the process. CDialogBuilder::Create
 * then walks it with a Context that carries the manager, the font translations and the chain of
 * open includes. For a Window root, resources and window attributes are applied before the
 * children are built, because controls refer to fonts and default attributes. ParseChildren and
 * ParseControl call each other down the tree, and each control joins its parent only after its own
 * attributes and children are done.
 */
#include "ui/DialogBuilder.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/utf8.h"
#include "ui/AttributeValues.h"
#include "ui/Button.h"
#include "ui/Container.h"
#include "ui/Images.h"
#include "ui/Label.h"
#include "ui/List.h"
#include "ui/PaintManager.h"
#include "ui/Progress.h"
#include "ui/ResourceArchive.h"
#include "ui/RichEdit.h"

namespace ui {

// The document may be shared with the cache and with other markups, so it is const; the shared
// pointer keeps it alive after the cache has been cleared.
struct CMarkup::Impl {
    std::shared_ptr<const pugi::xml_document> doc;
    std::string name;  // for messages
};

namespace {

// Layouts from the archive parsed once: a list's rows are built from one file each, and
// the archive does not change while it stays open.
struct ParsedLayouts {
    std::mutex mutex;
    unsigned generation = ~0u;
    std::map<std::string, std::shared_ptr<const pugi::xml_document>> documents;  // by entry path
};

ParsedLayouts& Parsed() {
    static auto* parsed = new ParsedLayouts;  // never destroyed: windows may be built while the process exits
    return *parsed;
}

std::shared_ptr<const pugi::xml_document> Parse(const std::string& bytes, const std::string& name) {
    auto doc = std::make_shared<pugi::xml_document>();
    // Attribute whitespace is kept, so "&#10;" in a text is a line break.
    unsigned flags = pugi::parse_default & ~pugi::parse_wconv_attribute;
    // load_buffer works on its own copy, so the caller's bytes may go away once this returns.
    pugi::xml_parse_result result = doc->load_buffer(bytes.data(), bytes.size(), flags);
    if (!result) {
        std::fprintf(stderr, "ui: layout %s: %s at offset %td\n", name.c_str(), result.description(), result.offset);
        return nullptr;
    }
    return doc;
}

// The layout file's document, parsed on first use; null (and said once) when it is
// missing or no XML.
std::shared_ptr<const pugi::xml_document> ParsedFile(const std::u16string& path, const std::string& name) {
    ParsedLayouts& parsed = Parsed();
    // Held through reading and parsing, so two threads that want the same file do not both parse
    // it; the second waits and finds the entry.
    std::lock_guard lock(parsed.mutex);
    ResourceArchive& archive = ResourceArchive::Instance();
    // A changed generation means that the archive's content may differ, so every cached document
    // is dropped, including the remembered failures.
    if (parsed.generation != archive.Generation()) {
        parsed.documents.clear();
        parsed.generation = archive.Generation();
    }
    std::string key = NormalizeEntryPath(path);
    // Folding ASCII case lets spellings such as Row.xml and row.xml share one entry.
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto known = parsed.documents.find(key);
    if (known != parsed.documents.end()) return known->second;
    std::string bytes;
    std::shared_ptr<const pugi::xml_document> doc;
    if (archive.Read(path, &bytes)) doc = Parse(bytes, name);
    else std::fprintf(stderr, "ui: layout %s is not in the skin\n", name.c_str());
    // A null result is stored as well. Later requests then return null at once, without another
    // read or another message.
    parsed.documents[key] = doc;
    return doc;
}

}  // namespace

CMarkup::CMarkup() : m_impl(std::make_unique<Impl>()) {}
CMarkup::~CMarkup() = default;
bool CMarkup::IsValid() const { return m_impl->doc != nullptr; }

bool CMarkup::Load(std::u16string_view xmlOrFile) {
    // Dropped first, so that after a failed load IsValid says false instead of describing the
    // previous document.
    m_impl->doc.reset();
    // Text whose first character after blanks and a byte order mark is '<' is markup; anything
    // else is taken as a file name below the resource path.
    size_t start = xmlOrFile.find_first_not_of(u" \t\r\n\uFEFF");
    if (start != std::u16string_view::npos && xmlOrFile[start] == u'<') {
        m_impl->name = "(markup)";
        m_impl->doc = Parse(plat::ToUtf8Replacing(xmlOrFile), m_impl->name);
    } else {
        std::u16string path = CPaintManagerUI::GetResourcePath().str() + std::u16string(xmlOrFile);
        m_impl->name = plat::ToUtf8Replacing(path);
        m_impl->doc = ParsedFile(path, m_impl->name);
    }
    return m_impl->doc != nullptr;
}

// Element names are compared without case. Some names share a class: Option builds a button and
// Edit a rich edit. The caller owns the new control, and null means the name is not built in.
CControlUI* CreateBuiltinControl(std::u16string_view n) {
    if (EqualsNoCase(n, u"Control")) return new CControlUI;
    if (EqualsNoCase(n, u"Container")) return new CContainerUI;
    if (EqualsNoCase(n, u"VerticalLayout")) return new CVerticalLayoutUI;
    if (EqualsNoCase(n, u"HorizontalLayout")) return new CHorizontalLayoutUI;
    if (EqualsNoCase(n, u"Label")) return new CLabelUI;
    if (EqualsNoCase(n, u"Text")) return new CTextUI;
    if (EqualsNoCase(n, u"Button") || EqualsNoCase(n, u"Option")) return new CButtonUI;
    if (EqualsNoCase(n, u"RichEdit") || EqualsNoCase(n, u"Edit")) return new CRichEditUI;
    if (EqualsNoCase(n, u"Progress")) return new CProgressUI;
    if (EqualsNoCase(n, u"Slider")) return new CSliderUI;
    if (EqualsNoCase(n, u"List")) return new CListUI;
    if (EqualsNoCase(n, u"ListContainerElement")) return new CListContainerElementUI;
    return nullptr;
}

struct CDialogBuilder::Context {
    IDialogBuilderCallback* callback = nullptr;
    CPaintManagerUI* manager = nullptr;
    bool ownsWindow = false;  // the manager's first tree: window attributes apply
    // From a font id as the layout writes it to the id the font really has in the window's table;
    // filled by AddFont, read by ParseControl.
    std::map<int, int> fontIds;
    std::string source;
    int depth = 0;                      // containers open around the element being built
    std::vector<std::string> includes;  // the layouts being built, outermost first

    void AddFont(const pugi::xml_node& node);
    void ApplyWindow(const pugi::xml_node& node);
    void ParseResources(const pugi::xml_node& node);
    CControlUI* ParseChildren(const pugi::xml_node& node, CControlUI* parent);
    CControlUI* ParseControl(const pugi::xml_node& node, CControlUI* parent);
};

namespace {

std::u16string Attr(const pugi::xml_node& node, const char* name) {
    return plat::FromUtf8Replacing(node.attribute(name).value());
}

// These elements may stand among the controls under a Window; ParseChildren passes over them so
// they are not reported as unknown.
bool IsResourceElement(const char* name) {
    std::u16string n = plat::FromUtf8Replacing(name);
    return EqualsNoCase(n, u"Font") || EqualsNoCase(n, u"Image") || EqualsNoCase(n, u"Default") ||
           EqualsNoCase(n, u"Style");
}

// Far deeper than any skin nests; building deeper would run out of stack.
constexpr int kMaxNesting = 64;
// A list of rows is the most any skin repeats; a count past it is a typing error.
constexpr int kMaxIncludeCount = 100;

// Names the same entry however a layout spells it.
std::string IncludeKey(const std::string& path) {
    std::string key;
    for (char c : path) key += c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key.substr(std::min(key.find_first_not_of('/'), key.size()));
}

// Parts of a list the toolkit draws itself; their markup is accepted and skipped.
bool IsIgnoredElement(std::u16string_view n) {
    return EqualsNoCase(n, u"ListHeader") || EqualsNoCase(n, u"ListHeaderItem") || EqualsNoCase(n, u"ScrollBar");
}

}  // namespace

void CDialogBuilder::Context::AddFont(const pugi::xml_node& node) {
    if (!manager) return;
    FontInfo info;
    info.face = Attr(node, "name");
    info.size = node.attribute("size") ? ParseInt(Attr(node, "size")) : 12;
    info.bold = ParseBool(Attr(node, "bold"));
    info.underline = ParseBool(Attr(node, "underline"));
    info.italic = ParseBool(Attr(node, "italic"));
    bool isDefault = ParseBool(Attr(node, "default"));
    // A font without an id still enters the table, under an id that is free.
    int id = node.attribute("id") ? ParseInt(Attr(node, "id")) : manager->Fonts().UnusedId();
    FontTable& fonts = manager->Fonts();
    // A sub-layout (a list row) keeps its own fonts without changing the window's, and
    // shares one the window already has, so that rows built again add none.
    if (!ownsWindow && fonts.Has(id) && !SameFont(*fonts.Find(id), info)) {
        int same = fonts.IdOf(info);
        if (same < 0) {
            same = fonts.UnusedId();
            fonts.Add(same, info, false);
        }
        fontIds[id] = same;
        return;
    }
    // Reached when the id is taken by the very same font, so there is nothing to add or translate.
    if (!ownsWindow && fonts.Has(id)) return;
    // A sub-layout may set the default font only while the window has none.
    fonts.Add(id, info, isDefault && (ownsWindow || fonts.DefaultId() < 0));
}

void CDialogBuilder::Context::ApplyWindow(const pugi::xml_node& node) {
    // Only the manager's first tree describes the window; a row built later from a file with its
    // own Window root must not resize or restyle it.
    if (!manager || !ownsWindow) return;
    SIZE size{};
    bool hasSize = false;
    bool shadow = false;
    std::u16string shadowImage;
    int shadowSize = 0;
    RECT shadowCorner{};
    for (const auto& a : node.attributes()) {
        std::u16string n = plat::FromUtf8Replacing(a.name());
        std::u16string v = plat::FromUtf8Replacing(a.value());
        if (n == u"size") size = ParseSize(v), hasSize = true;
        else if (n == u"caption") manager->SetCaptionRect(ParseRect(v));
        else if (n == u"roundcorner") {
            SIZE r = ParseSize(v);
            manager->SetRoundCorner(r.cx, r.cy);
        } else if (n == u"sizebox") manager->SetSizeBox(ParseRect(v));
        else if (n == u"mininfo") {
            SIZE s = ParseSize(v);
            manager->SetMinInfo(s.cx, s.cy);
        } else if (n == u"maxinfo") {
            SIZE s = ParseSize(v);
            manager->SetMaxInfo(s.cx, s.cy);
        } else if (n == u"showshadow") shadow = ParseBool(v);
        else if (n == u"shadowimage") shadowImage = v;
        else if (n == u"shadowsize") shadowSize = ParseInt(v);
        else if (n == u"shadowcorner") shadowCorner = ParseRect(v);
        else if (n == u"defaultfontcolor") manager->SetDefaultTextColor(ParseColor(v));
        else if (n == u"disabledfontcolor") manager->SetDisabledTextColor(ParseColor(v));
        else if (n == u"selectedcolor") manager->SetSelectedColor(ParseColor(v));
    }
    // The four shadow attributes may come in any order, so they are collected in the loop and
    // handed over together. The initial size is set only if the layout gives one.
    manager->SetShadow(shadow, shadowImage.c_str(), shadowSize, shadowCorner);
    if (hasSize) manager->SetInitSize(size.cx, size.cy);
}

// Looks at direct children only and goes in document order, so where fonts or defaults depend on
// each other's order, the file decides.
void CDialogBuilder::Context::ParseResources(const pugi::xml_node& root) {
    for (const auto& child : root.children()) {
        if (child.type() != pugi::node_element) continue;
        std::u16string n = plat::FromUtf8Replacing(child.name());
        if (EqualsNoCase(n, u"Font")) AddFont(child);
        else if (EqualsNoCase(n, u"Default") && manager)
            manager->AddDefaultAttributeList(Attr(child, "name").c_str(), Attr(child, "value").c_str());
        else if (EqualsNoCase(n, u"Image"))
            LoadSkinImage(Attr(child, "name"), ImageDensity(manager ? manager->GetScale() : 1));
    }
}

// Builds the element children of a node and returns the first control made, or null. With a
// parent, all of them are built and added to it; without one, building stops at the first success
// because the others would have no owner.
CControlUI* CDialogBuilder::Context::ParseChildren(const pugi::xml_node& node, CControlUI* parent) {
    // Without a parent only the first tree is returned, so build no others.
    const bool firstOnly = !parent;
    CControlUI* first = nullptr;
    for (const auto& child : node.children()) {
        if (child.type() != pugi::node_element || IsResourceElement(child.name())) continue;
        std::u16string n = plat::FromUtf8Replacing(child.name());
        if (EqualsNoCase(n, u"Include")) {
            // Made from the same resource path and source text that Load uses, so it can be
            // compared with the key of the outermost layout, which Create put first in the list.
            std::string key =
                IncludeKey(plat::ToUtf8Replacing(CPaintManagerUI::GetResourcePath().str() + Attr(child, "source")));
            // A layout inside its own inclusion would never end.
            if (std::find(includes.begin(), includes.end(), key) != includes.end()) {
                std::fprintf(stderr, "ui: %s: %s includes itself, skipped\n", source.c_str(), key.c_str());
                continue;
            }
            CMarkup included;
            int count = child.attribute("count") ? ParseInt(Attr(child, "count")) : 1;
            if (count > kMaxIncludeCount) {
                std::fprintf(stderr, "ui: %s: %d copies of %s, only %d built\n", source.c_str(), count, key.c_str(),
                             kMaxIncludeCount);
                count = kMaxIncludeCount;
            }
            // A count of zero or less stays as it is and builds nothing.
            if (firstOnly) count = std::min(count, 1);
            if (!included.Load(Attr(child, "source"))) continue;
            pugi::xml_node root = included.GetImpl()->doc->document_element();
            // On the list only while its copies are being built. The same file may therefore be
            // included again beside this one, but not inside it.
            includes.push_back(key);
            for (int i = 0; i < count; ++i) {
                // An included Window serves as a mere wrapper: its children go straight to the
                // current parent, and its attributes and resources are not applied. Any other root
                // is built as a control itself.
                CControlUI* c = EqualsNoCase(plat::FromUtf8Replacing(root.name()), u"Window")
                                    ? ParseChildren(root, parent)
                                    : ParseControl(root, parent);
                if (!first) first = c;
            }
            includes.pop_back();
            if (firstOnly && first) break;
            continue;
        }
        CControlUI* c = ParseControl(child, parent);
        if (!first) first = c;
        if (firstOnly && first) break;
    }
    return first;
}

// Builds one element with everything below it and adds it to the parent, if there is one. Null
// means the element was skipped, and its children with it.
CControlUI* CDialogBuilder::Context::ParseControl(const pugi::xml_node& node, CControlUI* parent) {
    std::u16string cls = plat::FromUtf8Replacing(node.name());
    if (IsIgnoredElement(cls)) return nullptr;
    // Built-in classes come first, so the callback is asked only for names they do not cover and
    // cannot replace one of them.
    CControlUI* control = CreateBuiltinControl(cls);
    if (!control && callback) control = callback->CreateControl(cls.c_str());
    if (!control) {
        std::fprintf(stderr, "ui: %s: unknown element <%s> skipped\n", source.c_str(), node.name());
        return nullptr;
    }
    // The manager is set before the attributes, whose setters may use it. Init is false because
    // DoInit should find the attributes in place; it runs at a later SetManager with init true.
    control->SetManager(manager, nullptr, false);
    if (manager) {
        // Defaults go first, so that the element's own attributes override them.
        if (const char16_t* defaults = manager->GetDefaultAttributeList(cls.c_str()))
            control->SetAttributeList(defaults);
    }
    for (const auto& a : node.attributes()) {
        std::u16string n = plat::FromUtf8Replacing(a.name());
        std::u16string v = plat::FromUtf8Replacing(a.value());
        // Only fonts that AddFont moved to another id are translated; an id that is not in the map
        // passes through unchanged.
        if ((n == u"font" || n == u"itemfont") && !fontIds.empty()) {
            auto it = fontIds.find(ParseInt(v));
            if (it != fontIds.end()) v = plat::FromUtf8Replacing(std::to_string(it->second));
        }
        control->SetAttribute(n.c_str(), v.c_str());
    }
    if (node.first_child()) {
        // The cast from void* is valid only because GetInterface must return the address as a
        // CContainerUI for this name; an override that returned another base's address would break
        // it.
        auto* container = static_cast<CContainerUI*>(control->GetInterface(u"Container"));
        // Depth counts the open containers: at 64 the element itself is still built and added, but
        // its children are not. Children of a control that is no container are left out without a
        // message.
        if (container && depth >= kMaxNesting) {
            std::fprintf(stderr, "ui: %s: <%s> nested deeper than %d, its content skipped\n", source.c_str(),
                         node.name(), kMaxNesting);
        } else if (container) {
            ++depth;
            ParseChildren(node, container);
            --depth;
        }
    }
    if (parent) {
        // Added after its children, so the parent's Add receives a finished subtree.
        if (auto* container = static_cast<CContainerUI*>(parent->GetInterface(u"Container"))) container->Add(control);
    }
    return control;
}

CDialogBuilder::CDialogBuilder() = default;
CDialogBuilder::~CDialogBuilder() = default;

CControlUI* CDialogBuilder::Create(const char16_t* xml, const char16_t*, IDialogBuilderCallback* callback,
                                   CPaintManagerUI* manager, CControlUI* parent) {
    if (!xml || !m_markup.Load(xml)) return nullptr;
    return Create(callback, manager, parent);
}

CControlUI* CDialogBuilder::Create(IDialogBuilderCallback* callback, CPaintManagerUI* manager, CControlUI* parent) {
    if (!m_markup.IsValid()) return nullptr;
    Context ctx;
    ctx.callback = callback;
    ctx.manager = manager;
    // Read once, before anything is built, so the answer holds for the whole tree. Without a
    // manager it is false.
    ctx.ownsWindow = manager && !manager->GetRoot();
    ctx.source = m_markup.GetImpl()->name;
    // Seeds the chain with the file being built, so a layout that includes itself directly is
    // caught at the first level.
    ctx.includes.push_back(IncludeKey(ctx.source));
    pugi::xml_node root = m_markup.GetImpl()->doc->document_element();
    if (EqualsNoCase(plat::FromUtf8Replacing(root.name()), u"Window")) {
        ctx.ParseResources(root);
        ctx.ApplyWindow(root);
        return ctx.ParseChildren(root, parent);
    }
    // A root other than Window is a single control, as in a layout for one list row; no resources
    // or window attributes are read from it.
    return ctx.ParseControl(root, parent);
}

}  // namespace ui
