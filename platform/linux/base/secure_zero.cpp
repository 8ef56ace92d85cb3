/*
 * Clears memory with explicit_bzero, which the compiler may not optimise away.
 */
#include "platform/secure_zero.h"

#include <string.h>

namespace plat {

void SecureZeroMemory(void* buffer, size_t size) {
    if (buffer && size) explicit_bzero(buffer, size);
}

}  // namespace plat
