// A library to preload into a program under test: every thread start is
// refused as a system without threads to give refuses it (EAGAIN), so that
// a test sees the program's path without threads.
#include <pthread.h>

#include <cerrno>

extern "C" int pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) {
  return EAGAIN;
}
