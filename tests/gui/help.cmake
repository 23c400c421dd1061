# The help file and its viewer. Included by tests/gui/CMakeLists.txt.

# The built help files are the files the program will accept at start-up.
add_test(NAME help_digest
         COMMAND ${CMAKE_COMMAND} -DFILE=${CMAKE_BINARY_DIR}/phonar.chm -DEXPECTED=${PHONARA_HELP_MD5}
                 -DSETTING=PHONARA_HELP_MD5 -P ${PROJECT_SOURCE_DIR}/help/CheckDigest.cmake)
add_test(NAME help_en_digest
         COMMAND ${CMAKE_COMMAND} -DFILE=${CMAKE_BINARY_DIR}/phonar-en.chm -DEXPECTED=${PHONARA_HELP_EN_MD5}
                 -DSETTING=PHONARA_HELP_EN_MD5 -P ${PROJECT_SOURCE_DIR}/help/CheckDigest.cmake)

# Every French page has its English page with the same anchors, every page is compiled into its
# book, and no link, picture, contents or index entry of either book points at nothing.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME help_pages
         COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/check-help ${PROJECT_SOURCE_DIR}/help)

# The CHM handler and the help viewer on both built help files, and the pictures, under their own X server.
add_executable(help_test
  ${CMAKE_CURRENT_LIST_DIR}/HelpTestMain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HelpChmHandlerTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HelpViewerTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HelpPicturesTest.cpp)
target_link_libraries(help_test PRIVATE phonara_gui GTest::gtest)
target_compile_definitions(help_test PRIVATE
  PHONARA_HELP_CHM="${CMAKE_BINARY_DIR}/phonar.chm"
  PHONARA_HELP_EN_CHM="${CMAKE_BINARY_DIR}/phonar-en.chm"
  PHONARA_HELP_SOURCE_DIR="${PROJECT_SOURCE_DIR}/help")
add_dependencies(help_test phonara_help)
phonara_xvfb_run(xvfb)
add_test(NAME help_test
  COMMAND ${xvfb} $<TARGET_FILE:help_test>)
set_tests_properties(help_test PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0;PHONARA_LANG=fr" TIMEOUT 300)
