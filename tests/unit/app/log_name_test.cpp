/*
 * Checks how a compiler's spelling of a function is cut down to class and method for the log. One
 * test feeds literal spellings to QualifiedName; the other uses TESSALY_QUALIFIED_FUNCTION inside
 * real functions. There the members of CList append their names to a shared static vector, which
 * the test clears first and then compares in call order, while CMainWnd keeps the name its lambda
 * saw in a field.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/log_name.h"

namespace {

// The conversion runs at compile time, so each spelling must be a literal.
#define Qualified(pretty) std::string(tessaly_log::QualifiedName(pretty).data)

// Real contexts: what the macro gives where the log is written.
namespace device {
template <typename T>
class CList {
public:
    CList() { seen.push_back(TESSALY_QUALIFIED_FUNCTION); }
    ~CList() { seen.push_back(TESSALY_QUALIFIED_FUNCTION); }
    // The return type puts scopes and template brackets ahead of the function's name, and none of
    // them may end up in the result.
    template <typename U>
    static const std::vector<std::string>* Add(U) {
        seen.push_back(TESSALY_QUALIFIED_FUNCTION);
        return &seen;
    }
    bool operator==(const CList&) const {
        seen.push_back(TESSALY_QUALIFIED_FUNCTION);
        return true;
    }
    bool operator<(const CList&) const {
        seen.push_back(TESSALY_QUALIFIED_FUNCTION);
        return false;
    }
    void operator()() { seen.push_back(TESSALY_QUALIFIED_FUNCTION); }
    explicit operator bool() const {
        seen.push_back(TESSALY_QUALIFIED_FUNCTION);
        return true;
    }
    // Static, so the name pushed by the destructor can still be read once the object is gone. Each
    // T has a vector of its own.
    static std::vector<std::string> seen;
};
template <typename T>
std::vector<std::string> CList<T>::seen;
}  // namespace device

class CMainWnd {
public:
    virtual ~CMainWnd() = default;
    virtual std::string::size_type Init() {
        // Inside a lambda the compiler names the lambda's own call operator; the log is to show
        // the method around it.
        auto inLambda = [] { return std::string(TESSALY_QUALIFIED_FUNCTION); };
        last = inLambda();
        return 0;
    }
    std::string last;
};

const char* FreeFunction() { return TESSALY_QUALIFIED_FUNCTION; }

}  // namespace

TEST(QualifiedFunction, ReadsClassAndMethodOutOfCompilerSpellings) {
    // GCC's and Clang's spellings of the same functions.
    EXPECT_EQ(Qualified("void CMainWnd::Init()"), "CMainWnd::Init");
    EXPECT_EQ(Qualified("CMainWnd::CMainWnd()"), "CMainWnd::CMainWnd");
    EXPECT_EQ(Qualified("virtual CMainWnd::~CMainWnd()"), "CMainWnd::~CMainWnd");
    EXPECT_EQ(Qualified("virtual void CMainWnd::Notify(DuiLib::TNotifyUI&)"), "CMainWnd::Notify");
    EXPECT_EQ(Qualified("std::__cxx11::basic_string<char> CFingerModuleHandle::GetPrivateLetters()"),
              "CFingerModuleHandle::GetPrivateLetters");
    EXPECT_EQ(Qualified("static std::map<int, std::pair<int, int> > ns::CFoo::Get(int) const"), "CFoo::Get");
    EXPECT_EQ(Qualified("std::size_t *ns::CFoo<int>::Get(U) [T = int, U = double]"), "CFoo::Get");
    EXPECT_EQ(Qualified("void ns::CFoo<T>::Set(T) [with T = std::vector<int>]"), "CFoo::Set");
    // The first parenthesis belongs to the return type here, so it cannot be taken for the start
    // of the parameter list.
    EXPECT_EQ(Qualified("std::function<void(int)> CFoo::Callback()"), "CFoo::Callback");
    EXPECT_EQ(Qualified("bool D::operator<(const D&) const"), "D::operator<");
    EXPECT_EQ(Qualified("D &D::operator<<(int)"), "D::operator<<");
    EXPECT_EQ(Qualified("bool D::operator==(const D &) const"), "D::operator==");
    EXPECT_EQ(Qualified("D& D::operator=(D&&)"), "D::operator=");
    EXPECT_EQ(Qualified("int& D::operator[](std::size_t)"), "D::operator[]");
    // The first pair of parentheses is part of the name and the second is the empty parameter
    // list.
    EXPECT_EQ(Qualified("void D::operator()()"), "D::operator()");
    EXPECT_EQ(Qualified("D::operator bool() const"), "D::operator bool");
    EXPECT_EQ(Qualified("static void* D::operator new(std::size_t)"), "D::operator new");
    // A lambda's part is dropped in both spellings, GCC's <lambda()> and Clang's anonymous class
    // with its call operator.
    EXPECT_EQ(Qualified("CMainWnd::Init()::<lambda()>"), "CMainWnd::Init");
    EXPECT_EQ(Qualified("auto CMainWnd::Init()::(anonymous class)::operator()() const"), "CMainWnd::Init");
    EXPECT_EQ(Qualified("void {anonymous}::Helper()"), "Helper");
    EXPECT_EQ(Qualified("void (anonymous namespace)::Helper()"), "Helper");
    EXPECT_EQ(Qualified("int main()"), "main");
    // A class whose name merely begins with the word operator must not be read as an operator
    // function.
    EXPECT_EQ(Qualified("void operatorX::Run()"), "operatorX::Run");
}

TEST(QualifiedFunction, MacroGivesTheEnclosingClassAndMethod) {
    using List = device::CList<std::vector<int>>;
    List::seen.clear();
    {
        // The inner block ends the object's life before the comparison, which puts the
        // destructor's name last in the vector.
        List list;
        List::Add(1.5);
        (void)(list == list);
        (void)(list < list);
        list();
        (void)static_cast<bool>(list);
    }
    EXPECT_EQ(List::seen,
              (std::vector<std::string>{"CList::CList", "CList::Add", "CList::operator==", "CList::operator<",
                                        "CList::operator()", "CList::operator bool", "CList::~CList"}));
    CMainWnd wnd;
    wnd.Init();
    EXPECT_EQ(wnd.last, "CMainWnd::Init");
    EXPECT_STREQ(FreeFunction(), "FreeFunction");
}
