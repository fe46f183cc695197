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

/// The fields of a NativeOptions object; false with a Java exception pending
/// when it is null or lacks one.
struct Options {
    jobject maskPlanes = nullptr, mask = nullptr;
    jint connectivity = 26, space = 0;
    jboolean boundaries = JNI_FALSE;
};
inline bool readOptions(JNIEnv* env, jobject options, Options& o) {
    if (!options) return nullArgument(env, "options");
    jclass c = env->GetObjectClass(options);
    jfieldID planes = env->GetFieldID(c, "maskPlanes", "[[B");
    jfieldID mask = planes ? env->GetFieldID(c, "mask", "[B") : nullptr;
    jfieldID connectivity = mask ? env->GetFieldID(c, "connectivity", "I") : nullptr;
    jfieldID space = connectivity ? env->GetFieldID(c, "space", "I") : nullptr;
    jfieldID boundaries = space ? env->GetFieldID(c, "boundaries", "Z") : nullptr;
    if (!boundaries) return false;  // NoSuchFieldError pending
    o.maskPlanes = env->GetObjectField(options, planes);
    o.mask = env->GetObjectField(options, mask);
    o.connectivity = env->GetIntField(options, connectivity);
    o.space = env->GetIntField(options, space);
    o.boundaries = env->GetBooleanField(options, boundaries);
    return true;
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
