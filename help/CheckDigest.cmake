# cmake -DFILE=<path> -DEXPECTED=<md5> [-DSETTING=<name>] -P CheckDigest.cmake
# Fails unless FILE exists and its MD5 digest is EXPECTED: the help file that the build produces
# must be the one the program is configured to accept. SETTING names the build setting that holds
# EXPECTED (PHONARA_HELP_MD5 unless told).
if(NOT SETTING)
  set(SETTING PHONARA_HELP_MD5)
endif()
if(NOT EXISTS "${FILE}")
  message(FATAL_ERROR "${FILE} does not exist: build the phonara_help target first")
endif()
file(MD5 "${FILE}" actual)
if(NOT actual STREQUAL EXPECTED)
  message(FATAL_ERROR "${FILE} has the MD5 digest ${actual}, but ${SETTING} is ${EXPECTED}.\n"
                      "If the help was changed on purpose, set the default of ${SETTING} in "
                      "help/CMakeLists.txt to ${actual} (scripts/update-help-digest does it).")
endif()
