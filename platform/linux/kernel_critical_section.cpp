/*
 * Builds the critical section on a recursive mutex: a thread must leave as often as it entered.
 */
#include <mutex>

#include "platform/kernel.h"

namespace plat {

// Recursive, as on Windows.
struct CriticalSection::Impl {
    std::recursive_mutex m;
};

CriticalSection::CriticalSection(unsigned) : m_impl(new Impl) {}
CriticalSection::~CriticalSection() { delete m_impl; }
void CriticalSection::Enter() { m_impl->m.lock(); }
void CriticalSection::Leave() { m_impl->m.unlock(); }

}  // namespace plat
