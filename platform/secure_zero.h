#pragma once
// Wiping secrets such as passwords out of memory once they are done with, so that a crash
// dump written later does not carry them.

#include <cstddef>
#include <utility>

namespace plat {

// Overwrites the bytes with zeros; unlike memset it is never dropped as a dead store.
void SecureZeroMemory(void* buffer, size_t size);

// The whole storage of a std::basic_string, its spare capacity included (a short string
// keeps its bytes inside the object, where a move leaves them behind); leaves it empty.
template <class String>
void SecureZeroString(String& text) {
    text.resize(text.capacity());
    SecureZeroMemory(text.data(), text.size() * sizeof(typename String::value_type));
    text.clear();
}

// Runs a wipe when the scope is left, however it is left.
template <class Wipe>
class SecureZeroOnExit {
public:
    explicit SecureZeroOnExit(Wipe wipe) : m_wipe(std::move(wipe)) {}
    ~SecureZeroOnExit() { m_wipe(); }
    SecureZeroOnExit(const SecureZeroOnExit&) = delete;
    SecureZeroOnExit& operator=(const SecureZeroOnExit&) = delete;

private:
    Wipe m_wipe;
};

}  // namespace plat
