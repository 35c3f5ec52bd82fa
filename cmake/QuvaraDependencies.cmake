# Every outside library is found here, once, and exposed as an imported target.
find_package(Qt6 6.4 REQUIRED COMPONENTS
  Core Gui Widgets Network Xml Sql Svg Concurrent OpenGL OpenGLWidgets Qml Test)
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)

# pkg-config modules, imported as PkgConfig::<name>; an absent optional one is skipped.
macro(quvara_pkg name)
  pkg_check_modules(${name} REQUIRED IMPORTED_TARGET ${ARGN})
endmacro()

quvara_pkg(FFMPEG libavformat libavcodec libswresample libavutil)
quvara_pkg(PORTAUDIO portaudio-2.0)
quvara_pkg(ALSA alsa)
quvara_pkg(VORBIS vorbisenc vorbis ogg)
quvara_pkg(RUBBERBAND rubberband)
quvara_pkg(AUBIO aubio)
quvara_pkg(EBUR128 libebur128)
quvara_pkg(FFTW3 fftw3f)
quvara_pkg(FFTW3D fftw3)
quvara_pkg(TAGLIB taglib)
quvara_pkg(SQLITE3 sqlite3)
quvara_pkg(HIDAPI hidapi-hidraw)
quvara_pkg(UDEV libudev)
quvara_pkg(LIBARCHIVE libarchive)
quvara_pkg(ZLIB zlib)
quvara_pkg(OPENSSL libcrypto)
quvara_pkg(LIBSECRET libsecret-1)

# Libraries without pkg-config files.
find_library(MP3LAME_LIBRARY mp3lame REQUIRED)
find_path(MP3LAME_INCLUDE_DIR lame/lame.h REQUIRED)
add_library(quvara::mp3lame UNKNOWN IMPORTED)
set_target_properties(quvara::mp3lame PROPERTIES IMPORTED_LOCATION ${MP3LAME_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${MP3LAME_INCLUDE_DIR})

find_library(PORTMIDI_LIBRARY portmidi REQUIRED)
find_path(PORTMIDI_INCLUDE_DIR portmidi.h REQUIRED)
add_library(quvara::portmidi UNKNOWN IMPORTED)
set_target_properties(quvara::portmidi PROPERTIES IMPORTED_LOCATION ${PORTMIDI_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${PORTMIDI_INCLUDE_DIR})

find_library(QMDSP_LIBRARY qm-dsp REQUIRED)
find_path(QMDSP_INCLUDE_DIR qm-dsp/base/Pitch.h PATHS /usr/include REQUIRED)
# The LAPACK (ATLAS's, with its C interface) that qm-dsp is built against: the segmenter's
# covariance inverse calls it as the library does (see ConstQSegmenter.cpp).
find_library(QMDSP_LAPACK_LIBRARY NAMES lapack_atlas liblapack_atlas.so.3 REQUIRED)
add_library(quvara::qmdsp UNKNOWN IMPORTED)
set_target_properties(quvara::qmdsp PROPERTIES IMPORTED_LOCATION ${QMDSP_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${QMDSP_INCLUDE_DIR}/qm-dsp INTERFACE_LINK_LIBRARIES ${QMDSP_LAPACK_LIBRARY})

find_library(CIVETWEB_LIBRARY civetweb REQUIRED)
add_library(quvara::civetweb UNKNOWN IMPORTED)
set_target_properties(quvara::civetweb PROPERTIES IMPORTED_LOCATION ${CIVETWEB_LIBRARY})

find_package(Qt6Keychain REQUIRED)

# OpenCV's core, image processing and video input/output only (the window toolkit of its
# HighGUI module is not used); only platform/video links it.
find_path(OPENCV_INCLUDE_DIR opencv2/videoio.hpp PATH_SUFFIXES opencv4 REQUIRED)
add_library(quvara::opencv INTERFACE IMPORTED)
set_target_properties(quvara::opencv PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${OPENCV_INCLUDE_DIR})
foreach(quvara_cv_module videoio imgproc core)
  find_library(OPENCV_${quvara_cv_module}_LIBRARY opencv_${quvara_cv_module} REQUIRED)
  target_link_libraries(quvara::opencv INTERFACE ${OPENCV_${quvara_cv_module}_LIBRARY})
endforeach()

# Ableton Link is header-only and runs its network on asio.
find_path(ABLETON_LINK_INCLUDE_DIR ableton/Link.hpp PATHS /usr/include REQUIRED)
add_library(quvara::link INTERFACE IMPORTED)
set_target_properties(quvara::link PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${ABLETON_LINK_INCLUDE_DIR}
  INTERFACE_COMPILE_DEFINITIONS "LINK_PLATFORM_LINUX=1;ASIO_STANDALONE=1")
target_link_libraries(quvara::link INTERFACE Threads::Threads)
