// A stand-in for the library of another version, for the Java loader's tests:
// it answers the version query and nothing else.
#include <jni.h>

extern "C" JNIEXPORT jstring JNICALL Java_ux_kvo_segment_algorithm_SrgSegmenter_nativeVersion(JNIEnv* env, jclass) {
    return env->NewStringUTF("1.9.0");
}
