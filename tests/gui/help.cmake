# The help file and its viewer. Included by tests/gui/CMakeLists.txt.

# The built phonar.chm is the file the program will accept at start-up.
add_test(NAME help_digest
         COMMAND ${CMAKE_COMMAND} -DFILE=${CMAKE_BINARY_DIR}/phonar.chm -DEXPECTED=${PHONARA_HELP_MD5}
                 -P ${PROJECT_SOURCE_DIR}/help/CheckDigest.cmake)
