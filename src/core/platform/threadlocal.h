#pragma once

#include <utility>

// Per-thread scratch space and caches: `thread_local ThreadLocal<T> x;` then `x.get()`.
//
// With mingw-w64's GCC a thread_local object that has a destructor breaks the heap when its
// thread ends: the emulated thread-local storage is freed before the destructor runs (GCC bug
// 80816). There the object lives on the heap behind a plain pointer, which has no destructor, and
// the system frees it when the thread ends (system_windows.cpp). Elsewhere it is the thread_local
// object itself.
namespace tabrimo
{
#ifdef __MINGW32__
// Calls destroy(object) when the calling thread ends.
void destroyAtThreadExit(void *object, void (*destroy)(void *));

template<typename T>
class ThreadLocal
{
public:
    T &get()
    {
        if (!m_object) {
            m_object = new T();
            destroyAtThreadExit(m_object, [](void *object) { delete static_cast<T *>(object); });
        }
        return *m_object;
    }

private:
    T *m_object = nullptr;
};
#else
template<typename T>
class ThreadLocal
{
public:
    T &get() { return m_object; }

private:
    T m_object;
};
#endif
} // namespace tabrimo
