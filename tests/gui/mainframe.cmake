# The desktop program (start-up check, main window, its commands, the about box) driven under Xvfb.
# Each executable starts the real program through SimApp and runs under its own X server.
add_library(phonara_mainframe_test_support STATIC ${CMAKE_CURRENT_LIST_DIR}/MainFrameTestSupport.cpp)
target_link_libraries(phonara_mainframe_test_support PUBLIC phonara_app GTest::gtest)
target_compile_definitions(phonara_mainframe_test_support PUBLIC
  PHONARA_BUILT_HELP_FILE="${CMAKE_BINARY_DIR}/phonar.chm"
  PHONARA_HELP_INSTALLED="${PHONARA_HELP_INSTALLED}")

# The entry point, compiled once for each audio set-up and shared by the executables
# that use it: phonara_mainframe_main(_no_audio|_paced).
set(mainframe_main ${CMAKE_CURRENT_LIST_DIR}/MainFrameTestMain.cpp)
add_library(phonara_mainframe_main OBJECT ${mainframe_main})
target_link_libraries(phonara_mainframe_main PRIVATE phonara_mainframe_test_support)
add_library(phonara_mainframe_main_no_audio OBJECT ${mainframe_main})
target_link_libraries(phonara_mainframe_main_no_audio PRIVATE phonara_mainframe_test_support)
target_compile_definitions(phonara_mainframe_main_no_audio PRIVATE PHONARA_TEST_NO_AUDIO)
if(NOT PHONARA_SANITIZE)
  add_library(phonara_mainframe_main_paced OBJECT ${mainframe_main})
  target_link_libraries(phonara_mainframe_main_paced PRIVATE phonara_mainframe_test_support phonara_pulse_test_support)
  target_compile_definitions(phonara_mainframe_main_paced PRIVATE PHONARA_TEST_PACED)
endif()

# phonara_add_mainframe_test(name SOURCES ... [NO_AUDIO|PACED]): NO_AUDIO runs it without any sound
# card, PACED on a private PulseAudio server that plays in real time.
function(phonara_add_mainframe_test name)
  cmake_parse_arguments(T "NO_AUDIO;PACED" "" "SOURCES" ${ARGN})
  if(T_PACED AND PHONARA_SANITIZE)
    return()  # real-time playback: see phonara_add_test
  endif()
  if(T_NO_AUDIO)
    set(main phonara_mainframe_main_no_audio)
  elseif(T_PACED)
    set(main phonara_mainframe_main_paced)
  else()
    set(main phonara_mainframe_main)
  endif()
  add_executable(${name} ${T_SOURCES} $<TARGET_OBJECTS:${main}>)
  target_link_libraries(${name} PRIVATE phonara_mainframe_test_support)
  if(T_PACED)
    target_link_libraries(${name} PRIVATE phonara_pulse_test_support)
  endif()
  if(TARGET phonara_help)
    add_dependencies(${name} phonara_help)
  endif()
  phonara_xvfb_run(xvfb)
  add_test(NAME ${name} COMMAND ${xvfb} $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0;PHONARA_LANG=fr" TIMEOUT 300)
  if(T_PACED)
    set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE LABELS paced)
  endif()
endfunction()

phonara_add_mainframe_test(MainFrameStartupTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/MainFrameStartupTest.cpp)
phonara_add_mainframe_test(MainFrameSoundTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/MainFrameSoundTest.cpp)
phonara_add_mainframe_test(MainFrameRecordTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/MainFrameRecordTest.cpp)
phonara_add_mainframe_test(MainFrameNoAudioTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/MainFrameNoAudioTest.cpp NO_AUDIO)
phonara_add_mainframe_test(MainFramePlaybackTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/MainFramePlaybackTest.cpp PACED)
phonara_add_mainframe_test(MainFrameSimulationTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/MainFrameSimulationTest.cpp)
phonara_add_mainframe_test(MainFrameViewsTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/MainFrameViewsTest.cpp)
phonara_add_mainframe_test(MainFrameMapTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/MainFrameMapTest.cpp NO_AUDIO)
phonara_add_mainframe_test(MainFrameEarsTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/MainFrameEarsTest.cpp NO_AUDIO)
phonara_add_mainframe_test(ListeningTestWindowTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/ListeningTestWindowTest.cpp)
phonara_add_mainframe_test(MainFrameMeasureTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/MainFrameMeasureTest.cpp NO_AUDIO)

# The window in English, with the English help file.
set(english_help ${CMAKE_BINARY_DIR}/phonar-en.chm)
set(english_app phonara_app)
add_library(phonara_mainframe_english_test_support STATIC ${CMAKE_CURRENT_LIST_DIR}/MainFrameTestSupport.cpp)
target_link_libraries(phonara_mainframe_english_test_support PUBLIC ${english_app} GTest::gtest)
target_compile_definitions(phonara_mainframe_english_test_support PUBLIC
  PHONARA_BUILT_HELP_FILE="${CMAKE_BINARY_DIR}/phonar.chm"
  PHONARA_TEST_ENGLISH_HELP_FILE="${english_help}"
  PHONARA_HELP_INSTALLED="${PHONARA_HELP_INSTALLED}"
  PHONARA_HELP_EN_INSTALLED="${PHONARA_HELP_EN_INSTALLED}"
  PHONARA_TEST_NO_AUDIO)
add_executable(MainFrameLanguageTest ${CMAKE_CURRENT_LIST_DIR}/MainFrameLanguageTest.cpp
  $<TARGET_OBJECTS:phonara_mainframe_main_no_audio>)
target_link_libraries(MainFrameLanguageTest PRIVATE phonara_mainframe_english_test_support)
if(TARGET phonara_help)
  add_dependencies(MainFrameLanguageTest phonara_help)
endif()
phonara_xvfb_run(xvfb)
add_test(NAME MainFrameLanguageTest COMMAND ${xvfb} $<TARGET_FILE:MainFrameLanguageTest>)
set_tests_properties(MainFrameLanguageTest PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0;PHONARA_LANG=en"
  TIMEOUT 300)
