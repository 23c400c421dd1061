# Tests of the parameter dialog and its value fields, and of the map dialog, with the real dialogs
# under Xvfb. Included by tests/gui/CMakeLists.txt.
add_executable(paramdialog_test
  ${CMAKE_CURRENT_LIST_DIR}/ParamDialogTestApp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ParamDialogTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ParamDialogFieldTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MapDialogTest.cpp
)
target_link_libraries(paramdialog_test PRIVATE phonara_gui GTest::gtest)
phonara_xvfb_run(xvfb)
add_test(NAME paramdialog_test
  COMMAND ${xvfb} $<TARGET_FILE:paramdialog_test>)
set_tests_properties(paramdialog_test PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0;PHONARA_LANG=fr" TIMEOUT 300)

# The main window's configure command with the real dialog, in the harness of
# the main window's own tests (without a sound card: none is needed here).
if(COMMAND phonara_add_mainframe_test)
  phonara_add_mainframe_test(ParamDialogConfigureTest
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ParamDialogConfigureTest.cpp NO_AUDIO)
endif()
