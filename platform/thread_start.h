#pragma once
// Helpers that start-up hands work to. A new thread otherwise begins on its starter's
// core and waits there until the starter lets go of it, which at start-up took
// milliseconds while other cores stood idle.

#include <functional>

namespace plat {

// Runs work on a detached thread that begins on another core than the caller's and may
// then run on any the caller may. False when no thread could be had (work is dropped).
bool StartThreadOnAnotherCore(std::function<void()> work);

}  // namespace plat
