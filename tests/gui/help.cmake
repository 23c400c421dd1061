# The help file and its viewer. Included by tests/gui/CMakeLists.txt.

# The built phonar.chm is the file the program will accept at start-up.
add_test(NAME help_digest
         COMMAND ${CMAKE_COMMAND} -DFILE=${CMAKE_BINARY_DIR}/phonar.chm -DEXPECTED=${PHONARA_HELP_MD5}
                 -P ${PROJECT_SOURCE_DIR}/help/CheckDigest.cmake)

# The CHM handler and the help viewer on the built phonar.chm, and the pictures, under their own X server.
add_executable(help_test
  ${CMAKE_CURRENT_LIST_DIR}/HelpTestMain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HelpChmHandlerTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HelpViewerTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HelpPicturesTest.cpp)
target_link_libraries(help_test PRIVATE phonara_gui GTest::gtest)
target_compile_definitions(help_test PRIVATE
  PHONARA_HELP_CHM="${CMAKE_BINARY_DIR}/phonar.chm"
  PHONARA_HELP_SOURCE_DIR="${PROJECT_SOURCE_DIR}/help")
add_dependencies(help_test phonara_help)
phonara_xvfb_run(xvfb)
add_test(NAME help_test
  COMMAND ${xvfb} $<TARGET_FILE:help_test>)
set_tests_properties(help_test PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0;PHONARA_LANG=fr" TIMEOUT 300)
