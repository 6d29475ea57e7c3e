#pragma once

#include <QtGlobal>

#include <source_location>

namespace quorvel {

// Whether the caller runs on the thread of the application object, where all
// observable state lives. True before an application object exists: there is
// then only the thread that will create it.
bool isMainThread();

// The check behind a class's "main thread only" contract. Active where
// Q_ASSERT is (debug builds, the sanitizer build); a call from another thread
// aborts there naming the calling function.
inline void assertMainThread(std::source_location caller = std::source_location::current())
{
    Q_ASSERT_X(isMainThread(), caller.function_name(), "called off the main thread");
    Q_UNUSED(caller);
}

} // namespace quorvel
