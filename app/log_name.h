#pragma once
// TESSALY_QUALIFIED_FUNCTION: "Class::Method" (or "Function" outside a class) out of
// __PRETTY_FUNCTION__, computed at compile time into a constant with static storage.
//
// Handles return types (also ones with "::" or templates), constructors, destructors,
// template classes and methods ("CList<T>::Add" reads "CList::Add"), operator names
// ("CName::operator==", "CName::operator()", "CName::operator bool"), namespaces (only
// the class and the method are kept) and lambdas (the enclosing method's name). Works
// with GCC's and Clang's spellings.

#include <cstddef>
#include <string_view>

namespace tessaly_log {

template <std::size_t N>
struct FixedName {
    char data[N]{};
};

constexpr bool IsIdentifierChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

constexpr bool IsOperatorSymbol(char c) {
    return std::string_view("+-*/%^&|~!=<>,[]").find(c) != std::string_view::npos;
}

// Position of the keyword "operator" as a name (not part of a longer identifier), or npos.
constexpr std::size_t FindOperatorKeyword(std::string_view s) {
    for (std::size_t p = s.find("operator"); p != std::string_view::npos; p = s.find("operator", p + 1)) {
        bool startOk = p == 0 || !IsIdentifierChar(s[p - 1]);
        bool endOk = p + 8 >= s.size() || !IsIdentifierChar(s[p + 8]);
        if (startOk && endOk) return p;
    }
    return std::string_view::npos;
}

// First '(' outside template brackets that opens a parameter list (skipping Clang's
// "(anonymous namespace)").
constexpr std::size_t FindParameterList(std::string_view s, std::size_t from) {
    int angle = 0;
    for (std::size_t i = from; i < s.size(); ++i) {
        char c = s[i];
        if (c == '<') ++angle;
        else if (c == '>' && angle > 0) --angle;
        else if (c == '(' && angle == 0) {
            if (s.substr(i + 1, 9) == "anonymous") {
                std::size_t close = s.find(')', i);
                if (close == std::string_view::npos) return std::string_view::npos;
                i = close;
                continue;
            }
            return i;
        }
    }
    return std::string_view::npos;
}

// Walks back from end over a qualified name: identifiers, "::", "~", template brackets
// and anonymous-namespace markers; stops at a blank, '*' or '&' of the return type.
constexpr std::size_t FindNameStart(std::string_view s, std::size_t end) {
    std::size_t i = end;
    while (i > 0) {
        char c = s[i - 1];
        if (c == '>' || c == ')' || c == '}') {
            char open = c == '>' ? '<' : (c == ')' ? '(' : '{');
            int depth = 0;
            while (i > 0) {
                char d = s[--i];
                if (d == c) ++depth;
                else if (d == open && --depth == 0) break;
            }
            continue;
        }
        if (IsIdentifierChar(c) || c == ':' || c == '~') {
            --i;
            continue;
        }
        break;
    }
    return i;
}

struct NameParts {
    std::string_view qualifier;  // "ns::CName<T>" part in front of the last "::"
    std::string_view name;       // method or operator name
};

constexpr NameParts SplitPretty(std::string_view s) {
    if (std::size_t with = s.find(" ["); with != std::string_view::npos) s = s.substr(0, with);
    // Clang names a lambda "D::G()::(anonymous class)::operator()": keep the enclosing method.
    if (std::size_t lambda = s.find(")::("); lambda != std::string_view::npos) s = s.substr(0, lambda + 1);
    std::size_t nameBegin = 0, nameEnd = 0;
    if (std::size_t op = FindOperatorKeyword(s); op != std::string_view::npos) {
        nameBegin = op;
        std::size_t after = op + 8;
        if (s.substr(after, 2) == "()") {
            nameEnd = after + 2;
        } else if (after < s.size() && IsOperatorSymbol(s[after])) {
            nameEnd = after;
            while (nameEnd < s.size() && IsOperatorSymbol(s[nameEnd])) ++nameEnd;
        } else {
            nameEnd = FindParameterList(s, after);
            if (nameEnd == std::string_view::npos) nameEnd = s.size();
        }
    } else {
        nameEnd = FindParameterList(s, 0);
        if (nameEnd == std::string_view::npos) nameEnd = s.size();
        nameBegin = FindNameStart(s, nameEnd);
        // The method is the last component of the qualified name.
        int angle = 0;
        for (std::size_t i = nameEnd; i > nameBegin; --i) {
            char c = s[i - 1];
            if (c == '>') ++angle;
            else if (c == '<') --angle;
            else if (c == ':' && angle == 0 && i - 1 > nameBegin && s[i - 2] == ':') {
                return {s.substr(nameBegin, i - 2 - nameBegin), s.substr(i, nameEnd - i)};
            }
        }
        return {{}, s.substr(nameBegin, nameEnd - nameBegin)};
    }
    // Operator: the qualifier ends with "::" right before the keyword.
    std::size_t qualifierEnd = nameBegin;
    if (qualifierEnd >= 2 && s.substr(qualifierEnd - 2, 2) == "::") {
        qualifierEnd -= 2;
        std::size_t qualifierBegin = FindNameStart(s, qualifierEnd);
        return {s.substr(qualifierBegin, qualifierEnd - qualifierBegin), s.substr(nameBegin, nameEnd - nameBegin)};
    }
    return {{}, s.substr(nameBegin, nameEnd - nameBegin)};
}

// The last component of a qualifier without its template arguments; empty for an
// anonymous namespace.
constexpr std::string_view LastComponent(std::string_view q) {
    int angle = 0;
    std::size_t begin = 0;
    for (std::size_t i = q.size(); i > 0; --i) {
        char c = q[i - 1];
        if (c == '>') ++angle;
        else if (c == '<') --angle;
        else if (c == ':' && angle == 0 && i >= 2 && q[i - 2] == ':') {
            begin = i;
            break;
        }
    }
    std::string_view last = q.substr(begin);
    last = last.substr(0, last.find('<'));
    if (last == "{anonymous}" || last.starts_with("(anonymous")) return {};
    return last;
}

template <std::size_t N>
consteval FixedName<N> QualifiedName(const char (&pretty)[N]) {
    NameParts parts = SplitPretty(std::string_view(pretty, N - 1));
    std::string_view cls = LastComponent(parts.qualifier);
    std::string_view name = parts.name;
    if (!name.starts_with("operator")) name = name.substr(0, name.find('<'));
    FixedName<N> out;
    std::size_t o = 0;
    auto put = [&](std::string_view piece) {
        for (char c : piece)
            if (o + 1 < N) out.data[o++] = c;
    };
    if (!cls.empty()) {
        put(cls);
        put("::");
    }
    put(name);
    return out;
}

template <auto Name>
struct QualifiedNameHolder {
    static constexpr const char* value = Name.data;
};

}  // namespace tessaly_log

#define TESSALY_QUALIFIED_FUNCTION \
    (::tessaly_log::QualifiedNameHolder<::tessaly_log::QualifiedName(__PRETTY_FUNCTION__)>::value)
