# Fails when the shared object exports anything beyond its public interface, or
# lacks a part of it. With JNI=OFF the library has no JNI methods, and none may
# be exported.
execute_process(COMMAND nm -D --defined-only -C ${LIB} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}")
endif()
string(REPLACE "\n" ";" lines "${out}")
set(count 0)
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()
  endif()
  string(REGEX REPLACE "^[0-9a-f]+ [A-Za-z] " "" sym "${line}")
  if(sym MATCHES "^(Java_ux_kvo_segment_algorithm_SrgSegmenter_(segment|segmentLabels|segmentMaskedLabels|growLabels|growMaskedLabels|growWith|segmentWith|nativeVersion)|srgsegment_version|segment\\(unsigned char const\\*, unsigned char const\\*, unsigned char\\*, int, int, int\\)|segment_labels\\(unsigned char const\\*, unsigned char const\\*, (unsigned char const\\*, )?int\\*, int, int, int, bool\\)|(vtable for |typeinfo for |typeinfo name for )?SRG(Algorithm)?<(float|img::RGB<float> ?|img::luv)>.*|img::(to_luv|to_rgb|operator<<)\\(.*|srg::(grow|segment)\\(.*|SRGSEGMENT_[0-9.]+)$")
    math(EXPR count "${count} + 1")
  else()
    message(SEND_ERROR "unexpected exported symbol: ${sym}")
  endif()
endforeach()
set(java "Java_ux_kvo_segment_algorithm_SrgSegmenter_segment" "Java_ux_kvo_segment_algorithm_SrgSegmenter_nativeVersion"
    "Java_ux_kvo_segment_algorithm_SrgSegmenter_segmentLabels" "Java_ux_kvo_segment_algorithm_SrgSegmenter_growLabels"
    "Java_ux_kvo_segment_algorithm_SrgSegmenter_growMaskedLabels"
    "Java_ux_kvo_segment_algorithm_SrgSegmenter_segmentMaskedLabels" "Java_ux_kvo_segment_algorithm_SrgSegmenter_growWith"
    "Java_ux_kvo_segment_algorithm_SrgSegmenter_segmentWith")
if(DEFINED JNI AND NOT JNI)
  foreach(j IN LISTS java)
    string(FIND "${out}" "${j}" at)
    if(NOT at EQUAL -1)
      message(SEND_ERROR "a library built without JNI exports ${j}")
    endif()
  endforeach()
  set(java)
endif()
foreach(need ${java} "segment_labels(" "srgsegment_version" "SRG<img::luv>::processImage" "SRG<float>::processImage" "SRG<img::RGB<float> >::processImage" "img::operator<<" "img::to_luv" "img::to_rgb" "srg::grow(unsigned char const* const*" "srg::grow(unsigned short const* const*" "srg::grow(float const* const*"
    "segment_labels(unsigned char const*, unsigned char const*, unsigned char const*, int*"
    "srg::grow(unsigned char const* const*, srg::Extent, int const* const*, unsigned char const* const*, int* const*"
    "srg::grow(unsigned short const* const*, srg::Extent, int const* const*, unsigned char const* const*, int* const*"
    "srg::grow(float const* const*, srg::Extent, int const* const*, unsigned char const* const*, int* const*"
    "srg::grow(unsigned char const* const*, srg::Extent, srg::MarkerPlanes, srg::LabelPlanes, srg::GrowOptions const&)"
    "srg::grow(unsigned short const* const*, srg::Extent, srg::MarkerPlanes, srg::LabelPlanes, srg::GrowOptions const&)"
    "srg::grow(float const* const*, srg::Extent, srg::MarkerPlanes, srg::LabelPlanes, srg::GrowOptions const&)"
    "srg::segment(unsigned char const*, int, int, unsigned char const*, srg::LabelPlanes, srg::SegmentOptions const&)")
  string(FIND "${out}" "${need}" at)
  if(at EQUAL -1)
    message(SEND_ERROR "missing exported symbol: ${need}")
  endif()
endforeach()
message(STATUS "${count} exported symbols, all public interface")
