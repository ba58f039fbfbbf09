#pragma once
// QV_LIFETIMEBOUND marks a parameter that the returned pointer or reference points into, as the
// JSON look-ups do: clang then warns (-Wdangling) where the result is kept beyond a temporary
// passed there (`const json::Value *v = json::find(sectionCopy(), key);`). Other compilers
// ignore it.
#if defined(__has_cpp_attribute)
#if __has_cpp_attribute(clang::lifetimebound)
#define QV_LIFETIMEBOUND [[clang::lifetimebound]]
#endif
#endif
#ifndef QV_LIFETIMEBOUND
#define QV_LIFETIMEBOUND
#endif
