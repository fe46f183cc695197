#pragma once

// How the JNI methods report failures: Java exceptions thrown from native code,
// and the one translator through which every method runs, so that nothing C++
// throws ever unwinds into the VM.
#include <jni.h>

#include <new>
#include <stdexcept>
#include <string>
#include <utility>

namespace srg::jni {

/// Throws a Java exception of class `cls` unless one is already pending (the
/// VM's own is kept).
inline void throwJava(JNIEnv* env, const char* cls, const char* message) noexcept {
    if (env->ExceptionCheck()) return;
    if (jclass c = env->FindClass(cls)) env->ThrowNew(c, message);
}

inline void throwJava(JNIEnv* env, const char* cls, const std::string& message) noexcept {
    throwJava(env, cls, message.c_str());
}

/// An IllegalArgumentException; false, for returning from a check.
inline bool illegal(JNIEnv* env, const std::string& message) {
    throwJava(env, "java/lang/IllegalArgumentException", message);
    return false;
}

/// A NullPointerException naming the argument; false, for returning from a check.
inline bool nullArgument(JNIEnv* env, const std::string& what) {
    throwJava(env, "java/lang/NullPointerException", what + " is null");
    return false;
}

inline std::string sizeText(jint width, jint height) { return std::to_string(width) + " x " + std::to_string(height); }

/// Runs f and turns what it throws into the pending Java exception:
/// std::bad_alloc an OutOfMemoryError saying `outOfMemory`, std::invalid_argument
/// an IllegalArgumentException, any other exception a RuntimeException. True
/// when f returned.
template <class F>
bool translated(JNIEnv* env, const char* outOfMemory, F&& f) noexcept {
    try {
        f();
        return true;
    } catch (const std::bad_alloc&) {
        throwJava(env, "java/lang/OutOfMemoryError", outOfMemory);
    } catch (const std::invalid_argument& e) {
        throwJava(env, "java/lang/IllegalArgumentException", e.what());
    } catch (const std::exception& e) {
        throwJava(env, "java/lang/RuntimeException", e.what());
    } catch (...) {
        throwJava(env, "java/lang/RuntimeException", "native failure");
    }
    return false;
}

template <class F>
bool translated(JNIEnv* env, const std::string& outOfMemory, F&& f) noexcept {
    return translated(env, outOfMemory.c_str(), std::forward<F>(f));
}

}  // namespace srg::jni
